#pragma once
// The SQLite implementation of the engine.

#include "server/sql/engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

// A prepared SQLite query; finalizes its statement when destroyed.
class Query : public ResultSet {
public:
    Query(sqlite3_stmt *stmt, std::vector<wire::Column> columns, std::vector<ColumnShape> shapes);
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
    std::vector<ColumnShape> shapes_;
    bool stepped_ = false;
    int ahead_ = 0; // the result of stepAhead() not yet taken by next()
};

class SqliteEngine : public Engine {
public:
    // Works on `db`, closing it at the end only when it `owns` it.
    explicit SqliteEngine(sqlite3 *db, bool owns = false);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine &) = delete;
    SqliteEngine &operator=(const SqliteEngine &) = delete;

    qint64 execute(const QString &batch) override;
    std::unique_ptr<ResultSet> open(const QString &batch) override { return prepare(batch, true); }
    std::vector<ChangeResult> applyChanges(const QString &table, const QCborArray &changes) override;
    qint64 insertRows(const QString &table, const QStringList &columns, const QByteArray &rows) override;
    void setInterruption(std::function<bool()> shouldStop) override;
    QStringList tables() override;
    void setRights(const SessionRights &rights) override;
    // Checkpoints the log, which no reader of this connection pins any longer.
    void idle() override;

    // As open(), not yet stepped.
    std::unique_ptr<Query> openQuery(const QString &batch) { return prepare(batch, false); }
    // Every row of a query in SQLite's own dialect, each value as text (NULL as empty), with text
    // parameters ?1, ?2 …; for the server's catalogue reads.
    std::vector<QStringList> rows(const QString &sqliteText, const QStringList &parameters = {}) const;

private:
    std::unique_ptr<Query> prepare(const QString &batch, bool stepFirstRow);

    sqlite3 *db_;
    bool owns_;
    std::function<bool()> shouldStop_;
    SessionRights rights_;
};

// The SQLite name of a table as the client names it: "#x" tables are temporary, names are quoted.
QString quoteIdentifier(const QString &name);

} // namespace sql
