// The search tree against a real server: building it and its files, reading damaged files, and
// the search a node click runs.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "data/sql_text.h"
#include "search/khlbw.h"
#include "search/search_tree.h"
#include "support/server_fixture.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using search::SearchTree;
using search::TreeLine;

namespace {

// Members are built in declaration order and each part receives the ones above it, so the order
// here must stay as it is.
struct Client {
    core::MainState state;
    data::WorkingCopyLists lists;
    data::TDataModule1 dm{state, lists};
    browse::TableBrowser browser{dm, state, lists};
    browse::WorkingCopy copy{dm, state, lists, browser};
    QTemporaryDir home;
    core::ProgramFolder folder{home.path()};
    search::TreeSearch tree{dm, state, browser, copy, folder};
    QString status;

    // Logs in as admin with password 1, loads the account with its group rights, and selects table
    // 树.
    explicit Client(const testing::ServerFixture &server)
    {
        folder.ensure();
        state.loginUser = "admin";
        dm.host = server.host();
        dm.port = server.port();
        dm.connect();
        dm.callServer("testmima", testing::loginArgument("test", "admin", "1"));
        dm.zh.setCommandText(data::SqlText{"Select * from 员工账号,组权限", "where 用户名称 ='admin'", "and 密码 ='1'",
                                           "and 组名=所属组名"}
                                 .text());
        dm.zh.open();
        dm.Get_Date_Time();
        dm.openAccessRecord();
        dm.viewNumber = 1;
        browser.get_Data_Tables();
        browser.lbTablesClick("树");
        // Keeps the last status text sent, which holds the path of the node that was clicked.
        QObject::connect(&tree, &search::TreeSearch::statusText, [this](const QString &t) { status = t; });
    }
    QStringList fields() const { return dm.khzl.fieldNames(); }
};

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty array, so comparing against it also covers a
    // file that was never written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSearchTree : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        auto admin = server_.connect();
        // `top 0` copies the structure of 默认表结构 into 树 without copying any of its rows.
        admin->execute("runsql_dp", "select top 0 *  into 树 from  默认表结构");
        // The data includes an empty 省市, an empty 县市, a 县市 containing CR LF, one starting with a
        // tab, a quote in a company name and 甲公司 twice under 浦东. Each case gives the tree builder
        // an edge to handle.
        admin->execute("runsql_dp", "insert into 树 (省市, 县市, 公司名称, 联系人) values "
                                    "('上海', '浦东', '甲公司', '赵'), ('上海', '浦东', '乙''s', '钱'), ('上海', '', '丙', '孙'), "
                                    "('北京', '海淀', '丁', '李'), ('', 'x', 'y', '周'), ('上海', '浦西', '戊', '吴'), "
                                    "('上海', '浦东', '甲公司', '郑'), ('北京', '行\r\n断', '己', '王'), ('北京', '\t缩', '庚', '冯')");
    }

    // Three levels: no node for an empty value or one that would break its line, nothing below it.
    void treeFileBytes()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        const auto tree = c.tree.rebuild({"省市", "县市", "公司名称"}, c.fields());
        QVERIFY(tree);
        // Fixes the exact bytes of the file written for the three levels. The byte order also
        // fixes where the skipped values leave gaps.
        QCOMPARE(bytesOf(c.tree.treeFile()),
                 QByteArray("\xc9\xcf\xba\xa3\x0d\x0a\x09\xc6\xd6\xb6\xab\x0d\x0a\x09\x09\xbc\xd7\xb9\xab\xcb\xbe\x0d\x0a\x09\x09"
                            "\xd2\xd2\x27\x73\x0d\x0a\x09\xc6\xd6\xce\xf7\x0d\x0a\x09\x09\xce\xec\x0d\x0a\xb1\xb1\xbe\xa9\x0d\x0a"
                            "\x09\xba\xa3\xb5\xed\x0d\x0a\x09\x09\xb6\xa1\x0d\x0a"));
        // Reading the file back must return the same tree that rebuild returned.
        QCOMPARE(search::readTree(c.tree.treeFile()), *tree);
        QCOMPARE(core::readListFile(c.tree.listFile()), (QStringList{"省市", "县市", "公司名称"}));
        QVERIFY((*prompts).notices.isEmpty());
    }

    void fiveFieldsGiveFourLevels()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        // Five level fields are given, but the deepest node has depth 3, so depths 0 to 3 make
        // four levels.
        const auto tree = c.tree.rebuild({"省市", "县市", "公司名称", "联系人", "电话"}, c.fields());
        QVERIFY(tree);
        int deepest = 0;
        for (const TreeLine &node : *tree)
            deepest = std::max(deepest, node.depth);
        QCOMPARE(deepest, 3);
        // 郑 is the 联系人 on the second 甲公司 row, one level below the company name.
        QVERIFY(tree->contains(TreeLine{3, "郑"}));
    }

    void levelsMustBeFields()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        QVERIFY(!c.tree.rebuild({}, c.fields()));
        QVERIFY(!c.tree.rebuild({"省市", "无此项"}, c.fields()));
        // Both refusals produce a notice, in order, and neither one writes a tree file.
        QCOMPARE((*prompts).notices, (QStringList{"未定义查询字段！", "左边的列表有误，不属于右边列表的一部分！"}));
        QVERIFY(!QFile::exists(c.tree.treeFile()));
    }

    // A node of depth 2 searches its value and its ancestors', from the node up.
    void nodeClickSearches()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        const auto tree = c.tree.rebuild({"省市", "县市", "公司名称"}, c.fields());
        QVERIFY(tree);
        // nodePath walks up from the node's index, collecting each ancestor's value, and returns
        // them from the root down.
        const QStringList path = search::nodePath(*tree, int(tree->indexOf(TreeLine{2, "甲公司"})));
        QCOMPARE(path, (QStringList{"上海", "浦东", "甲公司"}));
        c.tree.nodeClicked(path, c.fields());
        // The where clause lists the deepest level first and works up to the root.
        QCOMPARE(c.browser.currentQueryText,
                 (QStringList{"Select  * from 树", "where 公司名称='甲公司'", "and 县市='浦东'", "and 省市='上海'"}));
        QCOMPARE(c.status, QString("当前数据：  上海    浦东    甲公司"));
        QVERIFY(c.state.workingCopyMode);
        // Two rows are 上海, 浦东, 甲公司.
        QCOMPARE(c.dm.khzl.recordCount(), 2);

        c.tree.nodeClicked({"上海", "浦东", "乙's"}, c.fields());
        // Shows that the doubled quote in 乙's matches the stored value.
        QCOMPARE(c.dm.khzl.text("联系人"), QString("钱"));
        c.tree.nodeClicked({"北京", "海淀"}, c.fields());
        QCOMPARE(c.status, QString("当前数据：  北京     海淀"));
        // An empty path drops the where clause and loads all nine rows.
        c.tree.nodeClicked({}, c.fields());
        QCOMPARE(c.status, QString("当前数据：  所有数据"));
        QCOMPARE(c.dm.khzl.recordCount(), 9);
        QVERIFY((*prompts).notices.isEmpty());
    }

    void staleListOrUnsavedEdits()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        // Each of these three clicks is refused as stale, for three reasons: there is no list
        // file, the list names a field the table lacks, and the path is deeper than the list.
        c.tree.nodeClicked({"上海"}, c.fields()); // no list yet
        core::writeListFile(c.tree.listFile(), {"省市", "旧字段"});
        c.tree.nodeClicked({"上海"}, c.fields());
        core::writeListFile(c.tree.listFile(), {"省市"});
        c.tree.nodeClicked({"上海", "浦东"}, c.fields()); // deeper than the list
        QCOMPARE((*prompts).notices, QStringList(3, "检索列表过时，应该重新生成！"));
        QVERIFY(!c.state.workingCopyMode);
        c.dm.khzl.setValue("联系人", "改");
        // A posted edit that is not yet applied stops the next search. cancelUpdates then discards
        // it so the edit does not reach the server.
        c.dm.khzl.post();
        c.tree.nodeClicked({"上海"}, c.fields());
        QCOMPARE((*prompts).notices.last(), QString("查询前请先保存数据！"));
        QVERIFY(!c.state.workingCopyMode);
        c.dm.khzl.cancelUpdates();
    }

    // "客户列表窗口设置": choosing, ordering and saving the levels, and building the tree.
    void levelDialog()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        core::writeListFile(c.tree.listFile(), {"省市"});
        search::Tkhlbw dialog(c.tree, c.fields(), true);
        QCOMPARE(dialog.levels(), QStringList{"省市"});
        // Remove and Up with nothing selected on the left each show a message. The Add that
        // follows, with nothing chosen on the right, shows nothing, as the final count of 2
        // confirms.
        dialog.RemoveButton->click();
        dialog.UpButton->click();
        QCOMPARE((*prompts).messages, QStringList(2, "请在左边的列表中选择一个字段！"));
        dialog.AddButton->click(); // nothing chosen on the right
        // 省市 is already a level, so adding it again leaves the list unchanged.
        for (const char *field : {"县市", "省市", "公司名称"}) {
            dialog.ListBox2->setCurrentRow(int(c.fields().indexOf(field)));
            dialog.AddButton->click();
        }
        QCOMPARE(dialog.levels(), (QStringList{"省市", "县市", "公司名称"}));
        dialog.ListBox1->setCurrentRow(2);
        // Down on the last entry does nothing. Up then moves 公司名称 above 县市.
        dialog.DownButton->click(); // the last entry stays
        dialog.UpButton->click();
        QCOMPARE(dialog.levels(), (QStringList{"省市", "公司名称", "县市"}));
        dialog.ListBox1->setCurrentRow(1);
        dialog.RemoveButton->click();
        dialog.SaveButton->click();
        QCOMPARE(core::readListFile(c.tree.listFile()), (QStringList{"省市", "县市"}));
        QSignalSpy built(&dialog, &search::Tkhlbw::treeBuilt);
        dialog.RebuildButton->click();
        QCOMPARE(built.count(), 1);
        QCOMPARE(search::readTree(c.tree.treeFile()).value(1), (TreeLine{1, "浦东"}));
        dialog.ClearButton->click();
        dialog.RebuildButton->click();
        QCOMPARE((*prompts).notices, QStringList{"未定义查询字段！"});
        QCOMPARE((*prompts).messages.size(), 2);
    }

    void damagedTreeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("坏.tree");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This file mixes malformed lines, blank lines, a line ending in a bare LF and lines that
        // are only indentation.
        f.write("\t\t\xff\xfe\r\n\xc9\xcf\xba\xa3\r\n\t\t\t\tx\r\n\r\n\t\xc6\xd6\xb6\xab\n\t\t\t\t\t\t");
        f.close();
        // Only two lines of the damaged file survive the read.
        QCOMPARE(search::readTree(path), (SearchTree{{0, "上海"}, {1, "浦东"}}));
        QVERIFY(search::readTree(dir.filePath("missing.tree")).isEmpty());
        // Writing an empty tree succeeds and leaves a file of zero bytes.
        QVERIFY(search::writeTree(path, {}));
        QCOMPARE(bytesOf(path), QByteArray());
    }
};

QTEST_MAIN(TestSearchTree)
#include "tst_search_tree.moc"
