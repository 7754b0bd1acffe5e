// The combined search and the search tree against the same SQL run on SQLite in-process, on a
// 1,000,000-row directory table, and a 10,000-node tree shown from its file. Prints a Markdown table.

#include "bench_support.h"
#include "browse/page_statement.h"
#include "client_login.h"
#include "core/list_file.h"
#include "directory_table.h"
#include "search/combined_search.h"
#include "search/search_tree.h"
#include "search/search_tree_view.h"
#include "sqlite_rows.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <malloc.h>

namespace {

using bench::readAll;

// What a search of the client does on the direct side: the copy made by the same batch, counted,
// its boundary read and its first page read.
void searchDirect(sql::SqliteEngine &engine, const QString &copy, const QString &batch)
{
    try {
        engine.execute("drop table " + copy);
    } catch (...) {
    }
    engine.execute(batch);
    readAll(engine, "Select  count(*) as count1 from " + copy);
    readAll(engine, "Select  max(ID) as count1 from " + copy);
    readAll(engine, browse::pageStatement(copy, 1, 3000));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As in the client: pages of rows come and go, and the heap keeps what they free.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    testing::ServerFixture server;
    if (!server.isRunning()) {
        std::fputs("velbor-server did not start\n", stderr);
        return 1;
    }
    // A user of a group that sees only its own rows, its group's and those shared with all.
    server.connect(QStringLiteral("bench"))
        ->execute(QStringLiteral("runsql_dp"),
                  QStringLiteral("select top 0 *  into 名录 from  默认表结构\r\n"
                                 "select top 0 *  into 名录甲 from  默认表结构\r\n"
                                 "select top 0 *  into 名录乙 from  默认表结构\r\n"
                                 "insert into 组权限 (组名, 查看密级, 显示数据, 限制查询, 组内共享) values ('业务组', 5, 1000, 1, 1)\r\n"
                                 "insert into 员工账号 (用户名称, 密码, 所属组名) values ('wang', '1', '业务组')"));
    const QString path = server.dataDir() + "/bench.db";
    std::fprintf(stderr, "filling %d rows...\n", bench::Rows);
    bench::fillDirectoryTable(path);

    sqlite3 *direct = nullptr;
    sqlite3_open(path.toUtf8().constData(), &direct);
    sqlite3_exec(direct, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
    // Three tree levels of 30, 10 and 20 values; a third of the rows the user's own, some shared;
    // the two half tables for the search over two tables.
    sqlite3_exec(direct,
                 "update 名录 set 数据分类1 = '类' || (ID % 30), 数据分类2 = '组' || (ID / 30 % 10), "
                 "数据分类3 = '项' || (ID / 300 % 20), 录入 = case when ID % 3 = 0 then 'wang' else 'admin' end, "
                 "录入组 = case when ID % 3 = 0 then '业务组' else '管理员' end, "
                 "权限组 = case when ID % 50 = 1 then '所有人' end;"
                 "insert into 名录甲 select * from 名录 where ID <= 500000;"
                 "insert into 名录乙 select * from 名录 where ID > 500000;",
                 nullptr, nullptr, nullptr);
    sql::SqliteEngine engine(direct);

    core::MainState state;
    state.loginUser = QStringLiteral("wang");
    data::WorkingCopyLists lists;
    data::TDataModule1 dm(state, lists);
    bench::logIn(dm, server, QStringLiteral("bench"), state.loginUser);
    browse::TableBrowser browser(dm, state, lists);
    browse::WorkingCopy copy(dm, state, lists, browser);
    QTemporaryDir home;
    const core::ProgramFolder folder(home.path());
    folder.ensure();
    search::CombinedSearch combined(dm, state, browser, copy, folder);
    search::TreeSearch treeSearch(dm, state, browser, copy, folder);
    browser.get_Data_Tables();
    browser.lbTablesClick(QStringLiteral("名录"));
    const QStringList fields = dm.khzl.fieldNames();

    // ( 省市 = 上海市 / or 省市 = 北京市 ) / and 公司名称 contains 9号
    const int province = int(fields.indexOf("省市"));
    const QList<search::ConditionRow> rows{
        {int(search::leftBrackets().size()) - 1, province, 4, QStringLiteral("上海市"), -1, 0},
        {-1, province, 4, QStringLiteral("北京市"), 0, 1},
        {-1, int(fields.indexOf("公司名称")), 0, QStringLiteral("9号"), -1, 0}};
    auto batchFor = [&](const QStringList &tables) {
        const QString name = copy.name();
        QStringList lines{"select  *  into " + name + "  from ", "("};
        lines << search::unionText(tables, search::conditionText(tables.first(), fields, rows,
                                                                 search::rowRights(dm, state.loginUser)));
        lines << ") as t" << "create index ID索引 on " + name + "(ID)";
        return lines.join("\r\n") + "\r\n";
    };
    const QStringList one{QStringLiteral("名录")};
    const QStringList two{QStringLiteral("名录甲"), QStringLiteral("名录乙")};

    const QStringList levels{QStringLiteral("数据分类1"), QStringLiteral("数据分类2"), QStringLiteral("数据分类3")};
    QTreeWidget view;
    view.resize(200, 600);
    view.show();

    // A 10,000-node tree file: 20 × 20 × 24 nodes below the top ones.
    const QString bigTree = folder.settings() + "大树.tree";
    {
        search::SearchTree tree;
        for (int a = 0; a < 20; ++a) {
            tree.append({0, QStringLiteral("省%1").arg(a)});
            for (int b = 0; b < 20; ++b) {
                tree.append({1, QStringLiteral("市%1").arg(b)});
                for (int c = 0; c < 24; ++c)
                    tree.append({2, QStringLiteral("第%1号客户").arg(c)});
            }
        }
        search::writeTree(bigTree, tree);
    }

    struct Case {
        const char *name;
        int runs;
        std::function<void()> server, raw;
    };
    bool ok = true;
    std::vector<Case> cases{
        {"combined search, 1,000,000 rows, first page shown", 5,
         [&] { ok &= combined.run(one, fields, rows); }, [&] { searchDirect(engine, copy.name(), batchFor(one)); }},
        {"combined search, two tables of 500,000 rows, first page shown", 5,
         [&] { ok &= combined.run(two, fields, rows); }, [&] { searchDirect(engine, copy.name(), batchFor(two)); }},
        {"重生列表, three levels (30 × 10 × 20), file and tree shown", 3,
         [&] {
             dm.currentTable = QStringLiteral("名录");
             const auto tree = treeSearch.rebuild(levels, fields);
             ok &= tree.has_value() && tree->size() == 30 + 300 + 6000;
             if (tree)
                 search::showTree(&view, *tree);
         },
         [&] { readAll(engine, "Select distinct  " + levels.join(',') + " from 名录"); }},
    };

    std::printf("| operation | server (ms) | SQLite direct (ms) | ratio |\n|---|---:|---:|---:|\n");
    for (const Case &c : cases) {
        c.server();
        c.raw();
        const double s = bench::medianMs(c.runs, c.server);
        const double r = bench::medianMs(c.runs, c.raw);
        std::printf("| %s | %.2f | %.2f | %.2f |\n", c.name, s, r, s / r);
        std::fflush(stdout);
    }
    qsizetype nodes = 0;
    const double shown = bench::medianMs(11, [&] {
        const search::SearchTree tree = search::readTree(bigTree);
        nodes = tree.size();
        search::showTree(&view, tree);
        view.viewport()->repaint();
    });
    std::printf("\n| tree shown from its file | nodes | ms |\n|---|---:|---:|\n| 10,000-node tree | %lld | %.2f |\n",
                qint64(nodes), shown);
    sqlite3_close(direct);
    if (!ok)
        std::fputs("a search or a tree build failed\n", stderr);
    return ok ? 0 : 1;
}
