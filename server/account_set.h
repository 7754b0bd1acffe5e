#pragma once
// Account sets, each held by the backend: one SQLite file in the data folder, or one PostgreSQL schema.

#include "server/sql/engine.h"
#include "wire/sql_names.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <memory>

namespace server {

inline constexpr auto DefaultUser = "admin";
inline constexpr auto DefaultPassword = "1";
inline constexpr auto DefaultGroup = "系统管理员";

using wire::systemTables;
using wire::TemplateTable;

// A plain name: no path separators, no leading dot, no control, invisible or direction characters.
bool isValidAccountSetName(const QString &name);

// One connection to an account set: the engine that runs the client's SQL on it, and the reads the
// login and the table lists make of its system tables.
class AccountSet {
public:
    explicit AccountSet(std::unique_ptr<sql::Engine> engine) : engine_(std::move(engine)) {}
    AccountSet(const AccountSet &) = delete;
    AccountSet &operator=(const AccountSet &) = delete;

    sql::Engine &engine() { return *engine_; }
    // The user name and password match an account exactly (case and blanks count) whose group exists.
    bool admits(const QString &user, const QString &password) const;
    // The rights of the account the user name and password match.
    sql::SessionRights rightsOf(const QString &user, const QString &password) const;
    // Every directory table, in the order they were made.
    QStringList directoryTables() const;
    // The directory tables the user's group may open.
    QStringList tablesOfUser(const QString &user) const;

private:
    std::unique_ptr<sql::Engine> engine_;
};

// Where a backend keeps its account sets.
class Store {
public:
    virtual ~Store() = default;
    virtual bool exists(const QString &name) const = 0;
    // Makes the account set from accountSetSchema(), all or nothing. Throws sql::SqlError.
    virtual void create(const QString &name) const = 0;
    // A new connection to an existing account set. Throws sql::SqlError.
    virtual std::unique_ptr<sql::Engine> connect(const QString &name) const = 0;
};

// One SQLite file per account set in `dataDir`.
std::unique_ptr<Store> sqliteStore(const QString &dataDir);
// One schema per account set in the PostgreSQL database `conninfo` names (a libpq string or URI).
// Throws sql::SqlError when the database cannot be reached.
std::unique_ptr<Store> pgStore(const QString &conninfo);

class AccountSets {
public:
    AccountSets(std::unique_ptr<Store> store, bool mayCreate) : store_(std::move(store)), mayCreate_(mayCreate) {}

    // Opens a connection to the account set. A missing one is created, when allowed, only for the
    // default account's credentials, and then holds that account; for any other login to a missing
    // set the answer is null, so a mistyped name never makes a set. Throws sql::SqlError.
    std::unique_ptr<AccountSet> open(const QString &name, const QString &user, const QString &password) const;

private:
    std::unique_ptr<Store> store_;
    bool mayCreate_;
};

// The statements that build a new account set, in SQL Server dialect.
QStringList accountSetSchema();

} // namespace server
