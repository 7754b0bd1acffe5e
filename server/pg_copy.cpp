#include "account_set.h"
#include "account_set_copy.h"

#include "server/sql/pg_dialect.h"
#include "server/sql/pg_engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <condition_variable>
#include <deque>
#include <exception>
#include <libpq-fe.h>
#include <mutex>
#include <thread>

namespace server {

namespace {

// One table's COPY text read on a thread of its own, a few pieces ahead of the sender, so the SQLite reads
// and the text run beside PostgreSQL taking the rows instead of taking turns with it.
class ReadAhead {
public:
    ReadAhead(const SqliteSource &source, const SqliteSource::Table &table)
        : thread_([this, &source, &table] {
              std::exception_ptr error;
              try {
                  source.copyText(table, [this](QByteArray piece) { put(std::move(piece)); });
              } catch (...) {
                  error = std::current_exception();
              }
              const std::lock_guard lock(mutex_);
              finished_ = true;
              error_ = error;
              changed_.notify_all();
          })
    {
    }

    // Stops the reader where it is and waits for it.
    ~ReadAhead()
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }

    // The next piece; false after the last. Throws what the reader threw.
    bool next(QByteArray &piece)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pieces_.empty() || finished_; });
        if (pieces_.empty()) {
            if (error_)
                std::rethrow_exception(error_);
            return false;
        }
        piece = std::move(pieces_.front());
        pieces_.pop_front();
        changed_.notify_all();
        return true;
    }

private:
    struct Stopped {};

    void put(QByteArray piece)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pieces_.size() < 4 || stopped_; });
        if (stopped_)
            throw Stopped();
        pieces_.push_back(std::move(piece));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> pieces_;
    bool finished_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
    std::thread thread_; // last, so it starts once the rest is made
};

// Sends the rows of one table through COPY … FROM STDIN; returns the rows PostgreSQL took. The table is
// new in this transaction, so its rows go in frozen: nothing reads them before the commit, and the index
// builds and counts after it need not look up this transaction for every row.
qint64 copyRows(sql::PgEngine &engine, const SqliteSource &source, const SqliteSource::Table &table)
{
    PGconn *conn = engine.connection();
    QStringList columns;
    for (const sql::ast::ColumnDef &column : table.definition.columns)
        columns << sql::Dialect::identifier(column.name);
    const QByteArray command = ("COPY " + sql::Dialect::identifier(table.definition.table) + " ("
                                + columns.join(QLatin1StringView(", ")) + ") FROM STDIN WITH (FREEZE)")
                                   .toUtf8();
    const auto failure = [conn] { return sql::SqlError(QString::fromUtf8(PQerrorMessage(conn)).trimmed()); };
    {
        const sql::PgResult start(PQexec(conn, command.constData()));
        if (PQresultStatus(start.get()) != PGRES_COPY_IN)
            throw failure();
    }
    try {
        ReadAhead rows(source, table);
        QByteArray piece;
        while (rows.next(piece))
            if (PQputCopyData(conn, piece.constData(), int(piece.size())) != 1)
                throw failure();
    } catch (const sql::SqlError &e) {
        PQputCopyEnd(conn, e.message().toUtf8().constData());
        while (sql::PgResult(PQgetResult(conn)))
            ;
        throw;
    }
    if (PQputCopyEnd(conn, nullptr) != 1)
        throw failure();
    qint64 copied = -1;
    QString error;
    while (sql::PgResult result{PQgetResult(conn)}) {
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            copied = QByteArray(PQcmdTuples(result.get())).toLongLong();
        else
            error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
    }
    if (!error.isEmpty())
        throw sql::SqlError(table.definition.table + ": " + error);
    return copied;
}

// Where a copy's time went, in milliseconds.
struct CopyTimes {
    qint64 rows = 0;
    qint64 indexes = 0; // the keys and indexes built once the rows are in
};

