// The single-field search and saving a working copy back, end to end against a real server.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "data/sql_text.h"
#include "search/search_one_field_dialog.h"
#include "search/single_field_search.h"
#include "support/server_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using search::SingleFieldSearch;

namespace {

// One logged-in client: the data module and the directory controllers over it.
struct Client {
    // Members are initialised in declaration order: dm, browser and copy take references to state
    // and lists, so those two must stay above them.
    core::MainState state;
    data::WorkingCopyLists lists;
    data::TDataModule1 dm{state, lists};
    browse::TableBrowser browser{dm, state, lists};
    browse::WorkingCopy copy{dm, state, lists, browser};
    // home must stay declared before search, because search is built from home.path(); below
    // search, the folder would be read before the temporary directory exists.
    QTemporaryDir home;
    // The search writes its default-field files under this per-client temporary home, so they
    // vanish with the client and never mix between tests.
    SingleFieldSearch search{dm, state, browser, copy, core::ProgramFolder(home.path())};

    // Logs in the way the program does: connect, pass the server's login check with password "1",
    // open the account row joined with its group rights into zh, then read the server time. Tests
    // with a name other than admin first insert that account.
    Client(const testing::ServerFixture &server, const QString &user = QStringLiteral("admin"))
    {
        // The folder has to exist before a search writes its default-field file into it.
        core::ProgramFolder(home.path()).ensure();
        state.loginUser = user;
        dm.host = server.host();
        dm.port = server.port();
        dm.connect();
        dm.callServer("testmima", testing::loginArgument("test", user, "1"));
        // The login row opened here carries the group's rights; senderAndCodeTabs flips its 修改行业代码
        // field to decide whether saveHydm may write.
        dm.zh.setCommandText(data::SqlText{"Select * from 员工账号,组权限", "where 用户名称 ='" + user + "'",
                                           "and 密码 ='1'", "and 组名=所属组名"}
                                 .text());
        dm.zh.open();
        dm.Get_Date_Time();
        dm.suppressEntryForms = true;
        // viewNumber 1 matches the "admin1" suffix that searchMakesWorkingCopyAndLogs expects on
        // the default-field file name.
        dm.viewNumber = 1;
    }
    // Loads the table list, then clicks a table as the user would, so khzl shows that table in
    // table mode.
    void open(const QString &table)
    {
        browser.get_Data_Tables();
        browser.lbTablesClick(table);
    }
    // Runs on the client's own connection sk, so its temporary working copy #admin is visible;
    // rowsOf gives one string per row with columns joined by "|", as in "1|公司1|NULL".
    QStringList ids(const QString &sql) { return testing::rowsOf(dm.sk, sql); }
};

} // namespace

