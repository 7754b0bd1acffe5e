// The bulk commands on a directory table and the multi-row delete, against a real server with
// scripted prompts.

#include "core/prompt_service.h"
#include "maintenance/maintenance_commands.h"
#include "maintenance/thebinw.h"
#include "maintenance_client.h"

#include <QComboBox>
#include <QTest>

using namespace maintenance;
using testing::MaintenanceClient;

// Each test logs in with a new MaintenanceClient, rebuilds its table through makeTable, runs one
// bulk command and then checks two things: the statement text left in dm.runsql and the rows on
// the server. ScopedPrompts records every notice and question and supplies the scripted answers.
// The header's markStatements/sentNothing pair shows when a command stopped before sending
// anything.
class TestBulkCommands : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    // All tests log in to this one account set, so makeTable drops and rebuilds tables such as 修改表
    // rather than relying on a fresh database.
    const QString set_ = QStringLiteral("批量");

    // A table made from the template with the given rows; `values` are the value lists of `columns`.
    static void makeTable(MaintenanceClient &c, const QString &table, const QString &columns, const QStringList &values)
    {
        // The template's columns are copied with no rows (top 0), and one insert per value list
        // joins the same batch. For example, columns "省市, 县市" with "'上海', '浦东'" adds "insert into
        // 修改表 (省市, 县市) values ('上海', '浦东')". The expected results below assume the rows get IDs 1,
        // 2, … in the order of `values`.
        data::SqlText sql{"select top 0 *  into " + table + " from  默认表结构"};
        for (const QString &v : values)
            sql.add("insert into " + table + " (" + columns + ") values (" + v + ")");
        // A table left by an earlier test or run is dropped first. The ServerError raised when no
        // such table exists yet is ignored, so the first run works too.
        try {
            c.run("drop table " + table);
        } catch (const wire::ServerError &) {
        }
        c.run(sql.text());
    }

