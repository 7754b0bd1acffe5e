// The server's translation of large statements: time and peak memory of lexing, parsing and emitting a
// 200,000-term "ID=… or ID=…" list and a 10 MiB multi-row insert, against the statement's size; and the
// or-list run end to end through velbor-server on both backends.
// Usage: bench_translate [ROWS] (the directory table the or-list reads; default 200000 rows)

#include "bench_support.h"
#include "directory_table.h"
#include "pg_rows.h"
#include "server/sql/parser.h"
#include "server/sql/pg_dialect.h"
#include "server/sql/sqlite_dialect.h"
#include "support/server_fixture.h"

#include <QCoreApplication>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int OrTerms = 200'000;
constexpr qsizetype InsertBytes = 10 << 20;

// The client's save-back form: every other ID of the table, so that half the terms find a row.
QString orList()
{
    QString text = QStringLiteral("select count(*) from 名录\r\nwhere ID=1");
    for (int i = 1; i < OrTerms; ++i)
        text += QStringLiteral("\r\nor  ID=%1").arg(2 * i + 1);
    return text;
}

QString multiRowInsert()
{
    QString text = QStringLiteral("insert into 名录 (公司名称, 联系人, 电话, 省市, 密级) values\r\n");
    for (int i = 1; text.size() * 3 / 2 < InsertBytes; ++i)
        text += QStringLiteral("%1(N'第%2号贸易有限公司', '联系人%3', '%4', '%5', %6)")
                    .arg(i > 1 ? QStringLiteral(",\r\n") : QString())
                    .arg(i)
                    .arg(i % 997)
                    .arg(13800000000LL + i)
                    .arg(QString::fromUtf8(bench::DirectoryRow::provinces[i % 6]))
                    .arg(i % 10);
    text.squeeze();
    return text;
}

// The statements' text in one backend's dialect.
qsizetype backendText(const sql::Dialect &dialect, const std::vector<sql::ast::Statement> &statements)
{
    qsizetype size = 0;
    for (const sql::ast::Statement &statement : statements) {
        if (const auto *s = std::get_if<sql::ast::SelectStatement>(&statement))
            size += dialect.query(s->query).size();
        else if (const auto *s = std::get_if<sql::ast::Insert>(&statement))
            size += dialect.insert(*s, s->columns).size();
    }
    return size;
}

void translate(const char *name, const QString &statement)
{
    const qsizetype utf8 = statement.toUtf8().size();
    const sql::SqliteDialect sqlite;
    const sql::PgDialect pg;
    // Peak memory of parsing and emitting, the tree and the emitted text alive together.
    malloc_trim(0);
    const double before = bench::residentMb();
    bench::resetPeakMemory();
    qsizetype emitted = 0;
    {
        const std::vector<sql::ast::Statement> statements = sql::parseBatch(statement);
        emitted = backendText(sqlite, statements);
    }
    const double peak = bench::peakMemoryMb() - before;
    std::vector<sql::ast::Statement> statements;
    const double parseMs = bench::medianMs(5, [&] { statements = sql::parseBatch(statement); });
    const double sqliteMs = bench::medianMs(5, [&] { backendText(sqlite, statements); });
    const double pgMs = bench::medianMs(5, [&] { backendText(pg, statements); });
    const double mb = 1024.0 * 1024.0;
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f× | %.1f× | %.1f | %.1f | %.1f |\n", name, utf8 / mb,
                statement.size() * 2 / mb, emitted * 2 / mb, peak, peak * mb / utf8, peak * mb / (statement.size() * 2),
                parseMs, sqliteMs, pgMs);
    std::fprintf(stderr, "  %s done (load %s)\n", name, qPrintable(bench::loadAverage()));
}

// The or-list through velbor-server: the request, translation, execution and the count back.
double endToEnd(testing::ServerFixture &server, const std::function<void()> &fill, const QString &statement)
{
    if (!server.isRunning())
        return 0;
    // Waits as long as the statement takes, however long.
    auto client = std::make_unique<wire::ClientConnection>(600000);
    client->open(server.host(), server.port());
    client->call(QStringLiteral("testmima"), testing::loginArgument(QStringLiteral("bench"), QStringLiteral("admin"),
                                                                    QStringLiteral("1")));
    client->execute(QStringLiteral("runsql_dp"), QStringLiteral("select top 0 *  into 名录 from  默认表结构\r\n"
                                                                "create index 省市索引 on 名录(省市)\r\n"
                                                                "create index ID索引 on 名录(ID)"));
    fill();
    return bench::medianMs(3, [&] { testing::rowsOf(*client, statement); });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 200'000;
    std::fprintf(stderr, "load average at start: %s\n", qPrintable(bench::loadAverage()));
    const QString ors = orList();
    {
        const QString insert = multiRowInsert();
        std::printf("| statement | UTF-8 (MB) | as QString (MB) | emitted (MB) | peak translating (MB) | peak / UTF-8 | "
                    "peak / QString | parse (ms) | SQLite text (ms) | PostgreSQL text (ms) |\n"
                    "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        translate("200,000-term or-list", ors);
        translate("multi-row insert", insert);
    }

    testing::ServerFixture onSqlite;
    const double sqliteMs = endToEnd(
        onSqlite, [&] { bench::fillDirectoryTable(onSqlite.dataDir() + "/bench.db", rows); }, ors);
    double pgMs = 0;
    const QString conninfo = bench::newPgDatabase();
    if (!conninfo.isEmpty()) {
        testing::ServerFixture onPg({"--backend", "postgres", "--pg", conninfo});
        pgMs = endToEnd(
            onPg,
            [&] {
                bench::PgDirect pg(conninfo, QStringLiteral("bench"));
                bench::fillDirectoryTable(pg.connection(), rows);
            },
            ors);
    }
    std::printf("\nor-list through velbor-server over %d rows: SQLite %.1f ms, PostgreSQL %.1f ms\n", rows, sqliteMs,
                pgMs);
    std::printf("load average at the end: %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