// Each test builds its own Client or Clients over the one server_, and opens a ScopedPrompts that
// records questions and notices and hands out the queued answers, so no dialog blocks.
class TestSingleFieldSearch : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

    // A fresh table 名录 with `rows` rows: 公司名称 公司N, 省市 上海 for odd N, 北京 for even.
    void resetTable(Client &c, int rows)
    {
        // On a fresh server the table does not exist yet, so a failed drop is expected and
        // ignored.
        try {
            c.dm.sk.execute("runsql_dp", "drop table 名录");
        } catch (const wire::ServerError &) {
        }
        // The table takes the empty structure of 默认表结构, so its identity starts again at 1 and row
        // i gets ID i; every test's expected IDs rely on this.
        c.dm.sk.execute("runsql_dp", "select top 0 *  into 名录 from  默认表结构");
        // Inserts at most 1000 value tuples per statement; for 3001 rows that is batches 1–1000,
        // 1001–2000, 2001–3000 and 3001.
        for (int done = 0; done < rows; done += 1000) {
            QStringList values;
            for (int i = done + 1; i <= std::min(rows, done + 1000); ++i)
                values << QStringLiteral("('公司%1', '%2', 'admin')").arg(i).arg(i % 2 ? "上海" : "北京");
            c.dm.sk.execute("runsql_dp", "insert into 名录 (公司名称, 省市, 录入) values " + values.join(','));
        }
        // Opening after the rows are in place makes the grid show the fresh table, not an earlier
        // one.
        c.open("名录");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server_.isRunning()); }

    // The op column is the operator index and the row tag is its name; the expected lines keep the
    // double blanks after "not like" and "<>", because the comparison is on exact text.
    void conditionLines_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("包含") << 0 << "上海" << "where 省市 like '%上海%'";
        QTest::newRow("不包含") << 1 << "上海" << "where 省市 not like  '%上海%'";
        QTest::newRow("前缀") << 2 << "张" << "where 省市 like '张%'";
        QTest::newRow("后缀") << 3 << "张" << "where 省市 like '%张'";
        QTest::newRow("等于") << 4 << "上海" << "where 省市 = '上海'";
        QTest::newRow("不等于") << 5 << "上海" << "where 省市 <>  '上海'";
        QTest::newRow("大于") << 6 << "100" << "where 省市 > '100'";
        QTest::newRow("大于等于") << 7 << "100" << "where 省市 >= '100'";
        QTest::newRow("小于") << 8 << "100" << "where 省市 < '100'";
        QTest::newRow("小于等于") << 9 << "100" << "where 省市 <= '100'";
        // A quote in the value must come out doubled inside the literal; this row's tag is not an
        // operator name, which conditionLines handles on its own.
        QTest::newRow("quote doubled") << 0 << "张's" << "where 省市 like '%张''s%'";
    }

    void conditionLines()
    {
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QString, line);
        // conditionLine(op, field, value) yields the where line the search adds below its select.
        QCOMPARE(search::conditionLine(op, "省市", value), line);
        // operators() must list the names in index order so that entry op equals the row tag; for
        // the quote row op is 0, so the name is checked against 包含.
        QCOMPARE(search::operators().value(op, "包含"), QString(QTest::currentDataTag()).startsWith("quote")
                                                             ? QString("包含")
                                                             : QString(QTest::currentDataTag()));
    }

    void searchMakesWorkingCopyAndLogs()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 10);
        // ID 3 gets a value with a quote, so the whole path from condition to log has to keep the
        // doubled quote.
        c.dm.sk.execute("runsql_dp", "update 名录 set 联系人 = '张''s' where ID = 3");
        c.search.operatorIndex = 0;
        // With operator 0 (包含) the search copies matching rows into the temporary #admin and
        // switches to working-copy mode.
        c.search.Search_One_Field("联系人", "张's");
        QVERIFY(c.state.workingCopyMode);
        // The grid now reads the first page of the working copy, capped at 3000 rows, instead of
        // the table.
        QVERIFY(c.dm.khzl.commandText().startsWith("select top 3000 * from [#admin]\r\n"));
        QCOMPARE(c.dm.khzl.recordCount(), 1);
        // boundaryId is the highest ID copied into the working copy; here the single hit is ID 3.
        QCOMPARE(c.dm.boundaryId, 3);
        QCOMPARE(c.browser.currentQueryText, (QStringList{"select * from  名录", "where 联系人 like '%张''s%'"}));
        // Each search is logged with its query lines joined by CR LF, each line ending in CR LF,
        // and the newest log row is checked.
        QCOMPARE(c.ids("select sql语句 from 访问记录 where 访问内容 = '查询数据表文件:名录' order by ID desc").first(),
                 QString("select * from  名录\r\nwhere 联系人 like '%张''s%'\r\n"));
        // The field of a successful search is stored as the first line of the default-field file,
        // which the dialog later reads to preselect it.
        QCOMPARE(core::readFirstLine(c.search.directoryDefaultFieldFile()), std::optional<QString>("联系人"));
        QVERIFY(c.search.directoryDefaultFieldFile().endsWith("morensearch_one_fieldadmin1"));
    }

    void rejectedSearch()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 3);
        // The log count is taken before the search, so a rejected search can be shown to add no
        // log row.
        const QString logged = c.ids("select count(*) from 访问记录").first();
        // The server rejects a condition on a field that does not exist: one notice, no log row
        // and no default-field file, so both are written only after a search succeeds.
        c.search.Search_One_Field("没有的字段", "x");
        QCOMPARE((*prompts).notices.size(), 1);
        QCOMPARE(c.ids("select count(*) from 访问记录").first(), logged);
        QVERIFY(!QFile::exists(c.search.directoryDefaultFieldFile()));
    }

    // A search the server rejects after a good one leaves the grid over the table, not over the
    // dropped copy's rows, and edits made then land in the table.
    void rejectedSearchReturnsToTheTable()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 4);
        // Operator 4 is 等于; 上海 matches IDs 1 and 3 of the four rows.
        c.search.operatorIndex = 4;
        c.search.Search_One_Field("省市", "上海");
        QCOMPARE(c.dm.khzl.recordCount(), 2);
        // The rejected search comes after a good one, so it must also drop the working copy it
        // replaced.
        c.search.Search_One_Field("没有的字段", "x");
        QCOMPARE((*prompts).notices.size(), 1);
        QVERIFY(!c.state.workingCopyMode);
        QCOMPARE(c.browser.source(), QString("名录"));
        QCOMPARE(c.browser.currentQueryText, QStringList{"select * from 名录"});
        // All four table rows are back and totalRows agrees, so the grid no longer counts the
        // dropped copy's two rows.
        QCOMPARE(c.dm.khzl.recordCount(), 4);
        QCOMPARE(c.dm.totalRows, 4);
        // Record 4 is ID 4, a row that was never in the working copy, so a save that wrote to the
        // copy instead of the table would show up here.
        c.dm.khzl.setRecNo(4);
        c.dm.khzl.setValue("联系人", "表中");
        c.dm.khzl.post();
        QVERIFY(c.copy.Save_Data_Windows_1());
        // A second connection reads the row, so the edit was committed to the table and not just
        // visible to this session.
        auto other = server_.connect();
        QCOMPARE(testing::rowsOf(*other, "select ID from 名录 where 联系人 = '表中'"), QStringList{"4"});
    }

    void mainRowChecks()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 3);
        const QStringList fields = c.dm.khzl.fieldNames();
        // An empty value and a field missing from the list each give the same notice and nothing
        // else.
        c.search.mainRowEnter("公司名称", fields, "");
        c.search.mainRowEnter("无此项", fields, "x");
        QCOMPARE((*prompts).notices, (QStringList{"查询条件未设置正确！", "查询条件未设置正确！"}));
        // An unsaved edit to the first row makes the next search ask before throwing it away.
        c.dm.khzl.setValue("公司名称", "改");
        c.dm.khzl.post();
        (*prompts).answers = {false};
        // Answering no to the question cancels the search, so no working copy is made.
        c.search.mainRowEnter("公司名称", fields, "公司");
        QCOMPARE((*prompts).questions, QStringList{"执行查询会丢失未保存的数据,继续吗?"});
        QVERIFY(!c.state.workingCopyMode);
    }

    // Enter in the value box searches once; a name typed into the field box never joins its list.
    void dialogEnterSearchesOnce()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 4);
        search::Tsearch_one_Fieldw dialog(c.search, c.dm.khzl.fieldNames());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int fields = dialog.ComboBox1->count();
        // An editable QComboBox adds the typed text to its list on Return by default; the count
        // check shows a name that is not a field never joins it.
        dialog.ComboBox1->setEditText("无此项");
        QTest::keyClick(dialog.ComboBox1->lineEdit(), Qt::Key_Return);
        QCOMPARE(dialog.ComboBox1->count(), fields);
        dialog.Edit1->setText("公司");
        // With the field box still holding a name that is not a field, Return in the value box
        // must do nothing.
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        QVERIFY(!c.state.workingCopyMode);

        const QString searches = "select count(*) from 访问记录 where 访问内容 = '查询数据表文件:名录'";
        // The log count is taken first, so exactly one more log row proves that one Return ran the
        // search once and not twice.
        const int before = c.ids(searches).first().toInt();
        dialog.ComboBox1->setEditText("公司名称");
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        QVERIFY(c.state.workingCopyMode);
        QCOMPARE(c.ids(searches).first().toInt(), before + 1);
        QVERIFY((*prompts).notices.isEmpty());
    }

    void dialog()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 4);
        search::Tsearch_one_Fieldw dialog(c.search, c.dm.khzl.fieldNames());
        // The dialog has this fixed size.
        QCOMPARE(dialog.size(), QSize(320, 91));
        // No default-field file exists yet, so the first field, ID, is preselected.
        QCOMPARE(dialog.ComboBox1->currentText(), QString("ID"));
        dialog.ComboBox1->setEditText("公司名称");
        // With no value, Button2 does nothing and shows no notice.
        dialog.Button2->click(); // no value: nothing, silently
        dialog.ComboBox1->setEditText("无此项");
        dialog.Edit1->setText("公司");
        dialog.Button2->click(); // not a field of the list: nothing
        QVERIFY(!c.state.workingCopyMode);
        dialog.ComboBox1->setEditText("公司名称");
        dialog.Edit1->setText("公司2");
        dialog.Button2->click();
        QVERIFY(c.state.workingCopyMode);
        // 公司2 matches only ID 2 under the current operator.
        QCOMPARE(c.dm.khzl.recordCount(), 1);
        QVERIFY((*prompts).notices.isEmpty());
        dialog.ComboBox1->setEditText("省市");
        // Button1 stores the current field as the default; a dialog built later preselects it.
        dialog.Button1->click();
        QCOMPARE(core::readFirstLine(c.search.directoryDefaultFieldFile()), std::optional<QString>("省市"));
        search::Tsearch_one_Fieldw again(c.search, c.dm.khzl.fieldNames());
        QCOMPARE(again.ComboBox1->currentText(), QString("省市"));
    }

    void senderAndCodeTabs()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        // Two sender rows; only 李四 contains 李.
        c.dm.sk.execute("runsql_dp", "insert into 用户基本资料 (公司名称, 联系人) values ('发件公司', '李四'), ('另一家', '王五')");
        c.search.activeTab = SingleFieldSearch::Sender;
        c.search.operatorIndex = 4; // "等于" still matches contained text on the sender tab
        // The sender tab fills me, not khzl, and leaves table mode alone.
        c.search.Search_One_Field("联系人", "李");
        QCOMPARE(c.dm.me.recordCount(), 1);
        QCOMPARE(c.dm.me.text("公司名称"), QString("发件公司"));
        // The sender tab keeps its default field in a file of its own.
        QCOMPARE(core::readFirstLine(c.search.senderDefaultFieldFile()), std::optional<QString>("联系人"));
        QVERIFY(!c.state.workingCopyMode);

        c.search.Open_hydm_Data();
        const int all = c.dm.hydm.recordCount();
        // Operator 2 is the prefix match; an empty value leaves hydm as it was.
        c.search.search_hydm_Data("行业名称1", 2, "");
        QCOMPARE(c.dm.hydm.recordCount(), all); // an empty value searches nothing
        c.search.search_hydm_Data("行业名称1", 2, "制造");
        QCOMPARE(c.dm.hydm.recordCount(), 1);
        // The prefix search reloads hydm with a select and where line, each ending in CR LF.
        QCOMPARE(c.dm.hydm.commandText(), QString("select * from  行业代码\r\nwhere 行业名称1 like '制造%'\r\n"));
        c.dm.hydm.setValue("行业名称2", "汽车制造业");
        c.dm.zh.setValue("修改行业代码", false); // the login row says what this user may do
        c.dm.zh.post();
        // Without the right, saveHydm writes nothing, and the notice check at the end shows it
        // says nothing either.
        c.search.saveHydm();
        QCOMPARE(c.ids("select count(*) from 行业代码 where 行业名称2 = '汽车制造业'"), QStringList{"0"});
        c.dm.zh.setValue("修改行业代码", true);
        c.dm.zh.post();
        c.search.saveHydm();
        QCOMPARE(c.ids("select count(*) from 行业代码 where 行业名称2 = '汽车制造业'"), QStringList{"1"});

        c.search.Open_post_Data();
        // Operator 4 looks up the postcode by exact value.
        c.search.search_post_Data("邮政编码", 4, "518000");
        QCOMPARE(c.dm.post.text("县市"), QString("深圳市"));
        QVERIFY((*prompts).notices.isEmpty());
    }

    // Each row is one way of editing a working copy before it is saved back.
    void savingBack_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("no hits, rows added") << "empty";
        QTest::newRow("edited twice") << "twice";
        QTest::newRow("edited then deleted") << "editDelete";
        QTest::newRow("added then deleted") << "addDelete";
        QTest::newRow("no changes") << "none";
    }

    void savingBack()
    {
        QFETCH(QString, scenario);
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 6);
        auto &khzl = c.dm.khzl;
        c.search.operatorIndex = 4;
        // With six rows, 上海 finds IDs 1, 3 and 5; 广州 finds nothing.
        c.search.Search_One_Field("省市", scenario == "empty" ? "广州" : "上海"); // 上海: IDs 1, 3, 5
        if (scenario == "empty") {
            // An empty copy has no page and a boundary of 0, so both appended rows count as new
            // and reach the table as IDs 7 and 8.
            QCOMPARE(c.browser.pageCount(), 0);
            QCOMPARE(c.dm.boundaryId, 0);
            for (const char *name : {"新甲", "新乙"}) {
                khzl.append();
                khzl.setValue("公司名称", name);
                khzl.post();
            }
        } else if (scenario == "twice") {
            // Record 2 of the copy is ID 3; each post logs its ID, so changedIds holds 3 twice,
            // yet saving back writes the final value 二 once.
            khzl.setRecNo(2);
            khzl.setValue("联系人", "一");
            khzl.post();
            khzl.setValue("联系人", "二");
            khzl.post();
            QCOMPARE(c.lists.changedIds, (QStringList{"3", "3"}));
        } else if (scenario == "editDelete") {
            (*prompts).answers = {true};
            khzl.setRecNo(2);
            khzl.setValue("联系人", "改");
            khzl.post();
            // An edit followed by a deletion of the same row deletes it: ID 3 is gone and the edit
            // is lost with it.
            c.dm.khzl.remove();
        } else if (scenario == "addDelete") {
            (*prompts).answers = {true};
            // A row added and then deleted before saving never reaches the table, so the table
            // stays as it was.
            khzl.append();
            khzl.setValue("公司名称", "临时");
            khzl.post();
            khzl.remove();
        }
        // Only the "none" scenario leaves no unsaved change.
        QCOMPARE(c.state.unsavedChanges, scenario != "none");
        // BitBtn2Click saves back; afterwards the flag is cleared and no notice was needed.
        c.copy.BitBtn2Click();
        QVERIFY(!c.state.unsavedChanges);
        QVERIFY((*prompts).notices.isEmpty());

        const QStringList all = c.ids("select ID, 公司名称, 联系人 from 名录 order by ID");
        QStringList expected{"1|公司1|NULL", "2|公司2|NULL", "3|公司3|NULL", "4|公司4|NULL", "5|公司5|NULL", "6|公司6|NULL"};
        if (scenario == "empty")
            expected << "7|新甲|NULL" << "8|新乙|NULL";
        else if (scenario == "twice")
            expected[2] = "3|公司3|二";
        else if (scenario == "editDelete")
            expected.removeAt(2);
        QCOMPARE(all, expected);
    }

    void deleteSelectedRows()
    {
        core::ScopedPrompts prompts;
        (*prompts).answers = {true};
        Client c(server_);
        resetTable(c, 5);
        const QString deletions = "select count(*) from 访问记录 where 访问内容 like '删除数据记录:公司%'";
        const int before = c.ids(deletions).first().toInt();
        QList<data::ClientDataSet::Bookmark> marks;
        // Rows 0, 2 and 4 of the six-row table are IDs 1, 3 and 5.
        for (int row : {0, 2, 4})
            marks << c.dm.khzl.bookmarkAt(row);
        // One question names the count; each deleted row adds its own 删除数据记录 log row, so the log
        // grows by 3.
        c.copy.deleteRows(marks);
        QCOMPARE((*prompts).questions, QStringList{"删除当前选中的3条记录?"});
        QCOMPARE(c.dm.khzl.recordCount(), 2);
        QCOMPARE(c.ids(deletions).first().toInt(), before + 3);
        // The deletions reach the table when it is saved, leaving IDs 2 and 4.
        QVERIFY(c.copy.Save_Data_Windows_1());
        QCOMPARE(c.ids("select ID from 名录 order by ID"), (QStringList{"2", "4"}));
    }

    void twoUsersOwnCopies()
    {
        core::ScopedPrompts prompts;
        // Both clients log in as admin, so both working copies are named #admin; each lives on its
        // own connection and they do not clash.
        Client a(server_);
        resetTable(a, 6);
        Client b(server_);
        b.open("名录");
        a.search.operatorIndex = b.search.operatorIndex = 4;
        a.search.Search_One_Field("省市", "上海");
        b.search.Search_One_Field("省市", "北京");
        QCOMPARE(a.ids("select ID from #admin order by ID"), (QStringList{"1", "3", "5"}));
        QCOMPARE(b.ids("select ID from #admin order by ID"), (QStringList{"2", "4", "6"}));
    }

    void multiPageEditAndSaveBack()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        // 3500 odd IDs at 3000 rows a page make two pages.
        resetTable(c, 7000); // 上海: the 3500 odd IDs, two pages of the working copy
        c.search.operatorIndex = 4;
        c.search.Search_One_Field("省市", "上海");
        QCOMPARE(c.browser.pageCount(), 2);
        auto &khzl = c.dm.khzl;
        // The current record after the search is the first one, ID 1.
        khzl.setValue("联系人", "首行"); // ID 1
        khzl.post();
        (*prompts).answers = {true, true}; // delete the row, then save the page before turning it
        khzl.setRecNo(2);                  // ID 3
        khzl.remove();
        // The first 3000 copy IDs are now the odd numbers from 1 to 6001 without 3, so their
        // maximum is 6001 and page 2 starts at ID 6003.
        c.browser.setPage(2);
        QCOMPARE(khzl.value("ID").toInt(), 6003);
        khzl.setValue("联系人", "次页"); // ID 6003
        khzl.post();
        // The appended row is above the boundary, so saving back inserts it into the table as ID
        // 7001.
        khzl.append();
        khzl.setValue("公司名称", "新增");
        khzl.setValue("省市", "上海");
        khzl.post();

        (*prompts).answers = {true}; // the next search offers to save back
        // The search first saves back both pages' edits, the deletion and the new row, then
        // searches the saved table.
        c.search.Search_One_Field("联系人", "次页");
        QCOMPARE(c.ids("select ID from 名录 where 联系人 is not null order by ID"), (QStringList{"1", "6003"}));
        QCOMPARE(c.ids("select count(*) from 名录 where ID = 3"), QStringList{"0"});
        QCOMPARE(c.ids("select ID from 名录 where 公司名称 = '新增'"), QStringList{"7001"});
        // 7000 rows less ID 3 plus the new row gives 7000 again.
        QCOMPARE(c.ids("select count(*) from 名录"), QStringList{"7000"});
        QCOMPARE(c.dm.khzl.recordCount(), 1);
    }

    // What a user edits in a working copy reaches the table exactly once, or not at all when he gives
    // it up; a second connection reads the table after each step.
    void editsReachTheTableOnce()
    {
        core::ScopedPrompts prompts;
        auto &p = *prompts;
        Client c(server_);
        resetTable(c, 6); // 上海: IDs 1, 3, 5; 北京: 2, 4, 6
        auto other = server_.connect();
        auto table = [&] { return testing::rowsOf(*other, "select ID, 联系人 from 名录 order by ID"); };
        auto copy = [&] { return c.ids("select ID, 联系人 from #admin order by ID"); };
        auto &khzl = c.dm.khzl;
        c.search.operatorIndex = 4;

        // "刷新" drops a deletion and an edit not yet saved; saving back later touches neither row.
        c.search.Search_One_Field("省市", "上海");
        p.answers = {true};
        khzl.setRecNo(2); // ID 3
        khzl.remove();
        khzl.setRecNo(2); // ID 5
        khzl.setValue("联系人", "未存");
        khzl.post();
        // The refresh reloads the copy and drops the pending deletion and edit, so all three 上海
        // rows are back.
        c.browser.refreshData();
        QCOMPARE(khzl.recordCount(), 3);
        // Another user changes ID 5; since the local edit was dropped, saving back must not
        // overwrite 他人.
        other->execute("runsql_dp", "update 名录 set 联系人 = '他人' where ID = 5");
        khzl.first(); // ID 1
        khzl.setValue("联系人", "甲");
        khzl.post();
        p.questions.clear();
        p.answers = {true};
        // Moving to a new search asks once; yes saves back only the edit to ID 1.
        c.search.Search_One_Field("省市", "北京");
        QCOMPARE(p.questions, QStringList{"是否保存修改过的数据到正式数据库中?"});
        QCOMPARE(table(), (QStringList{"1|甲", "2|NULL", "3|NULL", "4|NULL", "5|他人", "6|NULL"}));
        const QStringList saved = table();

        // Edits given up at the main row: one question, and none of them reaches the new copy or the table.
        khzl.setValue("联系人", "乙"); // ID 2
        khzl.post();
        p.answers = {true};
        khzl.setRecNo(2); // ID 4
        khzl.remove();
        khzl.append();
        khzl.setValue("公司名称", "新增");
        khzl.post();
        p.questions.clear();
        p.answers = {true};
        // mainRowEnter asks whether to lose the edits; yes rebuilds the 北京 copy from the table, so
        // the edit, the deletion and the new row are gone.
        c.search.mainRowEnter("省市", khzl.fieldNames(), "北京");
        QCOMPARE(p.questions, QStringList{"执行查询会丢失未保存的数据,继续吗?"});
        QCOMPARE(copy(), (QStringList{"2|NULL", "4|NULL", "6|NULL"}));
        QCOMPARE(table(), saved);

        // "否" at saving back: no further question, nothing reaches the new copy or the table.
        khzl.setValue("联系人", "丙"); // ID 2
        khzl.post();
        p.questions.clear();
        // Answering no at the save question throws the edit away and searches again.
        p.answers = {false};
        c.search.Search_One_Field("省市", "北京");
        QCOMPARE(p.questions, QStringList{"是否保存修改过的数据到正式数据库中?"});
        QCOMPARE(copy(), (QStringList{"2|NULL", "4|NULL", "6|NULL"}));
        QCOMPARE(table(), saved);

        // A saving back that fails keeps the edits, the copy and the flag and ends the search; the
        // next one saves them once.
        khzl.setValue("联系人", "丁"); // ID 2
        khzl.post();
        khzl.append();
        khzl.setValue("公司名称", "新增");
        khzl.post();
        // With 备注 dropped, both saving back the edit and inserting the new row fail, each with its
        // own notice.
        other->execute("runsql_dp", "alter table 名录 drop column 备注");
        p.answers = {true};
        c.search.Search_One_Field("省市", "上海");
        QCOMPARE(p.notices, (QStringList{"更新修改记录失败！", "保存新增记录数据失败！"}));
        QVERIFY(c.state.unsavedChanges);
        QCOMPARE(c.browser.currentQueryText.value(1), QString("where 省市 = '北京'"));
        // The copy is kept as it was, including the new row under copy ID 7, one past the boundary
        // 6.
        QCOMPARE(copy(), (QStringList{"2|丁", "4|NULL", "6|NULL", "7|NULL"}));
        QCOMPARE(table(), saved);
        other->execute("runsql_dp", "alter table 名录 add 备注 varchar(50) null");
        p.notices.clear();
        p.answers = {true};
        // With the column back, this search saves the kept edits once and then runs.
        c.search.Search_One_Field("省市", "上海");
        QVERIFY(p.notices.isEmpty());
        QCOMPARE(table(), (QStringList{"1|甲", "2|丁", "3|NULL", "4|NULL", "5|他人", "6|NULL", "7|NULL"}));
        QCOMPARE(testing::rowsOf(*other, "select count(*) from 名录 where 公司名称 = '新增'"), QStringList{"1"});

        // Choosing another table offers saving back first; while it fails, the copy stays shown.
        khzl.last(); // ID 5
        khzl.setValue("联系人", "戊");
        khzl.post();
        // Dropping 备注 again makes the next save fail.
        other->execute("runsql_dp", "alter table 名录 drop column 备注");
        p.questions.clear();
        p.notices.clear();
        p.answers = {true};
        // Choosing another table asks to save first; the save fails, so 名录's working copy and the
        // edit 戊 stay shown.
        c.copy.chooseTable("客户基本数据");
        QCOMPARE(p.questions, QStringList{"是否保存修改过的数据到正式数据库中?"});
        QCOMPARE(c.dm.currentTable, QString("名录"));
        QVERIFY(c.state.workingCopyMode);
        QCOMPARE(khzl.text("联系人"), QString("戊"));
        other->execute("runsql_dp", "alter table 名录 add 备注 varchar(50) null");
        p.answers = {true};
        // Once the save succeeds, choosing 名录 loads the table itself and leaves working-copy mode.
        c.copy.chooseTable("名录");
        QVERIFY(!c.state.workingCopyMode);
        QCOMPARE(table().value(4), QString("5|戊"));

        // In table mode leaving asks to save the change log; without edits nothing is asked.
        khzl.first();
        khzl.setValue("联系人", "己");
        khzl.post();
        p.questions.clear();
        p.answers = {true};
        // In table mode, mayLeave asks to save the pending change and saves it on yes; a second
        // call with nothing pending asks nothing.
        QVERIFY(c.copy.mayLeave());
        QCOMPARE(p.questions, QStringList{"名录数据已经修改，是否保存再继续?"});
        QCOMPARE(table().value(0), QString("1|己"));
        QVERIFY(c.copy.mayLeave());
        QCOMPARE(p.questions.size(), 1);
    }

    // Login names that are not plain identifiers still make a working copy that pages and saves back.
    void workingCopyOfAnyLoginName_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("blank") << "li ming";
        QTest::newRow("hyphen") << "li-ming";
        QTest::newRow("dot") << "wang.li";
        QTest::newRow("bracket") << "ab]c";
    }

    void workingCopyOfAnyLoginName()
    {
        QFETCH(QString, user);
        core::ScopedPrompts prompts;
        auto other = server_.connect();
        // The new account joins admin's group, so it has the same rights; sqlValue doubles any
        // quote in the name.
        other->execute("runsql_dp", "insert into 员工账号 (用户名称, 密码, 所属组名) select '" + data::sqlValue(user) +
                                        "', '1', 所属组名 from 员工账号 where 用户名称 = 'admin'");
        // The working copy is named after this login, so the blank, hyphen, dot or closing bracket
        // ends up in a table name.
        Client c(server_, user);
        resetTable(c, 4);
        c.search.operatorIndex = 4;
        c.search.Search_One_Field("省市", "上海");
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
        QCOMPARE(c.dm.khzl.recordCount(), 2);
        c.dm.khzl.setValue("联系人", "改");
        c.dm.khzl.post();
        QVERIFY(c.copy.BitBtn2Click());
        QCOMPARE(testing::rowsOf(*other, "select ID from 名录 where 联系人 = '改'"), QStringList{"1"});
        QCOMPARE(core::readFirstLine(c.search.directoryDefaultFieldFile()), std::optional<QString>("省市"));
        // The account is removed so the next data row can insert it fresh.
        other->execute("runsql_dp", "delete from 员工账号 where 用户名称 = '" + data::sqlValue(user) + "'");
    }

    // Deleting every row of a full page stays on that page until the command ends.
    void deletingAFullPageTurnsNoPage()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        // 3001 rows make a full first page of 3000 plus one row on page 2.
        resetTable(c, 3001);
        QString position;
        // Records the last position text the browser reports.
        connect(&c.browser, &browse::TableBrowser::positionText, this, [&](const QString &t) { position = t; });
        // All rows of the page must be loaded before bookmarks can be taken for every one of them.
        c.dm.khzl.fetchAll();
        QList<data::ClientDataSet::Bookmark> marks;
        for (int row = 0; row < 3000; ++row)
            marks << c.dm.khzl.bookmarkAt(row);
        (*prompts).answers = {true};
        c.copy.deleteRows(marks);
        QCOMPARE((*prompts).questions, QStringList{"删除当前选中的3000条记录?"});
        // The browser stays on page 1 with no rows, and the position reads 0 of 3001.
        QCOMPARE(c.browser.currentPage(), 1);
        QCOMPARE(c.dm.khzl.recordCount(), 0);
        QCOMPARE(position, QString("0/3001"));
        QVERIFY(c.copy.Save_Data_Windows_1());
        // Saving deletes the 3000 rows of page 1; only ID 3001 is left.
        QCOMPARE(c.ids("select ID from 名录"), QStringList{"3001"});
    }

    void addedRowsLeaveTheCopyOnceSaved()
    {
        core::ScopedPrompts prompts;
        Client c(server_);
        resetTable(c, 4);
        c.search.operatorIndex = 4;
        c.search.Search_One_Field("省市", "上海"); // IDs 1, 3
        auto &khzl = c.dm.khzl;
        khzl.append();
        khzl.setValue("公司名称", "新的");
        khzl.post();
        c.copy.BitBtn2Click(); // the new row becomes table row 5
        // Were it left in the copy under its copy ID (4), an edit would overwrite table row 4.
        QCOMPARE(c.ids("select ID from #admin order by ID"), (QStringList{"1", "3"}));
        // The boundary stays at the highest copied ID, 3, once the saved row has left the copy.
        QCOMPARE(c.dm.boundaryId, 3);
        QCOMPARE(c.ids("select 公司名称 from 名录 where ID = 4"), QStringList{"公司4"});
        QCOMPARE(c.ids("select 公司名称 from 名录 where ID = 5"), QStringList{"新的"});
    }
};

QTEST_MAIN(TestSingleFieldSearch)
#include "tst_single_field_search.moc"
