// The combined search: its condition and union text, the bracket check, the six condition files,
// and searches against a real server under the row rights of restricted users.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "data/lookup_lists.h"
#include "data/sql_text.h"
#include "search/combined_search.h"
#include "search/search_all_window.h"
#include "support/server_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using search::ConditionRow;

namespace {

// Column names in table order, so a ConditionRow's field index picks a name from this list: 1 is
// 公司名称, 2 is 联系人 and 3 is 省市. The expected texts below depend on this order.
const QStringList fields{"ID", "公司名称", "联系人", "省市", "录入", "密级"};

// Rows of the window, all empty, with row r (from 1) set to `row`.
QList<ConditionRow> rows(std::initializer_list<std::pair<int, ConditionRow>> filled)
{
    // One row per field, as the window shows it. Each row starts with every other member at its
    // default, and its field is set to its own position.
    QList<ConditionRow> list(fields.size());
    for (int r = 0; r < list.size(); ++r)
        list[r].field = r;
    // The row numbers in `filled` count from 1, so {2, x} replaces list[1]. A number of 0 or one
    // past fields.size() would index out of range.
    for (const auto &[r, row] : filled)
        list[r - 1] = row;
    return list;
}

// Takes the arguments in the order the tests read most often, then places them in the aggregate
// order {left, field, op, value, right, relation}. A bracket of -1 means the row has none.
ConditionRow row(int field, int op, const QString &value, int relation = 0, int left = -1, int right = -1)
{
    return {left, field, op, value, right, relation};
}

// Members are built in declaration order, and each part receives the ones above it. Moving a
// member above something it uses would hand it an unbuilt object.
struct Client {
    core::MainState state;
    data::WorkingCopyLists lists;
    data::TDataModule1 dm{state, lists};
    browse::TableBrowser browser{dm, state, lists};
    browse::WorkingCopy copy{dm, state, lists, browser};
    QTemporaryDir home;
    core::ProgramFolder folder{home.path()};
    search::CombinedSearch search{dm, state, browser, copy, folder};
    QString status;

    // Logs in as `user` with password 1 and loads that user's account joined to its group rights
    // into zh. It then opens the access record and selects table 名录, so a search runs against that
    // table's fields.
    Client(const testing::ServerFixture &server, const QString &user)
    {
        folder.ensure();
        state.loginUser = user;
        dm.host = server.host();
        dm.port = server.port();
        dm.connect();
        dm.callServer("testmima", testing::loginArgument("test", user, "1"));
        dm.zh.setCommandText(data::SqlText{"Select * from 员工账号,组权限", "where 用户名称 ='" + user + "'",
                                           "and 密码 ='1'", "and 组名=所属组名"}
                                 .text());
        dm.zh.open();
        dm.Get_Date_Time();
        // Entry forms are suppressed so that nothing modal appears while the tests run.
        dm.suppressEntryForms = true;
        dm.viewNumber = 1;
        dm.openAccessRecord();
        browser.get_Data_Tables();
        browser.lbTablesClick("名录");
        // Keeps the last status text the search sent, so a test can check how the search ended.
        QObject::connect(&search, &search::CombinedSearch::statusText, [this](const QString &t) { status = t; });
    }
    // The search writes its result into a temporary table named "#" plus the login user. Ordering
    // by ID makes the expected lists follow the insert order used in initTestCase.
    QStringList found() { return testing::rowsOf(dm.sk, "select 公司名称 from #" + state.loginUser + " order by ID"); }
};

} // namespace

// Lets RowRights travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(search::RowRights)

