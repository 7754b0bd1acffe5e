// End-to-end cost of velbor-server over loopback against the same SQL run without it, on a
// 1,000,000-row directory table, on both backends in one run: the SQLite backend against the server's
// engine on an in-process SQLite connection, the PostgreSQL backend against the server's translation
// run straight through libpq. Prints a Markdown table of medians and ratios.
// Usage: bench_server [ROWS [sqlite|postgres|both [WORD…]]] (default 1000000 rows, both backends, every
// operation; with words, only the operations whose names contain one of them).

#include "bench_support.h"
#include "client_login.h"
#include "browse/page_statement.h"
#include "data/sql_text.h"
#include "directory_table.h"
#include "pg_rows.h"
#include "sqlite_rows.h"
#include "search/single_field_search.h"
#include <QTemporaryDir>
#include "data/client_dataset.h"
#include "data/dataset_model.h"
#include "server/sql/sqlite_engine.h"
#include "support/server_fixture.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>

namespace {

constexpr int PageSize = 3000;

QString pageStatement(const QString &table, int page) { return browse::pageStatement(table, page, PageSize); }

// The directory dataset opening a page until its grid model has rows to show.
int openInGrid(data::ClientDataSet &khzl, const QString &statement)
{
    khzl.close();
    khzl.setCommandText(statement);
    khzl.open();
    data::DataSetModel model(&khzl);
    return model.rowCount();
}

size_t fetchAll(wire::ClientConnection &c, const QString &statement)
{
    wire::Packet packet = c.openQuery(QStringLiteral("khzl_dp"), statement, 500);
    size_t n = packet.rows.size();
    std::vector<wire::Row> rows = std::move(packet.rows);
    c.fetchRest(packet.cursor, 500, [&](wire::Packet &&next) {
        n += next.rows.size();
        std::move(next.rows.begin(), next.rows.end(), std::back_inserter(rows));
    });
    return n;
}

// The same SQL run without the server, in the client's dialect.
struct Direct {
    std::function<void(const QString &)> execute;
    std::function<void(const QString &)> readAll;
    std::function<void(const std::vector<wire::Change> &)> apply;
};

// The median milliseconds of one operation through the server and direct.
struct Measured {
    const char *name;
    double server, direct;
};

// Makes the directory table through `server`, has `fill` fill it and give the direct side, and times
// each operation on both.
std::vector<Measured> measure(testing::ServerFixture &server, const QStringList &only, const std::function<Direct()> &fill)
{
    std::vector<Measured> out;
    if (!server.isRunning()) {
        std::fputs("velbor-server did not start\n", stderr);
        return out;
    }
    auto client = server.connect(QStringLiteral("bench"));
    // As the client makes a directory table, with the narrow index on ID that page bounds are read off.
    client->execute(QStringLiteral("runsql_dp"), QStringLiteral("select top 0 *  into 名录 from  默认表结构\r\n"
                                                                "create index 省市索引 on 名录(省市)\r\n"
                                                                "create index ID索引 on 名录(ID)"));
    const Direct direct = fill();

    const QString search = QStringLiteral("select  *  into #admin from\r\n (select * from  名录\r\nwhere 公司名称 like "
                                          "'%99号%'\r\n) as t\r\ncreate index ID索引 on #admin(ID)");
    auto dropCopy = [](auto &&run) { try { run(QStringLiteral("drop table #admin")); } catch (...) {} };

    // The change set: 1000 rows of page 2 with a new contact, located by all their old values.
    const wire::Packet page = client->openQuery(QStringLiteral("khzl_dp"), pageStatement("名录", 2), wire::AllRows);
    int round = 0;
    auto changesFor = [&](const QString &tag) {
        std::vector<wire::Change> changes;
        for (int i = 0; i < 1000 && i < int(page.rows.size()); ++i) {
            wire::Change c;
            for (size_t k = 0; k < page.columns.size(); ++k)
                c.oldValues[page.columns[k].name] = page.rows[i][k];
            c.oldValues.remove(QStringLiteral("联系人")); // changed by every round
            c.newValues[QStringLiteral("联系人")] = tag;
            changes.push_back(std::move(c));
        }
        return changes;
    };

    data::ClientDataSet khzl(QStringLiteral("khzl"), QStringLiteral("khzl_dp"), 500);
    khzl.setConnection(client.get());

    // The whole single-field search as the main window runs it: working copy, count, first page.
    core::MainState state;
    state.loginUser = QStringLiteral("admin");
    data::WorkingCopyLists lists;
    data::TDataModule1 dm(state, lists);
    bench::logIn(dm, server);
    browse::TableBrowser browser(dm, state, lists);
    browse::WorkingCopy copy(dm, state, lists, browser);
    QTemporaryDir home;
    search::SingleFieldSearch searcher(dm, state, browser, copy, core::ProgramFolder(home.path()));
    dm.currentTable = QStringLiteral("名录");
    const QString firstCopyPage = pageStatement(QStringLiteral("#admin"), 1);

    struct Case {
        const char *name;
        int runs;
        std::function<void()> server, direct;
    };
    const std::vector<Case> cases{
        {"single-field search, first page shown", 5,
         [&] { searcher.Search_One_Field(QStringLiteral("公司名称"), QStringLiteral("99号")); },
         [&] {
             dropCopy(direct.execute);
             direct.execute(search);
             direct.readAll(QStringLiteral("Select  count(*) as count1 from #admin"));
             direct.readAll(QStringLiteral("Select  max(ID) as count1 from #admin"));
             direct.readAll(firstCopyPage);
         }},
        {"grid shows page 1 (client dataset, first packet)", 201, [&] { openInGrid(khzl, pageStatement("名录", 1)); },
         [&] { direct.readAll(pageStatement("名录", 1)); }},
        {"grid shows page 300 (client dataset, first packet)", 11,
         [&] { openInGrid(khzl, pageStatement("名录", 300)); }, [&] { direct.readAll(pageStatement("名录", 300)); }},
        {"page 1 (3000 rows)", 201, [&] { fetchAll(*client, pageStatement("名录", 1)); },
         [&] { direct.readAll(pageStatement("名录", 1)); }},
        {"page 300 (3000 rows)", 11, [&] { fetchAll(*client, pageStatement("名录", 300)); },
         [&] { direct.readAll(pageStatement("名录", 300)); }},
        {"count", 11, [&] { fetchAll(*client, QStringLiteral("Select  count(*) as count1 from 名录")); },
         [&] { direct.readAll(QStringLiteral("Select  count(*) as count1 from 名录")); }},
        {"contains search into #user", 5,
         [&] {
             dropCopy([&](const QString &s) { client->execute(QStringLiteral("runsql_dp"), s); });
             client->execute(QStringLiteral("runsql_dp"), search);
         },
         [&] {
             dropCopy(direct.execute);
             direct.execute(search);
         }},
        {"change set of 1000 updated rows", 9,
         [&] { client->apply(QStringLiteral("khzl_dp"), QStringLiteral("select * from 名录"), changesFor(QString::number(++round))); },
         [&] { direct.apply(changesFor(QString::number(++round))); }},
    };
    for (const Case &c : cases) {
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString &part) {
                return QString::fromUtf8(c.name).contains(part);
            }))
            continue;
        c.server();
        c.direct();
        const auto [s, d] = bench::medianMsInTurns(c.runs, c.server, c.direct);
        out.push_back({c.name, s, d});
        std::fprintf(stderr, "  %s: %.2f / %.2f ms (load %s)\n", c.name, s, d, qPrintable(bench::loadAverage()));
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : bench::Rows;
    const QByteArray backend = argc > 2 ? QByteArray(argv[2]) : QByteArray("both");
    const QStringList only = app.arguments().mid(3);
    // As in the client: pages of rows come and go, and the heap keeps what they free.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    std::fprintf(stderr, "load average at start: %s\n", qPrintable(bench::loadAverage()));

    std::vector<Measured> onSqlite, onPg;
    if (backend == "both" || backend == "sqlite") {
        testing::ServerFixture server;
        sqlite3 *db = nullptr;
        std::unique_ptr<sql::SqliteEngine> engine;
        onSqlite = measure(server, only, [&] {
            const QString path = server.dataDir() + "/bench.db";
            std::fprintf(stderr, "SQLite: filling %d rows...\n", rows);
            bench::fillDirectoryTable(path, rows);
            sqlite3_open(path.toUtf8().constData(), &db);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;", nullptr,
                         nullptr, nullptr);
            engine = std::make_unique<sql::SqliteEngine>(db, true);
            return Direct{
                [&](const QString &s) { engine->execute(s); },
                [&](const QString &s) { bench::readAll(*engine, s); },
                [&](const std::vector<wire::Change> &changes) { bench::applyUpdates(db, changes); },
            };
        });
    }
    if (backend == "both" || backend == "postgres") {
        const QString conninfo = bench::newPgDatabase();
        if (conninfo.isEmpty())
            return 1;
        testing::ServerFixture server({"--backend", "postgres", "--pg", conninfo});
        std::unique_ptr<bench::PgDirect> pg;
        onPg = measure(server, only, [&] {
            pg = std::make_unique<bench::PgDirect>(conninfo, QStringLiteral("bench"));
            std::fprintf(stderr, "PostgreSQL: filling %d rows...\n", rows);
            bench::fillDirectoryTable(pg->connection(), rows);
            return Direct{
                [&](const QString &s) { pg->execute(s); },
                [&](const QString &s) { pg->readAll(s); },
                [&](const std::vector<wire::Change> &changes) { pg->apply(QStringLiteral("名录"), changes); },
            };
        });
    }

    std::printf("| operation | SQLite: server (ms) | SQLite direct (ms) | ratio | PostgreSQL: server (ms) | libpq direct "
                "(ms) | ratio |\n|---|---:|---:|---:|---:|---:|---:|\n");
    const size_t cases = std::max(onSqlite.size(), onPg.size());
    for (size_t i = 0; i < cases; ++i) {
        std::printf("| %s", (i < onSqlite.size() ? onSqlite : onPg)[i].name);
        for (const std::vector<Measured> *m : {&onSqlite, &onPg}) {
            if (i < m->size())
                std::printf(" | %.2f | %.2f | %.2f", (*m)[i].server, (*m)[i].direct, (*m)[i].server / (*m)[i].direct);
            else
                std::printf(" | – | – | –");
        }
        std::printf(" |\n");
    }
    std::printf("\nload average at the end: %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
