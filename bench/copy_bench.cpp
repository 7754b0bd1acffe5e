// Copying an account set from SQLite into PostgreSQL (velbor-server --copy-account-set, end to end: the
// SQLite reads, COPY text, the schema, identities, indexes and both sides' counts) against plain
// COPY … FROM STDIN of the same rows into a table without indexes, the COPY text made beforehand, and
// that COPY followed by the same indexes, and COPY of the same rows into the table as the account set has it,
// its key and indexes in place. The copy's rows alone, as it reports their time, are set against plain
// COPY too.
// Usage: bench_copy [ROWS] (default 1000000).

#include "bench_support.h"
#include "server/account_set.h"
#include "server/account_set_copy.h"
#include "server/sql/pg_dialect.h"
#include "pg_rows.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

void fill(const QString &file, qint64 rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const QByteArray sql = QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
        "INSERT INTO 客户基本数据 (公司名称, 联系人, 电话, 省市, 县市, 公司地址, 邮政编码, 密级, 备注, 录入日期) "
        "SELECT '公司 ' || x, '联系人' || (x % 997), '021-' || (60000000 + x), "
        "CASE x % 4 WHEN 0 THEN '上海' WHEN 1 THEN '北京' WHEN 2 THEN '广东' ELSE '浙江' END, '县' || (x % 101), "
        "'某路 ' || x || ' 号', printf('%06d', x % 999999), x % 10, CASE WHEN x % 3 = 0 THEN NULL ELSE "
        "'备注\t第 ' || x || ' 行' END, '2024-01-01' FROM n").arg(rows).toUtf8();
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const QString conninfo = bench::newPgDatabase();
    if (conninfo.isEmpty())
        return 1;
    QTemporaryDir dir;
    server::sqliteStore(dir.path())->create("bench");
    fill(dir.filePath("bench.db"), rows);

    QElapsedTimer timer;
    timer.start();
    QProcess copy;
    copy.start(QStringLiteral(VELBOR_SERVER_PATH), {"--copy-account-set", "bench", "--from-sqlite", dir.path(),
                                                    "--pg", conninfo});
    copy.waitForFinished(-1);
    const double copyMs = timer.nsecsElapsed() / 1e6;
    if (copy.exitCode() != 0) {
        std::fprintf(stderr, "%s", copy.readAllStandardError().constData());
        return 1;
    }
    // The copy's own account of the time its rows took, the key and index builds left out.
    const QRegularExpressionMatch rowsPhase =
        QRegularExpression(QStringLiteral("复制行 ([0-9.]+) 秒")).match(QString::fromUtf8(copy.readAllStandardOutput()));
    const double rowsMs = rowsPhase.captured(1).toDouble() * 1000;

    // The same rows as COPY text, made before the clock starts.
    const server::SqliteSource source(dir.filePath("bench.db"));
    server::SqliteSource::Table table;
    for (const server::SqliteSource::Table &t : source.tables())
        if (t.definition.table == u"客户基本数据")
            table = t;
    QList<QByteArray> pieces;
    timer.restart();
    source.copyText(table, [&](const QByteArray &piece) { pieces << piece; });
    const double readMs = timer.nsecsElapsed() / 1e6;

    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    // COPY of the pieces into `target`, timed; returns the rows PostgreSQL took.
    const auto copyInto = [&](const char *target, double &ms) {
        timer.restart();
        PQclear(PQexec(conn, QByteArray("COPY ").append(target).append(" FROM STDIN").constData()));
        for (const QByteArray &piece : pieces)
            PQputCopyData(conn, piece.constData(), int(piece.size()));
        PQputCopyEnd(conn, nullptr);
        PGresult *result = PQgetResult(conn);
        ms = timer.nsecsElapsed() / 1e6;
        const QByteArray copied = PQcmdTuples(result);
        PQclear(result);
        return copied;
    };
    PQclear(PQexec(conn, "CREATE TABLE plain (LIKE bench.\"客户基本数据\")"));
    double plainMs = 0;
    const QByteArray copied = copyInto("plain", plainMs);
    const sql::PgDialect dialect;
    for (sql::ast::CreateIndex index : table.indexes) {
        index.table = QStringLiteral("plain");
        PQclear(PQexec(conn, dialect.createIndex(index).toUtf8().constData()));
    }
    const double indexedMs = timer.nsecsElapsed() / 1e6; // since the COPY began
    // The rows sent into the table as the account set has it, its key and indexes kept row by row.
    PQclear(PQexec(conn, "CREATE TABLE in_place (LIKE bench.\"客户基本数据\" INCLUDING ALL)"));
    double inPlaceMs = 0;
    const QByteArray copiedInPlace = copyInto("in_place", inPlaceMs);
    PQfinish(conn);

    std::printf("| rows | --copy-account-set (ms) | plain COPY (ms) | speed / plain COPY | its rows alone (ms) | "
                "their speed / plain COPY | plain COPY, then the same %lld indexes (ms) | speed / that | COPY into "
                "the table with its key and indexes (ms) | speed / that |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
                static_cast<long long>(table.indexes.size()));
    std::printf("| %lld | %.0f | %.0f | %.0f%% | %.0f | %.0f%% | %.0f | %.0f%% | %.0f | %.0f%% |\n",
                static_cast<long long>(rows), copyMs, plainMs, 100.0 * plainMs / copyMs, rowsMs, 100.0 * plainMs / rowsMs,
                indexedMs, 100.0 * indexedMs / copyMs, inPlaceMs, 100.0 * inPlaceMs / copyMs);
    std::printf("(plain COPY took %s rows, the indexed table %s; reading them from SQLite as COPY text alone took "
                "%.0f ms; load average at the end: %s)\n",
                copied.constData(), copiedInPlace.constData(), readMs, qPrintable(bench::loadAverage()));
    return 0;
}
