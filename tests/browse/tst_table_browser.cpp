// Paging through tables and working copies against a real server, the grid's arrow keys turning
// pages, and the grid layout files.

#include "core/prompt_service.h"
#include "browse/grid_cursor.h"
#include "browse/grid_header_menu.h"
#include "browse/grid_layout.h"
#include "browse/page_statement.h"
#include "browse/table_browser.h"
#include "support/server_fixture.h"

#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// QtTest runs these slots in declaration order, and all of them share one server, state_, lists_,
// dm_ and browser_. Each test therefore begins by opening a table with lbTablesClick instead of
// relying on where the previous one left the cursor.
class TestTableBrowser : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    core::MainState state_;
    data::WorkingCopyLists lists_;
    data::TDataModule1 dm_{state_, lists_};
    std::unique_ptr<browse::TableBrowser> browser_;
    // Holds the latest positionText, such as "3001/5000", for the arrow-key checks.
    QString position_;

    void exec(const QString &sql) { dm_.sk.execute("runsql_dp", sql); }
    // Copies the columns of 默认表结构 into an empty table and inserts 公司1 to 公司N in batches of at most
    // 1000. Worked example: rows = 3001 gives batches 1–1000, 1001–2000, 2001–3000 and 3001 alone.
    // rows = 0 skips the loop and leaves the table empty.
    void makeTable(const QString &name, int rows)
    {
        exec("select top 0 *  into " + name + " from  默认表结构");
        for (int done = 0; done < rows; done += 1000) {
            QStringList values;
            for (int i = done + 1; i <= std::min(rows, done + 1000); ++i)
                values << QStringLiteral("('公司%1')").arg(i);
            exec("insert into " + name + " (公司名称) values " + values.join(','));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        state_.loginUser = "admin";
        // Host and port are set before connect(), then the login check and the account query run
        // before any table is made.
        dm_.host = server_.host();
        dm_.port = server_.port();
        dm_.connect();
        dm_.callServer("testmima", testing::loginArgument("test", "admin", "1"));
        dm_.zh.setCommandText("Select * from 员工账号,组权限\r\nwhere 用户名称 ='admin'\r\nand 密码 ='1'\r\nand 组名=所属组名");
        dm_.zh.open();
        makeTable("零行", 0);
        makeTable("三千行", 3000);
        makeTable("三千零一行", 3001);
        makeTable("五千行", 5000);
        makeTable("间隔", 7000);
        // Deleting the even IDs leaves 3500 rows with odd IDs 1, 3 … 6999. The 3001st row, the
        // first on page 2, is ID 2 × 3001 − 1 = 6001.
        exec("delete from 间隔 where ID % 2 = 0");
        browser_ = std::make_unique<browse::TableBrowser>(dm_, state_, lists_);
        // The lambda stores every position the browser reports, so the tests read the latest one
        // from position_.
        connect(browser_.get(), &browse::TableBrowser::positionText, this, [this](const QString &t) { position_ = t; });
    }

    void tableList()
    {
        QSignalSpy spy(browser_.get(), &browse::TableBrowser::tablesChanged);
        browser_->get_Data_Tables();
        QCOMPARE(browser_->tables(),
                 (QStringList{"客户基本数据", "零行", "三千行", "三千零一行", "五千行", "间隔"}));
        QCOMPARE(dm_.currentTable, QString("客户基本数据"));
        QCOMPARE(spy.count(), 1);
    }

    void pageCounts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("rowsOnLastPage");
        // Pages hold 3000 rows. 0 rows give 0 pages, 3000 give 1, 3001 give 2 with 1 row on the
        // last, and 5000 give 2 with 2000 rows on the last.
        QTest::newRow("empty") << "零行" << 0 << 0;
        QTest::newRow("3000") << "三千行" << 1 << 3000;
        QTest::newRow("3001") << "三千零一行" << 2 << 1;
        QTest::newRow("5000") << "五千行" << 2 << 2000;
    }

    void pageCounts()
    {
        QFETCH(QString, table);
        QFETCH(int, pages);
        QFETCH(int, rowsOnLastPage);
        browser_->lbTablesClick(table);
        QCOMPARE(browser_->pageCount(), pages);
        QCOMPARE(browser_->currentPage(), 1);
        QCOMPARE(browser_->currentQueryText, QStringList{"select * from " + table});
        browser_->lastPage();
        // A page arrives in packets, so the whole page is fetched before its rows are counted.
        dm_.khzl.fetchAll();
        QCOMPARE(dm_.khzl.recordCount(), rowsOnLastPage);
        const int last = browser_->currentPage();
        // On the last page nextPage changes nothing.
        browser_->nextPage(); // nothing past the last page
        QCOMPARE(browser_->currentPage(), last);
    }

    void pagesSkipIdGaps()
    {
        browser_->lbTablesClick("间隔");
        browser_->setPage(2);
        // Page 2 starts at ID 6001, not 3001. The page statement skips the first 3000 IDs in ID
        // order rather than computing an ID range.
        QCOMPARE(dm_.khzl.value("ID").toInt(), 6001);
        QCOMPARE(dm_.khzl.commandText(), browse::pageStatement("间隔", 2, 3000));
        QVERIFY(dm_.khzl.commandText().contains("(select top 3000 ID from 间隔  order by ID) as T)\r\n"));
    }

    void otherTableOpensAtPageOne()
    {
        QTemporaryDir dir;
        browser_->lbTablesClick("五千行");
        browser_->setPage(2);
        // Opening another table starts at page 1 even though the previous table was on page 2.
        browser_->lbTablesClick("三千零一行");
        QCOMPARE(browser_->currentPage(), 1);
        QCOMPARE(dm_.khzl.value("ID").toInt(), 1);
    }

    void arrowKeysTurnPages()
    {
        browser_->lbTablesClick("五千行");
        data::DataSetModel model(&dm_.khzl);
        QTableView grid;
        grid.setModel(&model);
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        browse::GridCursor cursor(&grid, &model);
        grid.show();
        grid.setFocus();

        // Worked example on 五千行: Down from the last row of page 1 (recNo 3000) loads page 2 and
        // lands on its first row, position 3001/5000. Up from there reloads page 1 and lands on
        // grid row 2999, position 3000/5000.
        dm_.khzl.last();
        QCOMPARE(dm_.khzl.recNo(), 3000);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(browser_->currentPage(), 2);
        QCOMPARE(dm_.khzl.recNo(), 1);
        QCOMPARE(grid.currentIndex().row(), 0);
        QCOMPARE(position_, QString("3001/5000"));

        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(browser_->currentPage(), 1);
        QCOMPARE(dm_.khzl.recNo(), 3000);
        QCOMPARE(grid.currentIndex().row(), 2999);
        QCOMPARE(position_, QString("3000/5000"));
    }

    void changedPageAsksBeforeLeaving()
    {
        core::ScopedPrompts prompts;
        (*prompts).answers = {false};
        browser_->lbTablesClick("三千零一行");
        lists_.pendingDeletions = {"7"};
        // The value is set without post() and still counts as a change, since the question is
        // asked.
        dm_.khzl.setValue("公司名称", "改了");
        browser_->setPage(2);
        QCOMPARE((*prompts).questions, QStringList{"名录数据已经修改，是否保存再继续?"});
        QVERIFY(lists_.pendingDeletions.isEmpty()); // forgotten with the dropped page
        QCOMPARE(testing::rowsOf(dm_.sk, "select 公司名称 from 三千零一行 where ID = 1"), QStringList{"公司1"});
    }

    // "第一页" on page 1 and "最后一页" on the last page move the cursor only: no reload, no question,
    // the edit kept.
    void pageEdgesMoveTheCursorOnly_data()
    {
        QTest::addColumn<bool>("last");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("recNo");
        QTest::newRow("第一页 on page 1") << false << 1 << 1;
        // The last page of 五千行 holds 2000 rows, so lastPage lands on recNo 2000; firstPage lands
        // on recNo 1.
        QTest::newRow("最后一页 on the last page") << true << 2 << 2000;
    }

    void pageEdgesMoveTheCursorOnly()
    {
        QFETCH(bool, last);
        QFETCH(int, page);
        QFETCH(int, recNo);
        core::ScopedPrompts prompts;
        browser_->lbTablesClick("五千行");
        browser_->setPage(page);
        dm_.khzl.setRecNo(5);
        dm_.khzl.setValue("公司名称", "改了");
        dm_.khzl.post();
        last ? browser_->lastPage() : browser_->firstPage();
        QVERIFY((*prompts).questions.isEmpty());
        QCOMPARE(browser_->currentPage(), page);
        QCOMPARE(dm_.khzl.recNo(), recNo);
        QCOMPARE(dm_.khzl.changeCount(), 1);
        // Undoes the posted edit, so 五千行 is unchanged for the tests after this one.
        dm_.khzl.cancelUpdates();
    }

    // A page that cannot be loaded (its table dropped by another user) leaves page turning working.
    void pageTurningSurvivesAFailedLoad()
    {
        core::ScopedPrompts prompts;
        makeTable("将删除", 3001);
        browser_->lbTablesClick("将删除");
        // Page 2 of a 3001-row table holds one row, ID 3001. prior() from it therefore needs page
        // 1, which the drop below removes.
        browser_->setPage(2);
        QCOMPARE(dm_.khzl.value("ID").toInt(), 3001);
        exec("drop table 将删除");
        dm_.khzl.prior(); // before row 1: the previous page, which is gone
        QCOMPARE((*prompts).notices, QStringList{"数据打开失败!"});
        QVERIFY(!dm_.khzl.isActive());
        // The scroll hook survives the failed load. That is why Down past the last row of 五千行
        // still turns to page 2 afterwards.
        QVERIFY(dm_.khzl.afterScroll);

        browser_->lbTablesClick("五千行");
        dm_.khzl.last();
        dm_.khzl.next();
        QCOMPARE(browser_->currentPage(), 2);
    }

    // The header's pop-up menu hides, shows, retitles and aligns columns, and the layout keeps it.
    void headerMenu()
    {
        browser_->lbTablesClick("三千行");
        data::DataSetModel model(&dm_.khzl);
        QTableView grid;
        grid.setModel(&model);
        browse::GridHeaderMenu headerMenu(&grid, &model);
        // Replaces the title prompt: it answers 单位 for 公司名称 and nothing for any other title, so no
        // dialog opens.
        headerMenu.askTitle = [](const QString &current) {
            return current == "公司名称" ? std::optional<QString>("单位") : std::nullopt;
        };
        // Opens the column's menu, checks that the named action exists and is enabled, and
        // triggers it. A missing caption fails the test.
        auto run = [&](int column, const QString &caption) {
            std::unique_ptr<QMenu> menu(headerMenu.menuFor(column));
            for (QAction *action : menu->actions())
                if (action->text() == caption) {
                    QVERIFY(action->isEnabled());
                    action->trigger();
                    return;
                }
            QFAIL(qPrintable("no " + caption));
        };
        const int company = dm_.khzl.fieldIndex("公司名称");
        run(3, "隐藏此列");
        run(company, "修改标题…");
        run(company, "右对齐");
        run(4, "居中");
        browse::GridLayout layout = browse::captureLayout(grid, model);
        // The layout is indexed by logical column, so entries 3 and 4 follow the model and not the
        // screen order.
        QVERIFY(!layout[3].visible);
        QCOMPARE(layout[company].title, QString("单位"));
        QCOMPARE(layout[company].alignment, Qt::AlignRight);
        QCOMPARE(layout[4].alignment, Qt::AlignHCenter);
        run(company, "左对齐");
        run(0, "显示所有列");
        layout = browse::captureLayout(grid, model);
        QVERIFY(layout[3].visible);
        QCOMPARE(layout[company].alignment, Qt::AlignLeft);
    }

    void layoutFiles()
    {
        browser_->lbTablesClick("三千行");
        data::DataSetModel model(&dm_.khzl);
        QTableView grid;
        grid.setModel(&model);
        QHeaderView *h = grid.horizontalHeader();
        h->moveSection(h->visualIndex(2), 0);
        h->resizeSection(2, 333);
        h->hideSection(3);
        model.setTitle("公司名称", "单位");
        model.setAlignment("公司名称", Qt::AlignRight);
        const browse::GridLayout saved = browse::captureLayout(grid, model);
        QTemporaryDir dir;
        const QString path = dir.filePath("三千行DBGrid1.dat");
        QVERIFY(browse::writeGridLayout(path, saved));

        browse::resetLayout(grid, model);
        QCOMPARE(model.title(2), QString("公司名称"));
        const auto read = browse::readGridLayout(path);
        QVERIFY(read.has_value());
        QCOMPARE(*read, saved);
        // Worked round trip: reset brings back the plain title 公司名称. Reading and applying the file
        // restores 单位, puts column 2 first on screen, and hides column 3, matching the snapshot.
        browse::applyLayout(grid, model, *read);
        QCOMPARE(browse::captureLayout(grid, model), saved);
        QCOMPARE(h->logicalIndex(0), 2);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("单位"));
        QVERIFY(h->isSectionHidden(3));

        // capColumnWidths brings the 333-pixel column down to 200.
        browse::capColumnWidths(grid);
        QCOMPARE(h->sectionSize(2), 200);

        // Three malformed contents, and after them a missing file, all make readGridLayout return
        // no layout instead of a partial one.
        for (const QByteArray &corrupt : {QByteArray("VelborGridLayout 1\r\n公司名称\t单位\tx\tL\t1\r\n"),
                                          QByteArray("\xff\xfe garbage"), QByteArray()}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(corrupt);
            f.close();
            QVERIFY(!browse::readGridLayout(path).has_value());
        }
        QVERIFY(!browse::readGridLayout(dir.filePath("missing.dat")).has_value());
    }
};

QTEST_MAIN(TestTableBrowser)
#include "tst_table_browser.moc"
