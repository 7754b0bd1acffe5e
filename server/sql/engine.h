#pragma once
// Runs client SQL (SQL Server dialect) on one backend connection: the interface every backend implements.

#include "rights.h"
#include "sql_error.h"
#include "wire/protocol.h"
#include "wire/row_codec.h"

#include <QCborArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // Inserts rows (wire::RowWriter's array of row arrays, one value per named column) into `table`
    // in one transaction: all of them or none. Returns the count; throws SqlError naming the row
    // that failed.
    virtual qint64 insertRows(const QString &table, const QStringList &columns, const QByteArray &rows) = 0;
    // Asked now and then (every few milliseconds) while a statement runs: true stops the statement
    // with an error, and the batch rolls back.
    virtual void setInterruption(std::function<bool()> shouldStop) = 0;
    // Every table of the account set (temporary ones left out), in the order they were made.
    virtual QStringList tables() = 0;
    // From now on statements needing rights the session lacks are refused (checkRights()), and a
    // session that is not an administrator reads no password but its own.
    virtual void setRights(const SessionRights &rights) = 0;
    // Called before a statement that changes data or structure runs.
    void setBeforeWrite(std::function<void()> beforeWrite) { beforeWrite_ = std::move(beforeWrite); }
    // Called when the connection has been idle a while with no read open: the backend may tidy up.
    virtual void idle() {}

    // Every row of a query in the client's dialect, read to the end; for the server's own reads.
    std::vector<wire::Row> readAll(const QString &query);

protected:
    // Calls the before-write hook unless every statement only reads.
    void announceWrites(const std::vector<ast::Statement> &statements) const;

    std::function<void()> beforeWrite_;
};

// What SQL Server tells of a result column where the backends tell otherwise: a computed column without
// "as" has no name, and a convert() has the type it names.
struct ColumnShape {
    bool unnamed = false;
    std::optional<wire::Column> converted; // type and size; the name is the column's own
};
// One shape per result column of `query`, which gives `columnCount` columns.
std::vector<ColumnShape> columnShapes(const ast::Query &query, size_t columnCount);
void applyColumnShapes(const std::vector<ColumnShape> &shapes, std::vector<wire::Column> &columns);

// True when the last statement of the batch returns rows (a select without "into").
bool batchReturnsRows(const QString &batch);

// The table named after the first "from" of a command text, as the client wrote it ("#wang", "客户基本数据").
QString firstFromTable(const QString &commandText);

// Field type of a SQLite declared column type ("varchar(60)", "int", "float", "bit", "text", "datetime").
wire::Column columnFromDeclaredType(const QString &name, const QString &declaredType);


} // namespace sql