private Q_SLOTS:
    // Every test talks to the fixture's server, so a fixture that failed to start stops the run
    // here.
    void initTestCase() { QVERIFY(server_.isRunning()); }

    // queryText is the grid's current query and buffer holds the lines of the update expected in
    // dm.runsql. provinces is the 省市 column afterwards, in ID order, joined with ';'.
    void changeColumn_data()
    {
        QTest::addColumn<QStringList>("queryText");
        QTest::addColumn<QString>("oldValue");
        QTest::addColumn<QString>("newValue");
        QTest::addColumn<bool>("ignoreOld");
        QTest::addColumn<bool>("useQuery");
        QTest::addColumn<QStringList>("buffer");
        QTest::addColumn<QString>("provinces");

        // The where line of the search is carried into the update. "and 省市='上海'" is added to it.
        // With the four rows of changeColumn, only row 1 is both 浦东 and 上海, because row 4 is 浦东
        // but O'k.
        const QStringList search{"select * from  修改表", "where 县市 = '浦东'"};
        const QStringList all{"select * from 修改表"};
        QTest::newRow("search") << search << "上海" << "沪" << false << true
                                << QStringList{"update 修改表 set 省市 ='沪'", "where 县市 = '浦东'", "and 省市='上海'"}
                                << "沪;上海;北京;O'k";
        // With no where in the query, the old value alone is the condition, so both 上海 rows (IDs 1
        // and 2) become 沪.
        QTest::newRow("no search") << all << "上海" << "沪" << false << true
                                   << QStringList{"update 修改表 set 省市 ='沪'", "where 省市='上海'"}
                                   << "沪;沪;北京;O'k";
        // The order by line is left out of the update, so the result matches "search".
        QTest::newRow("order by left out") << (search + QStringList{"order by ID"}) << "上海" << "沪" << false << true
                                           << QStringList{"update 修改表 set 省市 ='沪'", "where 县市 = '浦东'",
                                                          "and 省市='上海'"}
                                           << "沪;上海;北京;O'k";
        // When the old value is ignored and there is no search, the update has no where at all and
        // all four rows change.
        QTest::newRow("ignore the old value") << all << "" << "沪" << true << true
                                              << QStringList{"update 修改表 set 省市 ='沪'"} << "沪;沪;沪;沪";
        QTest::newRow("query not used") << search << "上海" << "沪" << false << false
                                        << QStringList{"update 修改表 set 省市 ='沪'", "where 省市='上海'"}
                                        << "沪;沪;北京;O'k";
        // Single quotes are doubled in both the set and the where, so O'k becomes 'O''k' and It's
        // becomes 'It''s'. Only row 4 matches.
        QTest::newRow("quotes in both values") << search << "O'k" << "It's" << false << false
                                               << QStringList{"update 修改表 set 省市 ='It''s'", "where 省市='O''k'"}
                                               << "上海;上海;北京;It's";
    }

    void changeColumn()
    {
        QFETCH(QStringList, queryText);
        QFETCH(QString, oldValue);
        QFETCH(QString, newValue);
        QFETCH(bool, ignoreOld);
        QFETCH(bool, useQuery);
        QFETCH(QStringList, buffer);
        QFETCH(QString, provinces);
        MaintenanceClient c(server_, set_);
        makeTable(c, "修改表", "省市, 县市",
                  {"'上海', '浦东'", "'上海', '徐汇'", "'北京', '朝阳'", "'O''k', '浦东'"});
        c.open("修改表");
        c.browser.currentQueryText = queryText;
        core::ScopedPrompts prompts;

        // The arguments in order are: column, old value, new value, ignore the old value, use the
        // grid's query.
        c.bulk.changeColumn({"省市", oldValue, newValue, ignoreOld, useQuery});

        // Building the expected text through SqlText gives the same "\r\n" line endings the
        // command writes.
        data::SqlText expected;
        expected.lines() = buffer;
        QCOMPARE(c.dm.runsql.commandText(), expected.text());
        QCOMPARE(c.rows("select 省市 from 修改表 order by ID").join(u';'), provinces);
        // Only a command that used the grid's query shows 修改成功！. The other rows expect no notice
        // at all.
        QCOMPARE(prompts->notices, useQuery ? QStringList{"修改成功！"} : QStringList());
        // rows() joins a row's columns with '|'. The last access record therefore reads as
        // description, then '|', then the full statement.
        QCOMPARE(c.rows("select 访问内容, sql语句 from 访问记录 where ID = (select max(ID) from 访问记录)"),
                 QStringList{"修改一列字段内容:原内容 " + oldValue + " 新内容 " + newValue + "|" + expected.text()});
        // The grid shows the new values.
        QVERIFY(c.dm.khzl.isActive());
        c.dm.khzl.first();
        // The grid was reopened after the update, so its first row already shows the new value of
        // row 1.
        QCOMPARE(c.dm.khzl.text("省市"), provinces.section(u';', 0, 0));
    }

    // A non-numeric value for the integer column 密级 and a column that does not exist are each
    // refused with 修改失败！ before any statement. A valid value afterwards still works, so the
    // refusals leave the client usable.
    void changeColumnRefused()
    {
        MaintenanceClient c(server_, set_);
        makeTable(c, "修改表", "省市, 密级", {"'上海', 1"});
        c.open("修改表");
        core::ScopedPrompts prompts;
        c.markStatements();
        c.bulk.changeColumn({"密级", "1", "一", false, false});
        c.bulk.changeColumn({"无此列", "1", "2", false, false});
        QCOMPARE(prompts->notices, QStringList(2, "修改失败！"));
        QVERIFY(c.sentNothing());
        c.bulk.changeColumn({"密级", "1", "2", false, false});
        QCOMPARE(c.rows("select 密级 from 修改表"), QStringList{"2"});
    }

    // An edit pending in the grid is saved before a command closes the grid; when it cannot be,
    // the command stops.
    void pendingEditSavedFirst()
    {
        MaintenanceClient c(server_, set_);
        makeTable(c, "修改表", "省市, 联系人", {"'上海', '张'", "'北京', '李'"});
        c.open("修改表");
        core::ScopedPrompts prompts;
        c.dm.khzl.first();
        c.dm.khzl.setValue("联系人", "王");
        c.bulk.changeColumn({"省市", "北京", "京", false, false});
        QCOMPARE(c.rows("select 联系人, 省市 from 修改表 order by ID"), (QStringList{"王|上海", "李|京"}));

        c.dm.khzl.first();
        c.dm.khzl.setValue("联系人", "赵");
        // Row 1 is deleted on the server behind the grid, so saving the pending edit to it fails.
        // The command then stops with 保存数据失败！ and sends no update, and the one row left still
        // reads 京.
        c.run("delete from 修改表 where ID = 1");
        c.markStatements();
        c.bulk.changeColumn({"省市", "京", "北京", false, false});
        QCOMPARE(prompts->notices, QStringList{"保存数据失败！"});
        QVERIFY(c.sentNothing());
        QCOMPARE(c.rows("select 省市 from 修改表"), QStringList{"京"});
    }

    // groups is the group by list expected in the delete, and remaining lists the IDs that stay,
    // joined with ';'.
    void deleteDuplicates_data()
    {
        QTest::addColumn<QString>("field1");
        QTest::addColumn<QString>("field2");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("remaining");
        // The names by ID are 1甲 2乙 3丙 4丁 5戊 6己 7丙 8庚 9辛, and 10 and 11 are NULL. Grouping by name
        // keeps max(ID) per group, so 7 replaces 3 and 11 replaces 10.
        QTest::newRow("one field") << "公司名称" << "" << "公司名称" << "1;2;4;5;6;7;8;9;11";
        // Row 7 has contact 'b' and row 3 has 'a', so 丙 splits into two groups and 3 stays. The
        // two NULL rows both have 'a', so 10 still goes.
        QTest::newRow("two fields") << "公司名称" << "联系人" << "公司名称,联系人" << "1;2;3;4;5;6;7;8;9;11";
    }

    // Rows 3 and 7 share a name, 9 has another; the two rows without a name form a group too.
    void deleteDuplicates()
    {
        QFETCH(QString, field1);
        QFETCH(QString, field2);
        QFETCH(QString, groups);
        QFETCH(QString, remaining);
        MaintenanceClient c(server_, set_);
        QStringList rows;
        // rows.size() is 6 only while the seventh name is appended, so ID 7 alone gets contact
        // 'b'.
        for (const char *name : {"'甲'", "'乙'", "'丙'", "'丁'", "'戊'", "'己'", "'丙'", "'庚'", "'辛'", "NULL", "NULL"})
            rows << QString::fromUtf8(name) + (rows.size() == 6 ? ", 'b'" : ", 'a'");
        makeTable(c, "重复表", "公司名称, 联系人", rows);
        c.open("重复表");
        core::ScopedPrompts prompts;
        // The one scripted yes answers the confirmation asked before the delete.
        prompts->answers = {true};
        c.bulk.deleteDuplicates("重复表", field1, field2);
        QCOMPARE(prompts->questions, QStringList{"请注意重复条件，删除数据不能恢复，继续吗?"});
        // The delete keeps the max(ID) of each group and removes every other row.
        QCOMPARE(c.dm.runsql.commandText(),
                 data::SqlText({"delete 重复表", "where ID not in", "(select max(ID)  from 重复表 group by " + groups + ")"})
                     .text());
        QCOMPARE(c.rows("select ID from 重复表 order by ID").join(u';'), remaining);
        QCOMPARE(c.lastAccessRecord(), "删除重复记录: 重复表 " + field1 + " " + field2 + " 成功！");
        QVERIFY(c.dm.khzl.isActive());
        // The grid is reopened after the delete. Counting ';' plus one gives the number of IDs in
        // remaining.
        QCOMPARE(c.dm.khzl.recordCount(), remaining.count(u';') + 1);

        c.markStatements();
        // An empty first field is refused with a notice before any statement is sent.
        c.bulk.deleteDuplicates("重复表", "", field2);
        QCOMPARE(prompts->notices, QStringList{"未设定重复删除条件！"});
        QVERIFY(c.sentNothing());
    }

    // appendTable takes the destination first and the source second, as the three refusal notices
    // show.
    void appendTable()
    {
        MaintenanceClient c(server_, set_);
        makeTable(c, "源表", "公司名称, 联系人, 省市", {"'甲', '张', '上海'", "'乙', '李', '北京'", "'丙', '王', '天津'"});
        makeTable(c, "目的表", "公司名称", {"'旧一'", "'旧二'"});
        c.run("create table 小表 (ID int identity(1,1) primary key, 公司名称 varchar(100) null, 联系人 varchar(30) null)\r\n"
              "insert into 小表 (公司名称) values ('旧')");
        core::ScopedPrompts prompts;

        c.markStatements();
        QVERIFY(!c.bulk.appendTable("目的表", "目的表"));
        QVERIFY(!c.bulk.appendTable("", "源表"));
        QVERIFY(!c.bulk.appendTable("目的表", ""));
        QCOMPARE(prompts->notices, (QStringList{"源表文件名称目的表名称不能相同！", "请先选择目的表文件名称！",
                                                "请先选择源表文件名称！"}));
        QVERIFY(c.sentNothing());

        // The insert's column list is the destination's columns without ID. The server therefore
        // numbers the new rows 2 to 4 after the existing row 1.
        QVERIFY(c.bulk.appendTable("小表", "源表"));
        QCOMPARE(c.dm.runsql.commandText(), "insert into 小表 (公司名称,联系人) select 公司名称,联系人 from 源表\r\n");
        QCOMPARE(c.rows("select ID, 公司名称, 联系人 from 小表 order by ID"),
                 (QStringList{"1|旧|NULL", "2|甲|张", "3|乙|李", "4|丙|王"}));
        QCOMPARE(c.lastAccessRecord(), "合并数据表文件: 源表 到 小表 成功！");

        // The source lacks columns of the destination.
        prompts->notices.clear();
        // 目的表 has template columns that 小表 lacks, so the server refuses the insert. A failure
        // notice and a failure access record follow, and the destination keeps its two rows.
        QVERIFY(!c.bulk.appendTable("目的表", "小表"));
        QCOMPARE(prompts->notices, QStringList{"合并表失败！"});
        QCOMPARE(c.lastAccessRecord(), "合并数据表文件: 小表 到 目的表 失败！");
        QCOMPARE(c.rows("select 公司名称 from 目的表 order by ID"), (QStringList{"旧一", "旧二"}));
    }

    // askName is replaced so newTable takes the given name without asking. The new table becomes
    // the dialog's destination, and a second newTable with the same name is refused as a
    // duplicate.
    void appendDialogCreatesDestination()
    {
        MaintenanceClient c(server_, set_);
        core::ScopedPrompts prompts;
        Thebinw window(c.dm, c.bulk);
        window.askName = [] { return QStringLiteral("合并新表"); };
        window.show();
        // In a QComboBox, -1 means nothing is selected yet.
        QCOMPARE(window.destination->currentIndex(), -1);
        window.newTable();
        QCOMPARE(window.destination->currentText(), "合并新表");
        // startsWith is used because more index lines follow the two shown.
        QVERIFY(c.dm.runsql.commandText().startsWith("select top 0 *  into 合并新表 from 默认表结构\r\n"
                                                     "create index 行业名称索引 on 合并新表(行业名称)\r\n"));
        QCOMPARE(c.lastAccessRecord(), "创建新数据表文件: 合并新表 成功！");
        window.askName = [] { return QStringLiteral("合并新表"); };
        window.newTable();
        QCOMPARE(prompts->notices, QStringList{"表名称重复！"});
    }

    // A buffer of "-" means nothing was sent: markStatements left "-" and no command replaced it.
    void emptyTable_data()
    {
        QTest::addColumn<QStringList>("queryText");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<QString>("remaining");
        // The order by line turns into an empty line of the delete, so the buffer ends in two line
        // breaks. Only the 北京 row is left.
        QTest::newRow("search") << QStringList{"select * from  清空表", "where 省市 = '上海'", "order by ID"} << true
                                << QList<bool>{true} << "DELETE   FROM 清空表\r\nwhere 省市 = '上海'\r\n\r\n"
                                << "北京";
        QTest::newRow("whole table") << QStringList{"select * from 清空表"} << true << QList<bool>{true}
                                     << "DELETE   FROM 清空表\r\n" << "";
        // Answering no leaves the statement unsent and all three rows in place.
        QTest::newRow("answered no") << QStringList{"select * from 清空表"} << true << QList<bool>{false} << "-"
                                     << "上海;上海;北京";
        // With no table selected, no question is asked (the answers list is empty) and nothing is
        // sent.
        QTest::newRow("no table selected") << QStringList{"select * from 清空表"} << false << QList<bool>{} << "-"
                                           << "上海;上海;北京";
    }

    void emptyTable()
    {
        QFETCH(QStringList, queryText);
        QFETCH(bool, selected);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, buffer);
        QFETCH(QString, remaining);
        MaintenanceClient c(server_, set_);
        makeTable(c, "清空表", "省市", {"'上海'", "'上海'", "'北京'"});
        c.open("清空表");
        c.browser.currentQueryText = queryText;
        core::ScopedPrompts prompts;
        prompts->answers = answers;
        c.markStatements();
        c.bulk.emptyTable(selected);
        // One question is asked when a table is selected, and none otherwise.
        QCOMPARE(prompts->questions.size(), answers.size());
        QCOMPARE(c.dm.runsql.commandText(), buffer);
        QCOMPARE(c.rows("select 省市 from 清空表 order by ID").join(u';'), remaining);
        // After a delete, the command writes an access record, resets the query to the whole table
        // and reopens the grid with what is left.
        if (buffer != u"-") {
            QCOMPARE(c.lastAccessRecord(), "清空数据:清空表");
            QCOMPARE(c.browser.currentQueryText, QStringList{"select * from 清空表"});
            QCOMPARE(c.dm.khzl.recordCount(), remaining.isEmpty() ? 0 : remaining.count(u';') + 1);
        }
    }

    // The account has only 录入数据 and 删除数据. Each run* entry point returns without a notice or
    // question and sends no statement. The admin's block ends before the new account logs in.
    void gatesSendNothing()
    {
        {
            MaintenanceClient admin(server_, set_);
            testing::addAccount(admin, "赵六", {"录入数据", "删除数据"});
        }
        MaintenanceClient c(server_, set_, "赵六");
        c.open("客户基本数据");
        core::ScopedPrompts prompts;
        c.markStatements();
        runChangeColumn(c.dm, c.bulk, {"省市"}, nullptr);
        runDeleteDuplicates(c.dm, c.bulk, nullptr);
        runAppendTables(c.dm, c.bulk, nullptr);
        runEmptyTable(c.dm, c.bulk, true);
        QVERIFY(prompts->notices.isEmpty());
        QVERIFY(prompts->questions.isEmpty());
        QVERIFY(c.sentNothing());
    }

    // Deleting the selected rows keeps the delete rule for each row.
    void multiRowDelete_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("remaining");
        QTest::newRow("own rows only") << QStringList{"删除数据"} << "" << "删除当前选中的2条记录?" << "2;4";
        QTest::newRow("others' rows too") << QStringList{"删除数据", "删除他人数据"} << "" << "删除当前选中的4条记录?"
                                          << "";
        QTest::newRow("no right to delete") << QStringList{"删除他人数据"} << "无权删除数据！" << "" << "1;2;3;4";
    }

    void multiRowDelete()
    {
        QFETCH(QStringList, rights);
        QFETCH(QString, notice);
        QFETCH(QString, question);
        QFETCH(QString, remaining);
        // addAccount inserts a new group and account each time, so the static counter gives each
        // data row its own user name (删除者1, 删除者2, …).
        static int n = 0;
        const QString user = QStringLiteral("删除者%1").arg(++n);
        {
            MaintenanceClient admin(server_, set_);
            testing::addAccount(admin, user, rights);
            makeTable(admin, "删除表", "公司名称, 联系人, 录入",
                      {"'甲', '张', '" + user + "'", "'乙', '李', 'admin'", "'丙', '王', '" + user + "'",
                       "'丁', '赵', 'admin'"});
        }
        MaintenanceClient c(server_, set_, user);
        c.open("删除表");
        const int records = c.accessRecords();
        core::ScopedPrompts prompts;
        prompts->answers = {true};
        // A bookmark is taken for every row of the grid, so all four rows are selected.
        QList<data::ClientDataSet::Bookmark> marks;
        for (int row = 0; row < c.dm.khzl.recordCount(); ++row)
            marks << c.dm.khzl.bookmarkAt(row);
        c.copy.deleteRows(marks);
        QCOMPARE(prompts->notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(prompts->questions, question.isEmpty() ? QStringList() : QStringList{question});
        // Four rows minus those remaining: "2;4" gives 2 deleted, and "" gives 4.
        const int deleted = 4 - (remaining.isEmpty() ? 0 : int(remaining.count(u';')) + 1);
        QCOMPARE(c.accessRecords(), records + deleted);
        // The working copy is saved before the table's rows are read back from the server.
        QVERIFY(c.copy.Save_Data_Windows_1());
        QCOMPARE(c.rows("select ID from 删除表 order by ID").join(u';'), remaining);
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order, including each
// data row.
QTEST_MAIN(TestBulkCommands)
#include "tst_bulk_commands.moc"