class TestCombinedSearch : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    std::unique_ptr<wire::ClientConnection> admin_;

    // Sends SQL as the admin connection, bypassing the row rights the tests check.
    void run(const QString &sql) { admin_->execute("runsql_dp", sql); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        admin_ = server_.connect();
        // `top 0` copies the structure of 默认表结构 into 名录 without copying any of its rows.
        run("select top 0 *  into 名录 from  默认表结构");
        // Six rows, one for each rights case. They cover the user's own row, a row from another
        // group, a row shared with everyone, a row from another group in finance, a row above
        // level 0, and a row whose 权限组 contains 销售 after a leading space.
        run("insert into 名录 (公司名称, 省市, 联系人, 录入, 录入组, 权限组, 密级) values "
            "('自己的', '上海', '李', 'xiaowang', '销售', '', 0), "
            "('同组的', '上海', '李', 'laoli', '销售', '', 0), "
            "('所有人的', '北京', '张三', 'laoli', '财务', '所有人', 0), "
            "('他人的', '上海', '李', 'laoli', '财务', '', 0), "
            "('密级高的', '上海', '李', 'xiaowang', '销售', '', 5), "
            "('共享给销售的', '广州', '张四', 'laoli', '财务', ' 销售', 0)");
        // The three groups differ in two rights. 销售 is restricted and not shared within its group,
        // 销售部 is restricted and shared within its group, and 查看 is unrestricted. All three have
        // 查看密级 0.
        run("insert into 组权限 (组名, 限制查询, 组内共享, 查看密级, 录入数据) values ('销售', 1, 0, 0, 1), ('销售部', 1, 1, 0, 1), ('查看', 0, 0, 0, 1)\r\n"
            "insert into 员工账号 (用户名称, 密码, 所属组名) values ('xiaowang', '1', '销售'), ('xiaoli', '1', '销售部'), ('kan', '1', '查看')");
        // Moves 同组的 into 销售部 so that only xiaoli reaches it, through group sharing.
        run("update 名录 set 录入组 = '销售部' where 公司名称 = '同组的'");
    }

    void conditionText_data()
    {
        QTest::addColumn<QList<ConditionRow>>("conditions");
        QTest::addColumn<search::RowRights>("rights");
        QTest::addColumn<QStringList>("lines");
        // Gives the unrestricted rights with user admin, group 系统管理员 and level 9, so only the 密级
        // line is added.
        const search::RowRights open{false, false, "admin", "系统管理员", 9};
        // Op 4 produces "=" and op 2 produces a prefix like. A relation of 1 puts "or" before its
        // row. The first used row opens "where (" and the closing ")" gets its own line.
        QTest::newRow("rows 2 and 5") << rows({{2, row(3, 4, "上海", 1)}, {5, row(2, 2, "张", 1)}}) << open
                                      << QStringList{"select  * from 名录", "where (省市 = '上海'", "or 联系人 like '张%'", ")",
                                                     "and 密级<=9"};
        // Left bracket 7 on row 1 adds one "(" before the outer one, and right bracket 0 on row 2
        // closes it. Op 0 gives '%v%' and op 3 gives '%v'. Row 3 keeps relation 0, so it joins
        // with "and".
        QTest::newRow("brackets") << rows({{1, row(3, 4, "上海", 0, 7)}, {2, row(2, 0, "李", 1, -1, 0)}, {3, row(1, 3, "司")}})
                                  << open
                                  << QStringList{"select  * from 名录", "where ((省市 = '上海'", "or 联系人 like '%李%')",
                                                 "and 公司名称 like '%司'", ")", "and 密级<=9"};
        // The single quote in the value is doubled inside the literal.
        QTest::newRow("张's") << rows({{1, row(2, 0, "张's")}}) << open
                             << QStringList{"select  * from 名录", "where (联系人 like '%张''s%'", ")", "and 密级<=9"};
        // Reading from the order of these fields: restricted, shared within the group, user,
        // group, level. Because the group is shared, a 录入组 line is added. Every user and group
        // string has its quotes doubled.
        QTest::newRow("restricted, shared in the group")
            << rows({{1, row(3, 4, "上海")}}) << search::RowRights{true, true, "o'k", "销'售", 0}
            << QStringList{"select  * from 名录", "where (省市 = '上海'", ")", "and (录入='o''k'", "or 录入组='销''售'",
                           "or 权限组 like '%销''售%'", "or 权限组 = '所有人')", "and 密级<=0"};
        // This group is not shared, so the 录入组 line is dropped and only the user's own rows, the
        // group's 权限组 rows and 所有人 rows remain.
        QTest::newRow("restricted, not shared")
            << rows({{1, row(3, 4, "上海")}}) << search::RowRights{true, false, "xiaowang", "销售", 3}
            << QStringList{"select  * from 名录", "where (省市 = '上海'", ")", "and (录入='xiaowang'",
                           "or 权限组 like '%销售%'", "or 权限组 = '所有人')", "and 密级<=3"};
        // A row with an empty value counts as unset even with brackets on it. When no row is set,
        // the whole text is empty.
        QTest::newRow("no value") << rows({{1, row(3, 4, "", 0, 7, 0)}}) << open << QStringList{};
    }

    void conditionText()
    {
        QFETCH(QList<ConditionRow>, conditions);
        QFETCH(search::RowRights, rights);
        QFETCH(QStringList, lines);
        QCOMPARE(search::conditionText("名录", fields, conditions, rights), lines);
    }

    void unionOfTables()
    {
        const QStringList condition{"select  * from 甲", "where (省市 = '上海'", ")", "and 密级<=9"};
        // Each table gets a copy of the condition text with "Select" capitalised and its own table
        // name. The copies are joined by a "union" line.
        QCOMPARE(search::unionText({"甲", "乙"}, condition),
                 (QStringList{"Select  * from 甲", "where (省市 = '上海'", ")", "and 密级<=9", "union", "Select  * from 乙",
                              "where (省市 = '上海'", ")", "and 密级<=9"}));
    }

    void brackets_data()
    {
        QTest::addColumn<QList<ConditionRow>>("conditions");
        QTest::addColumn<bool>("balanced");
        QTest::newRow("none") << rows({{1, row(3, 4, "上海")}}) << true;
        QTest::newRow("paired") << rows({{1, row(3, 4, "上海", 0, 7)}, {2, row(2, 2, "张", 1, -1, 0)}}) << true;
        // These brackets are set on three rows, and the data's name describes the result as three
        // opening against two closing.
        QTest::newRow("3 against 2") << rows({{1, row(3, 4, "a", 0, 6)}, {3, row(2, 4, "b", 0, 7)}, {4, row(1, 4, "c", 0, -1, 1)}})
                                     << false;
        // The counts match here, but the ")" on row 2 comes before the "(" on row 5, so the order
        // is checked as well as the totals.
        QTest::newRow(") before (") << rows({{2, row(3, 4, "上海", 1, -1, 0)}, {5, row(2, 2, "张", 1, 7)}}) << false;
        // The "(" sits on a row with no value, so it is not counted, and the ")" on row 2 is left
        // unmatched.
        QTest::newRow("( on an empty row") << rows({{1, row(3, 4, "", 0, 7)}, {2, row(2, 2, "张", 1, -1, 0)}}) << false;
    }

    void brackets()
    {
        QFETCH(QList<ConditionRow>, conditions);
        QFETCH(bool, balanced);
        QCOMPARE(search::bracketsBalanced(conditions), balanced);
    }

    // The six files keep the rows; under a wider table the rows past the saved ones keep their
    // defaults, and a garbled or out-of-range line leaves its row's default.
    void conditionFiles()
    {
        QTemporaryDir home;
        core::ProgramFolder folder(home.path());
        folder.ensure();
        // Row 2 sets every member to a non-default value and row 4 uses op 9, so the save and
        // restore go through all six files.
        const QList<ConditionRow> saved = rows({{2, row(3, 5, "张's", 1, 2, 3)}, {4, row(0, 9, "100")}});
        search::saveConditions(folder, saved);
        QCOMPARE(core::readListFile(folder.settings() + "查询内容.dat").value(1), QString("张's"));

        // The wider list has 30 rows and only the first six were saved. Rows 6 to 29 must keep the
        // defaults set here.
        QList<ConditionRow> wider(30);
        for (int r = 0; r < wider.size(); ++r)
            wider[r].field = r;
        search::restoreConditions(folder, wider, 30);
        QCOMPARE(wider.mid(0, saved.size()), saved);
        // Row 10 keeps its defaults: no brackets, op 0, no value, relation 0, and its own field
        // index.
        QCOMPARE(wider[10], (ConditionRow{-1, 10, 0, {}, -1, 0}));

        // "x" cannot be parsed and "10" is out of range, so rows 0 and 1 keep op 0. Row 3 takes
        // the 3 in the file.
        core::writeListFile(folder.settings() + "查询条件.dat", {"x", "10", "-1", "3"});
        // Field 99 is out of range for six fields, so row 0 keeps field 0, while row 1 takes field
        // 2.
        core::writeListFile(folder.settings() + "查询字段.dat", {"99", "2"});
        // Bracket 8 is out of range, so row 0 keeps its -1.
        core::writeListFile(folder.settings() + "括号1.dat", {"8"});
        QList<ConditionRow> restored = rows({});
        search::restoreConditions(folder, restored, int(fields.size()));
        QCOMPARE(restored[0].op, 0);
        QCOMPARE(restored[1].op, 0);
        QCOMPARE(restored[3].op, 3);
        QCOMPARE(restored[0].field, 0);
        QCOMPARE(restored[1].field, 2);
        QCOMPARE(restored[0].leftBracket, -1);
    }

    // 省市 = 上海 or 联系人 prefix 张 under the rights of restricted users.
    void restrictedUsersSeeTheirRows_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("found");
        // Expected rows under 省市 = 上海 or 联系人 like 张%. xiaowang reaches 自己的 as its own entry, 所有人的
        // through 所有人, and 共享给销售的 through 权限组 like '%销售%'. 密级高的 is excluded by level 0.
        QTest::newRow("restricted") << "xiaowang" << QStringList{"自己的", "所有人的", "共享给销售的"};
        // xiaoli reaches 同组的 through 录入组='销售部', because its group is shared. 共享给销售的 is missed,
        // because ' 销售' does not contain 销售部.
        QTest::newRow("shared in the group") << "xiaoli" << QStringList{"同组的", "所有人的"};
        // kan is unrestricted but has level 0, so the only row missing is 密级高的, which has 密级 5.
        QTest::newRow("level 0, not restricted") << "kan" << QStringList{"自己的", "同组的", "所有人的", "他人的", "共享给销售的"};
    }

    void restrictedUsersSeeTheirRows()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, found);
        // Collects notices and messages instead of showing them, so a refusal can be asserted.
        core::ScopedPrompts prompts;
        Client c(server_, user);
        const auto conditions = rows({{2, row(3, 4, "上海", 1)}, {5, row(2, 2, "张", 1)}});
        QVERIFY(c.search.run({"名录"}, fields, conditions));
        QCOMPARE(c.status, QString("查询结束！"));
        QCOMPARE(c.found(), found);
        QVERIFY(c.state.workingCopyMode);
        QVERIFY(!c.state.multiTableResult);
        // Only the first four lines are checked, because the rights lines after them differ for
        // each user.
        QCOMPARE(c.browser.currentQueryText.mid(0, 4),
                 (QStringList{"select  * from 名录", "where (省市 = '上海'", "or 联系人 like '张%'", ")"}));
        QVERIFY((*prompts).notices.isEmpty());
        // A successful search writes exactly one access record that names the searched table.
        QCOMPARE(testing::rowsOf(*admin_, "select count(*) from 访问记录 where 访问内容 = '综合查询数据:名录' and 访问人 = '" + user + "'"),
                 QStringList{"1"});

        const QString before = c.found().join(',');
        // Right bracket before left. The refusal must leave the previous result in the temporary
        // table untouched.
        c.search.run({"名录"}, fields, rows({{2, row(3, 4, "上海", 1, -1, 0)}, {5, row(2, 2, "张", 1, 7)}}));
        QCOMPARE((*prompts).notices, QStringList{"括号设置不对称！"});
        QCOMPARE(c.found().join(','), before);
        // No row has a value, so there is nothing to search.
        c.search.run({"名录"}, fields, rows({}));
        QCOMPARE((*prompts).notices.last(), QString("查询条件未设置正确！"));
        c.search.run({}, fields, conditions);
        QCOMPARE((*prompts).notices.last(), QString("无表文件可查询!"));
    }

    // The window: a row per field, the conditions kept over a refusal and restored on opening again,
    // the table lists' double-clicks.
    void window()
    {
        core::ScopedPrompts prompts;
        Client c(server_, "kan");
        const QStringList tableFields = c.dm.khzl.fieldNames();
        auto open = [&] {
            return std::make_unique<search::TsearchAll>(c.search, tableFields, c.browser.tables(), QString("名录"), c.folder);
        };
        auto w = open();
        // The window opens at a fixed size, with one row per field up to 60.
        QCOMPARE(w->size(), QSize(915, 730));
        QCOMPARE(w->rows.size(), std::min(60, int(tableFields.size())));
        QCOMPARE(w->rows[3].field->currentText(), tableFields[3]);
        QCOMPARE(w->rows[3].leftBracket->currentIndex(), -1);
        w->show(); // each row is a line of its own, its boxes left to right
        const search::TsearchAll::Row &line = w->rows[3];
        // Each row's boxes share the left bracket's y position, and their x positions increase
        // from left to right.
        for (QWidget *box : {line.field, line.op, line.rightBracket, line.relation})
            QCOMPARE(box->y(), line.leftBracket->y());
        QVERIFY(line.leftBracket->x() < line.field->x() && line.field->x() < line.op->x() &&
                line.op->x() < line.rightBracket->x() && line.rightBracket->x() < line.relation->x());
        // Row 4 starts below the bottom of row 3, so the rows do not overlap.
        QVERIFY(w->rows[4].field->y() >= line.field->y() + line.field->height());
        const int province = int(tableFields.indexOf("省市"));
        w->rows[1].field->setCurrentIndex(province);
        w->rows[1].op->setCurrentIndex(4);
        w->rows[1].value->setText("上海");
        // A ")" with no "(" makes the click a refusal. The row's value must still be there
        // afterwards.
        w->rows[1].rightBracket->setCurrentIndex(0);
        w->SearchButton->click();
        QCOMPARE((*prompts).notices, QStringList{"括号设置不对称！"});
        QCOMPARE(w->rows[1].value->text(), QString("上海"));
        w->rows[1].rightBracket->setCurrentIndex(-1);
        w->SearchButton->click();
        // With 省市 = 上海 only, kan gets every 上海 row except 密级高的. 所有人的 is in 北京.
        QCOMPARE(c.found(), (QStringList{"自己的", "同组的", "他人的"}));
        QCOMPARE(w->windowTitle(), c.state.programTitle + "[当前用户：kan] [数据查询状态] ");

        // A new window reads the conditions saved by the earlier search, so row 1 comes back
        // filled in.
        w = open();
        QCOMPARE(w->rows[1].value->text(), QString("上海"));
        QCOMPARE(w->rows[1].field->currentIndex(), province);
        // Clear empties the values but keeps each row's chosen field.
        w->ClearButton->click();
        QVERIFY(w->rows[1].value->text().isEmpty());
        QCOMPARE(w->rows[1].field->currentIndex(), province);

        emit w->ListBox1->itemDoubleClicked(w->ListBox1->item(0)); // the only table stays
        QCOMPARE(w->searchTables(), QStringList{"名录"});
        const auto *other = w->ListBox2->findItems("客户基本数据", Qt::MatchExactly).value(0);
        QVERIFY(other);
        emit w->ListBox2->itemDoubleClicked(const_cast<QListWidgetItem *>(other));
        // The second double-click must not add the table a second time.
        emit w->ListBox2->itemDoubleClicked(const_cast<QListWidgetItem *>(other));
        QCOMPARE(w->searchTables(), (QStringList{"名录", "客户基本数据"}));
        // Once there are two tables, the first one can be removed.
        emit w->ListBox1->itemDoubleClicked(w->ListBox1->item(0));
        QCOMPARE(w->searchTables(), QStringList{"客户基本数据"});
    }

    // A field of the table's selection list offers its dictionary values, 数据分类1 the first
    // classification level, any other field a plain box; a value picked or typed is the row's value.
    void valueLists()
    {
        // 北''京 stores a quote in the value. 零售 has a null second level but still counts as a first
        // level.
        run("insert into 数据字典 (字段名称, 字典内容) values ('省市', '上海'), ('省市', '北''京'), ('联系人', '张三')\r\n"
            "insert into 数据分类 (数据分类1, 数据分类2) values ('批发', '食品'), ('批发', '日用'), ('零售', null)");
        core::ScopedPrompts prompts;
        Client c(server_, "kan");
        // Only 省市 is on 名录's selection list. 联系人 has dictionary entries, but because it is not on
        // the list it still gets a plain box.
        core::writeListFile(data::customerListFiles(c.folder, "名录").select, {"省市"});
        const QStringList tableFields = c.dm.khzl.fieldNames();
        search::TsearchAll w(c.search, tableFields, c.browser.tables(), QString("名录"), c.folder);
        auto items = [&](const QString &field) {
            const search::TsearchAll::Row &row = w.rows[tableFields.indexOf(field)];
            QStringList list;
            for (int i = 0; row.valueList && i < row.valueList->count(); ++i)
                list << row.valueList->itemText(i);
            return list;
        };
        QCOMPARE(items("省市"), (QStringList{"上海", "北'京"}));
        // The order of the classification values is not checked, so the list is sorted before
        // comparing.
        QStringList classes = items("数据分类1");
        classes.sort();
        QCOMPARE(classes, (QStringList{"批发", "零售"}));
        QVERIFY(!w.rows[tableFields.indexOf("联系人")].valueList);
        const search::TsearchAll::Row &province = w.rows[tableFields.indexOf("省市")];
        QVERIFY(province.value->text().isEmpty());
        province.valueList->setCurrentIndex(1);
        QCOMPARE(w.conditions()[tableFields.indexOf("省市")].value, QString("北'京"));
        // Text typed into the box replaces the value picked from the list.
        province.value->setText("广州");
        QCOMPARE(w.conditions()[tableFields.indexOf("省市")].value, QString("广州"));
        // Removes the dictionary and classification rows again so that later tests start without
        // them.
        run("delete from 数据字典\r\ndelete from 数据分类");
    }

    // Two tables: a row in both appears once, and the result cannot be saved back.
    void twoTables()
    {
        // The copy repeats all six rows of 名录 with their IDs. Under the union the repeated 上海 rows
        // come back once each.
        run("select * into 名录副本 from 名录");
        run("insert into 名录副本 (公司名称, 省市, 密级) values ('副本才有', '上海', 0)");
        core::ScopedPrompts prompts;
        Client c(server_, "admin");
        // admin sees every 上海 row of both tables. 副本才有 comes last because it received the next ID
        // in the copy.
        QVERIFY(c.search.run({"名录", "名录副本"}, fields, rows({{1, row(3, 4, "上海")}})));
        QCOMPARE(c.found(), (QStringList{"自己的", "同组的", "他人的", "密级高的", "副本才有"}));
        QVERIFY(c.state.multiTableResult);
        // The save is refused because the result came from more than one table.
        QVERIFY(!c.copy.BitBtn2Click());
        QCOMPARE((*prompts).notices, QStringList{"查询多表时，不能保存修改数据到正式数据库中！"});
        run("drop table 名录副本");
    }

    // Tables whose columns differ cannot be joined: the error shows in the status bar, nothing is
    // logged, and the grid is left empty.
    void rejectedSearchLeavesTheGridEmpty()
    {
        // 别样 has different columns from 名录, so the union of the two cannot run on the server.
        run("create table 别样 (ID int identity, 名称 varchar(20) null)");
        core::ScopedPrompts prompts;
        Client c(server_, "admin");
        // Counts the access records before the search, to show that the failed search adds none.
        const QString logged = testing::rowsOf(*admin_, "select count(*) from 访问记录").first();
        QVERIFY(!c.search.run({"名录", "别样"}, fields, rows({{1, row(3, 4, "上海")}})));
        QCOMPARE(c.status, QString("查询发现错误！"));
        QVERIFY((*prompts).notices.isEmpty());
        QCOMPARE(testing::rowsOf(*admin_, "select count(*) from 访问记录").first(), logged);
        // After the failure no data set stays open, the grid has no pages and the working-copy
        // mode is off.
        QVERIFY(!c.dm.khzl.isActive());
        QCOMPARE(c.browser.pageCount(), 0);
        QVERIFY(!c.state.workingCopyMode);
        run("drop table 别样");
    }
};

QTEST_MAIN(TestCombinedSearch)
#include "tst_combined_search.moc"
