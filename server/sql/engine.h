#pragma once
// Runs client SQL (SQL Server dialect) on one SQLite connection.

#include "sql_error.h"
#include "wire/protocol.h"
#include "wire/row_codec.h"

#include <QCborArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

// The rows of an open query, read one at a time.
class ResultSet {
public:
    virtual ~ResultSet() = default;
    // Valid from the first next() on: expression columns are typed from the first row.
    virtual const std::vector<wire::Column> &columns() const = 0;
    // Moves to the next row; false at the end, where the backend's read is released. Throws SqlError.
    virtual bool next() = 0;
    // The current row as one CBOR array of plain values.
    virtual void writeRow(wire::RowWriter &writer) const = 0;
};

// The outcome of one row of a change set.
struct ChangeResult {
    bool ok = true;
    QCborValue newId; // the identity of an inserted row, when the table has one
    QString error;
};

// One connection to a backend, speaking the client's SQL (SQL Server dialect).
class Engine {
public:
    virtual ~Engine() = default;
    // Runs every statement of the batch in one transaction: all of it or none. Returns the rows changed.
    virtual qint64 execute(const QString &batch) = 0;
    // Runs all statements but the last (as execute()), then opens the last, which must return rows.
    virtual std::unique_ptr<ResultSet> open(const QString &batch) = 0;
    // Applies change-set rows (wire maps of kind, old and new values) to `table` in one transaction;
    // rows are located by their old values and each succeeds or fails on its own. Throws SqlError
    // when the table does not exist.
    virtual std::vector<ChangeResult> applyChanges(const QString &table, const QCborArray &changes) = 0;
    // Asked now and then (every few milliseconds) while a statement runs: true stops the statement
    // with an error, and the batch rolls back.
    virtual void setInterruption(std::function<bool()> shouldStop) = 0;
};

// A prepared SQLite query; finalizes its statement when destroyed.
class Query : public ResultSet {
public:
    Query(sqlite3_stmt *stmt, std::vector<wire::Column> columns);
    ~Query() override;
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    sqlite3_stmt *stmt() const { return stmt_; }
    // Declared types where the result column comes from a table column; expression columns are
    // refined from the first row by refineColumns().
    const std::vector<wire::Column> &columns() const override { return columns_; }
    // Call once the first row has been stepped (SQLITE_ROW) to type columns without a declared type.
    void refineColumns();

    bool next() override;
    void writeRow(wire::RowWriter &writer) const override;
    // Steps to the first row now, while the batch's transaction is open, so that a failure there
    // still undoes the batch; next() then returns that row.
    void stepAhead();

private:
    sqlite3_stmt *stmt_;
    std::vector<wire::Column> columns_;
    bool stepped_ = false;
    int ahead_ = 0; // the result of stepAhead() not yet taken by next()
};

class SqliteEngine : public Engine {
public:
    // Works on `db` without owning it.
    explicit SqliteEngine(sqlite3 *db);

    qint64 execute(const QString &batch) override;
    std::unique_ptr<ResultSet> open(const QString &batch) override { return prepare(batch, true); }
    std::vector<ChangeResult> applyChanges(const QString &table, const QCborArray &changes) override;
    void setInterruption(std::function<bool()> shouldStop) override;

    // As open(), not yet stepped.
    std::unique_ptr<Query> openQuery(const QString &batch) { return prepare(batch, false); }
    // Every row of a query in SQLite's own dialect, each value as text (NULL as empty), with text
    // parameters ?1, ?2 …; for the server's catalogue reads.
    std::vector<QStringList> rows(const QString &sqliteText, const QStringList &parameters = {}) const;

private:
    std::unique_ptr<Query> prepare(const QString &batch, bool stepFirstRow);

    sqlite3 *db_;
    std::function<bool()> shouldStop_;
};

// True when the last statement of the batch returns rows (a select without "into").
bool batchReturnsRows(const QString &batch);

// The table named after the first "from" of a command text, as the client wrote it ("#wang", "客户基本数据").
QString firstFromTable(const QString &commandText);

// Field type of a SQLite declared column type ("varchar(60)", "int", "float", "bit", "text", "datetime").
wire::Column columnFromDeclaredType(const QString &name, const QString &declaredType);

// The SQLite name of a table as the client names it: "#x" tables are temporary, names are quoted.
QString quoteIdentifier(const QString &name);

} // namespace sql
