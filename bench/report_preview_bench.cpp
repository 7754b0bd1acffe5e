// The table report preview Tylbgw in the client over a 100,000-row directory table read through
// velbor-server: opening it (first page drawn) and jumping to its last page (drawn).

#include "bench_support.h"
#include "client_login.h"
#include "directory_table.h"
#include "print/report_design.h"
#include "print/table_view_rows.h"
#include "print/tylbgw.h"
#include "support/server_fixture.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

// Times the whole client path, from the server through the view rows into the preview window, at
// 100,000 rows.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testing::ServerFixture server;
    if (!server.isRunning())
        return 1;
    core::MainState state;
    state.loginUser = QStringLiteral("admin");
    data::WorkingCopyLists lists;
    data::TDataModule1 dm(state, lists);
    bench::logIn(dm, server);
    // Makes 名录 through the server with the columns of 默认表结构; "top 0" copies the columns and no
    // rows. This happens before the fill writes rows into the same database file.
    dm.sk.execute(QStringLiteral("runsql_dp"), QStringLiteral("select top 0 *  into 名录 from  默认表结构"));
    std::fprintf(stderr, "filling...\n");
    bench::fillDirectoryTable(server.dataDir() + "/bench.db");
    constexpr qint64 Rows = 100'000;
    // Keeps only the rows whose ID is at most Rows, so that the preview and its page count cover
    // the stated number of rows.
    dm.sk.execute(QStringLiteral("runsql_dp"), QStringLiteral("delete from 名录 where ID > %1").arg(Rows));

    QTemporaryDir home;
    const core::ProgramFolder folder(home.path());
    folder.ensure();
    print::ReportFiles(folder).setCurrentDesign(QStringLiteral("客户资料报表"));
    const QStringList columns = {"ID", "公司名称", "联系人", "电话", "邮政编码", "公司地址"};

    int pages = 0;
    // Each of the 5 runs builds a fresh view and window, so every run pays the full open. grab()
    // forces the first page to be drawn. pages keeps the count from the last run for the printout.
    const double open = bench::medianMs(5, [&] {
        print::TableViewRows view(dm, QStringLiteral("名录"), columns, Rows);
        print::Tylbgw window(folder, view);
        window.show();
        window.grab();
        pages = window.pages();
    });
    std::vector<double> jumps;
    // For the jump, the window is opened and its first page drawn outside the timed part. Each
    // medianMs(1) call times one jump, and the five results are sorted to take their median.
    for (int run = 0; run < 5; ++run) {
        print::TableViewRows view(dm, QStringLiteral("名录"), columns, Rows);
        print::Tylbgw window(folder, view);
        window.show();
        window.grab();
        jumps.push_back(bench::medianMs(1, [&] {
            window.setPage(window.pages());
            window.grab();
        }));
    }
    std::sort(jumps.begin(), jumps.end());
    // With 5 sorted runs, index 5 / 2 = 2 is the middle one.
    const double last = jumps[jumps.size() / 2];
    std::printf("Tylbgw over %lld rows (%d pages): opening %.0f ms, first page to last %.0f ms (goal 1,000 ms each)\n", Rows,
                pages, open, last);
    return 0;
}
