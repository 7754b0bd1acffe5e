#pragma once
// Moving one account set from its SQLite file into a PostgreSQL schema of the same name.

#include "server/sql/ast.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <functional>
#include <vector>

struct sqlite3;

namespace server {

// One account set's SQLite file, read for copying: its tables as the client would have made them.
class SqliteSource {
public:
    struct Table {
        sql::ast::CreateTable definition;
        std::vector<sql::ast::CreateIndex> indexes;
        QString identity;      // the identity column, if any
        qint64 lastIdentity = 0; // the highest number the identity has handed out, deleted rows included
    };

    // Opens the file read-only. Throws sql::SqlError.
    explicit SqliteSource(const QString &path);
    ~SqliteSource();
    SqliteSource(const SqliteSource &) = delete;
    SqliteSource &operator=(const SqliteSource &) = delete;

    // Every table, in the order they were made. Throws sql::SqlError.
    std::vector<Table> tables() const;
    qint64 rowCount(const QString &table) const;
    // The table's rows as PostgreSQL COPY text, columns in the definition's order, handed to `sink` in
    // pieces of a few hundred kilobytes. Throws sql::SqlError.
    void copyText(const Table &table, const std::function<void(QByteArray)> &sink) const;

private:
    sqlite3 *db_ = nullptr;
};

// Copies the account set `name` from `dataDir` into a new schema of the PostgreSQL database `conninfo`
// names, all in one transaction; an existing schema is left alone. Prints the row count of each table on
// both sides to `out`, messages to `err`. Returns the exit status: 0 when every count agrees.
int copyAccountSet(const QString &name, const QString &dataDir, const QString &conninfo, FILE *out, FILE *err);

} // namespace server
