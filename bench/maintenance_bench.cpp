// Table maintenance through velbor-server over loopback against the same statements run by the
// same engine on an in-process SQLite connection, on a 1,000,000-row directory table. Prints a
// Markdown table of medians and ratios.

#include "data/sql_text.h"
#include "directory_table.h"
#include "maintenance/bulk_commands.h"
#include "maintenance/table_structure.h"
#include "server/sql/sqlite_engine.h"
#include "support/server_fixture.h"
#include "wire/sql_names.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

using bench::Rows;


using Execute = std::function<void(const QString &)>;

struct Case {
    const char *name;
    int runs;
    std::function<void(const Execute &)> setup; // untimed, before every run, on the side timed
    std::function<QString()> statement;
};

double medianMs(const Case &c, const Execute &execute)
{
    // Each run calls setup through the same execute that is timed, then builds the statement, and
    // only then starts the timer. Only execute(sql) is measured. Setup and statement building stay
    // outside the timing.
    std::vector<double> times;
    // A stored statement lambda is called once per run, so it can return different text each run.
    // The change-column and widen cases use this.
    for (int i = 0; i < c.runs; ++i) {
        if (c.setup)
            c.setup(execute);
        const QString sql = c.statement();
        QElapsedTimer t;
        t.start();
        execute(sql);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    // Runs are sorted and the middle one is taken. With 5 runs this is index 2, with 3 runs index
    // 1, and with 11 runs index 5.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    testing::ServerFixture server;
    if (!server.isRunning()) {
        std::fputs("velbor-server did not start\n", stderr);
        return 1;
    }
    auto client = server.connect(QStringLiteral("bench"));
    // Every statement on the server side goes through the loopback client connection as one batch.
    auto viaServer = [&](const QString &sql) { client->execute(QStringLiteral("runsql_dp"), sql); };
    // Creates an empty 名录 with the column layout of 默认表结构 and an index on 省市, before any rows
    // exist. The two statements are separated by CRLF and sent as one batch.
    viaServer(QStringLiteral("select top 0 *  into 名录 from  默认表结构\r\ncreate index 省市索引 on 名录(省市)"));
    const QString path = server.dataDir() + "/bench.db";
    std::fprintf(stderr, "filling %d rows...\n", Rows);
    // The table is filled straight into the server's database file bench.db, not through the
    // client.
    bench::fillDirectoryTable(path);

    sqlite3 *direct = nullptr;
    // The direct connection opens the same file the server uses. Both sides therefore work on, and
    // change, one shared database.
    sqlite3_open(path.toUtf8().constData(), &direct);
    // The 60-second busy timeout lets direct statements wait out locks held by the server on the
    // shared file instead of failing at once.
    sqlite3_busy_timeout(direct, 60000);
    sqlite3_exec(direct, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;", nullptr,
                 nullptr, nullptr);
    // The engine wraps the direct connection, so the same SQL text runs through the same engine
    // without the server and the wire.
    sql::SqliteEngine engine(direct);
    auto viaEngine = [&](const QString &sql) { engine.execute(sql); };

    // Drop errors are swallowed, so a first run with no table yet does not abort the benchmark.
    auto dropIfThere = [](const Execute &execute, const QString &table) {
        try {
            execute(QStringLiteral("drop table ") + table);
        } catch (const std::exception &) {
        }
    };
    // A copy of the whole table to work on, made outside the timing.
    auto freshCopy = [&](const Execute &execute) {
        // Delete-duplicates and empty-table destroy rows. They get a fresh full copy of 名录 before
        // every run, made on the side being timed.
        dropIfThere(execute, QStringLiteral("工作"));
        execute(QStringLiteral("select * into 工作 from 名录"));
    };
    // One counter is shared by all cases and both sides, so each built statement sets a new value.
    // When all cases run, change-column uses 1–5 on the server and 6–10 directly. Widen then uses
    // varchar(51)–varchar(53) and varchar(54)–varchar(56), so every alter really changes the
    // column.
    int round = 0;
    const std::vector<Case> cases{
        {"change one column on a search (10% of rows)", 5, nullptr,
         [&] {
             maintenance::ColumnChange change{QStringLiteral("联系人"), {}, QStringLiteral("新联系人%1").arg(++round), true,
                                              true};
             // The LIKE pattern is passed literally, with no arg call. It matches addresses ending
             // in 1号.
             return maintenance::changeColumnStatement(QStringLiteral("名录"),
                                                       {QStringLiteral("where 公司地址 like '%1号'")}, change);
         }},
        {"delete duplicates on 省市,县市", 5, freshCopy,
         [] {
             return maintenance::deleteDuplicatesStatement(QStringLiteral("工作"), QStringLiteral("省市"),
                                                           QStringLiteral("县市"));
         }},
        {"append the table to an empty copy", 3,
         [&](const Execute &execute) {
             dropIfThere(execute, QStringLiteral("空副本"));
             // A zero-row copy gives 空副本 the columns of 名录 and nothing else, so the append starts
             // from an empty table each run.
             execute(QStringLiteral("select top 0 *  into 空副本 from  名录"));
         },
         [] {
             // The eleven column names are listed explicitly for the append.
             QStringList names;
             for (const char *c : {"对勾", "公司名称", "联系人", "电话", "邮政编码", "省市", "县市", "公司地址", "录入",
                                   "录入日期", "密级"})
                 names << QString::fromUtf8(c);
             return maintenance::appendStatement(QStringLiteral("空副本"), names, QStringLiteral("名录"));
         }},
        {"empty the table", 3, freshCopy,
         [] { return maintenance::emptyStatement(QStringLiteral("工作"), {QStringLiteral("select * from 工作")}); }},
        {"widen a column (the rebuild)", 3, nullptr,
         [&] {
             return data::SqlText{QStringLiteral("alter Table 名录 alter COLUMN  联系人 varchar(%1) null").arg(40 + ++round)}
                 .text();
         }},
        {"drop a column", 3,
         [](const Execute &execute) { execute(QStringLiteral("alter Table 名录 add 备用 varchar(20) null")); },
         [] { return data::SqlText{QStringLiteral("alter Table 名录 DROP column 备用")}.text(); }},
        {"create a table with its 16 indexes", 11,
         [&](const Execute &execute) { dropIfThere(execute, QStringLiteral("新表")); },
         [] {
             // One select-into creates 新表, followed by one create index per entry of
             // wire::indexedColumns, each named after its column plus 索引.
             data::SqlText batch{maintenance::selectIntoLine(QStringLiteral("新表"))};
             for (const QString &c : wire::indexedColumns())
                 batch.add(QStringLiteral("create index ") + c + QStringLiteral("索引 on 新表(") + c + QStringLiteral(")"));
             return batch.text();
         }},
    };

    std::printf("| operation | server (ms) | SQLite direct (ms) | ratio |\n|---|---:|---:|---:|\n");
    // Names of cases to run (parts of them); all when none are given.
    const QStringList only = app.arguments().mid(1);
    for (const Case &c : cases) {
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString &part) {
                return QString::fromUtf8(c.name).contains(part);
            }))
            continue;
        // The server side runs first, then the direct side, on the same database. A ratio above 1
        // means the server took longer.
        const double s = medianMs(c, viaServer);
        const double r = medianMs(c, viaEngine);
        std::printf("| %s | %.2f | %.2f | %.2f |\n", c.name, s, r, s / r);
        // Flushing prints each row as soon as its case finishes.
        std::fflush(stdout);
    }
    sqlite3_close(direct);
    return 0;
}