// The schema, its tables with their rows, identities and indexes, in the open transaction. Returns
// whether every table's count agrees.
bool copyTables(sql::PgEngine &engine, const QString &name, const SqliteSource &source, FILE *out, CopyTimes &times)
{
    engine.run("CREATE SCHEMA " + sql::Dialect::identifier(name));
    for (const QString &statement : sql::PgDialect::schemaSupport())
        engine.run(statement);
    // Index builds sort in memory rather than on disk, shared among PostgreSQL's parallel workers.
    engine.run(QStringLiteral("SELECT set_config('maintenance_work_mem', greatest(setting::bigint, 262144) || 'kB', "
                              "true) FROM pg_settings WHERE name = 'maintenance_work_mem'"));
    const sql::PgDialect dialect;
    bool agree = true;
    for (const SqliteSource::Table &table : source.tables()) {
        const QString quoted = sql::Dialect::identifier(table.definition.table);
        engine.run(dialect.createTable(table.definition));
        // The primary key is built once from all the rows, like the other indexes, instead of row by row.
        const sql::PgResult key = engine.run(
            QStringLiteral("SELECT quote_ident(conname), pg_get_constraintdef(oid) FROM pg_constraint "
                           "WHERE conrelid = $1::regclass AND contype = 'p'"),
            {quoted});
        const bool keyed = PQntuples(key.get()) == 1;
        if (keyed)
            engine.run("ALTER TABLE " + quoted + " DROP CONSTRAINT " + QString::fromUtf8(PQgetvalue(key.get(), 0, 0)));
        QElapsedTimer timer;
        timer.start();
        const qint64 copied = copyRows(engine, source, table);
        times.rows += timer.restart();
        if (keyed)
            engine.run("ALTER TABLE " + quoted + " ADD CONSTRAINT " + QString::fromUtf8(PQgetvalue(key.get(), 0, 0))
                       + u' ' + QString::fromUtf8(PQgetvalue(key.get(), 0, 1)));
        if (!table.identity.isEmpty())
            engine.run(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), $3, $4)"),
                       {sql::Dialect::identifier(name) + u'.' + quoted,
                        table.identity, QString::number(qMax<qint64>(table.lastIdentity, 1)),
                        table.lastIdentity > 0 ? QStringLiteral("true") : QStringLiteral("false")});
        for (const sql::ast::CreateIndex &index : table.indexes)
            engine.run(dialect.createIndex(index));
        times.indexes += timer.elapsed();
        const qint64 there = QByteArray(PQgetvalue(
            engine.run("SELECT count(*) FROM " + quoted).get(), 0, 0))
                                 .toLongLong();
        const qint64 here = source.rowCount(table.definition.table);
        std::fprintf(out, "%s\tSQLite %lld 行\tPostgreSQL %lld 行%s\n", qPrintable(table.definition.table),
                     static_cast<long long>(here), static_cast<long long>(there), here == there ? "" : "\t不符");
        std::fflush(out);
        agree = agree && here == there && copied == here;
    }
    return agree;
}

} // namespace

int copyAccountSet(const QString &name, const QString &dataDir, const QString &conninfo, FILE *out, FILE *err)
{
    if (!isValidAccountSetName(name)) {
        std::fprintf(err, "velbor-server: 账套名称无效: %s\n", qPrintable(name));
        return 2;
    }
    QElapsedTimer total;
    total.start();
    CopyTimes times;
    try {
        if (pgStore(conninfo)->exists(name)) {
            std::fprintf(err, "velbor-server: PostgreSQL 中已有账套 %s，未做任何改动\n", qPrintable(name));
            return 1;
        }
        const SqliteSource source(QDir(dataDir).filePath(name + ".db"));
        sql::PgEngine engine(sql::pgConnect(conninfo, name));
        engine.run(QStringLiteral("BEGIN"));
        try {
            if (!copyTables(engine, name, source, out, times)) {
                engine.run(QStringLiteral("ROLLBACK"));
                std::fprintf(err, "velbor-server: 行数不符，账套 %s 未复制\n", qPrintable(name));
                return 1;
            }
            engine.run(QStringLiteral("COMMIT"));
        } catch (...) {
            sql::PgResult(PQexec(engine.connection(), "ROLLBACK"));
            throw;
        }
    } catch (const sql::SqlError &e) {
        std::fprintf(err, "velbor-server: 复制账套 %s 失败: %s\n", qPrintable(name), qPrintable(e.message()));
        return 1;
    }
    std::fprintf(out, "账套 %s 已复制到 PostgreSQL（用时 %.1f 秒，其中复制行 %.1f 秒，建立主键和索引 %.1f 秒）\n",
                 qPrintable(name), double(total.elapsed()) / 1000, double(times.rows) / 1000,
                 double(times.indexes) / 1000);
    return 0;
}

} // namespace server
