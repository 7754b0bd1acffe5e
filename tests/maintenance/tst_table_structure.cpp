// Creating and dropping directory tables and changing their columns, through the dialog's
// controller against a real server, with scripted prompts.

#include "core/prompt_service.h"
#include "maintenance/tcreatenew.h"
#include "maintenance_client.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace maintenance;
using testing::MaintenanceClient;

// Most tests take a new account set from freshAccountSet, so the tables they create never clash.
// Data-driven tests keep one set in a static across their rows.
class TestTableStructure : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

    // The static counter gives 结构1, 结构2, … within one process.
    static QString freshAccountSet()
    {
        static int n = 0;
        return QStringLiteral("结构%1").arg(++n);
    }

    // Returns null when no column has the name, which the tests use to check that a column is
    // gone.
    static const wire::Column *column(const TableStructure &s, const QString &name)
    {
        for (const wire::Column &c : s.columns)
            if (c.name == name)
                return &c;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server_.isRunning()); }

    // The template is cut to three columns, so the new table gets only three indexes. The access
    // record logs only the select into line, not the index lines.
    void createFromCutTemplate()
    {
        const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        c.run("drop table 默认表结构\r\n"
              "create table 默认表结构 (ID int identity(1,1) primary key, 地区 varchar(30) null, 行业名称 varchar(60) null)");
        core::ScopedPrompts prompts;
        TableStructure s(c.dm);
        s.loadTables();
        const int records = c.accessRecords();

        QCOMPARE(s.createTable([] { return QStringLiteral("新表"); }), QStringLiteral("新表"));

        QCOMPARE(c.dm.runsql.commandText(),
                 data::SqlText({"select top 0 *  into 新表 from  默认表结构", "create index 行业名称索引 on 新表(行业名称)",
                                "create index 地区索引 on 新表(地区)", "create index ID索引 on 新表(ID)"})
                     .text());
        QCOMPARE(server_.indexesOf(set, "新表").size(), 3);
        QCOMPARE(c.accessRecords(), records + 1);
        QCOMPARE(c.rows("select 访问内容, sql语句 from 访问记录 where ID = (select max(ID) from 访问记录)"),
                 QStringList{"创建新数据表文件: 新表 成功！|select top 0 *  into 新表 from  默认表结构\r\n"});
        QVERIFY(s.tables.contains("新表"));
        QVERIFY(prompts->notices.isEmpty());
    }

    void fullTemplateGetsSixteenIndexes()
    {
        const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        TableStructure s(c.dm);
        QCOMPARE(s.createTable([] { return QStringLiteral("华东"); }), QStringLiteral("华东"));
        QCOMPARE(server_.indexesOf(set, "华东").size(), 16);
    }

    // The same rule for table and column names; a refused name never reaches the server.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("blank") << "a b" << false;
        QTest::newRow("statement") << "x;drop table 客户基本数据" << false;
        QTest::newRow("brackets") << "[x]" << false;
        QTest::newRow("temporary") << "#x" << false;
        QTest::newRow("quote") << "O'k" << false;
        QTest::newRow("leading digit") << "2号" << false;
        QTest::newRow("keyword") << "order" << false;
        QTest::newRow("keyword in capitals") << "SELECT" << false;
        // The limit counts characters: 100 of 名 pass and 101 are refused.
        QTest::newRow("101 characters") << QString(101, u'名') << false;
        QTest::newRow("100 characters") << QString(100, u'名') << true;
        QTest::newRow("letters digits underscore") << "华东_2024" << true;
        QTest::newRow("CJK") << "客户二" << true;
        QTest::newRow("leading underscore") << "_x1" << true;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // 100 of 名 take 300 UTF-8 bytes, over the 63 allowed on PostgreSQL, so that accepted row
        // is skipped there.
        if (accepted && name.toUtf8().size() > 63 && server_.onPostgres())
            QSKIP("PostgreSQL keeps names of up to 63 bytes and refuses longer ones with its own message");
        // One set serves all rows, and each accepted name is different, so rows do not collide.
        static const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        core::ScopedPrompts prompts;
        TableStructure s(c.dm);
        s.loadTables();
        s.selectTable("客户基本数据");
        c.markStatements();

        QCOMPARE(s.createTable([&] { return name; }), accepted ? name : QString());
        // Selecting 客户基本数据 again makes the column go there, whatever createTable left selected.
        s.selectTable("客户基本数据");
        s.nameText = name;
        s.addColumn();

        if (accepted) {
            QVERIFY(prompts->notices.isEmpty());
            QVERIFY(s.tables.contains(name));
            QVERIFY(column(s, name));
        } else {
            QCOMPARE(prompts->notices, QStringList(2, InvalidNameMessage));
            QVERIFY(c.sentNothing());
        }
    }

    // A name equal to an existing table, to one differing only in letter case, to a system table
    // or to the template is refused.
    void duplicateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("directory table") << "客户基本数据";
        QTest::newRow("other letter case") << "ABC";
        QTest::newRow("system table") << "访问记录";
        QTest::newRow("template") << "默认表结构";
    }

    void duplicateNames()
    {
        QFETCH(QString, name);
        static const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        static bool made = false;
        // std::exchange returns the old value, so abc is created only on the first row; later rows
        // reuse the same static set.
        if (!std::exchange(made, true))
            c.run("select top 0 *  into abc from  默认表结构");
        core::ScopedPrompts prompts;
        c.markStatements();
        QCOMPARE(createTable(c.dm, [&] { return name; }, selectIntoLine), QString());
        QCOMPARE(prompts->notices, QStringList{"表名称重复！"});
        QVERIFY(c.sentNothing());
    }

    // The dialog refuses to drop the only table. Answering no sends nothing. A table dropped
    // behind the dialog gives a failure notice, no access record and a list reloaded without it. A
    // confirmed drop is logged.
    void dropTable()
    {
        const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        core::ScopedPrompts prompts;
        TableStructure s(c.dm);
        s.loadTables();
        c.markStatements();
        s.dropTable();
        QCOMPARE(prompts->notices, QStringList{"最少保留一个表文件！"});

        c.run("select top 0 *  into 新表 from  默认表结构\r\nselect top 0 *  into 旧表 from  默认表结构");
        c.open("新表");
        s.loadTables();
        s.selectTable("新表");
        prompts->answers = {false};
        s.dropTable();
        QVERIFY(c.sentNothing());

        // Dropped by another user while the dialog shows it.
        s.selectTable("旧表");
        c.run("drop table 旧表");
        prompts->answers = {true};
        const int records = c.accessRecords();
        s.dropTable();
        QCOMPARE(prompts->notices.last(), "删除表文件失败！");
        QCOMPARE(c.accessRecords(), records);
        QCOMPARE(s.tables, (QStringList{"客户基本数据", "新表"}));

        s.selectTable("新表");
        prompts->answers = {true};
        s.dropTable();
        QCOMPARE(prompts->questions.last(), "删除表数据不能恢复，继续吗?");
        QCOMPARE(c.lastAccessRecord(), "删除数据表文件: 新表 成功！");
        QCOMPARE(s.tables, QStringList{"客户基本数据"});

        // Closing the dialog: the current table is gone, so the first one opens.
        c.browser.refreshTables();
        QCOMPARE(c.dm.currentTable, "客户基本数据");
        QVERIFY(c.dm.khzl.isActive());
        QVERIFY(c.dm.khzl.commandText().contains("客户基本数据"));
    }

    // kind is stored as int so it can index columnKindNames(). length is the text the dialog shows
    // for the column's size, which is "0" for types without one.
    void selectColumn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("buttons");
        QTest::newRow("protected text") << "地区" << int(ColumnKind::Text) << "30" << false;
        QTest::newRow("free text") << "公司名称" << int(ColumnKind::Text) << "100" << true;
        QTest::newRow("integer") << "密级" << int(ColumnKind::Integer) << "0" << false;
        QTest::newRow("long text") << "备注" << int(ColumnKind::Unknown) << "0" << true;
        QTest::newRow("number") << "金额" << int(ColumnKind::Number) << "0" << true;
    }

    void selectColumn()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, length);
        QFETCH(bool, buttons);
        static const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        static bool made = false;
        // The static flag creates 金额表 with its extra float column only on the first row.
        if (!std::exchange(made, true))
            c.run("select top 0 *  into 金额表 from  默认表结构\r\nalter Table 金额表 add 金额 float");
        TcreateNew window(c.dm);
        window.show();
        const auto tables = window.lbTables->findItems("金额表", Qt::MatchExactly);
        QCOMPARE(tables.size(), 1);
        // The signals are emitted directly in place of clicks, and the dialog's slots fill
        // ComboBox1, Edit1 and Edit2 from the clicked column.
        Q_EMIT window.lbTables->itemClicked(tables.first());
        const auto columns = window.ListBox2->findItems(name, Qt::MatchExactly);
        QCOMPARE(columns.size(), 1);
        Q_EMIT window.ListBox2->itemClicked(columns.first());
        QCOMPARE(window.ComboBox1->currentText(), columnKindNames()[kind]);
        QCOMPARE(window.Edit1->text(), name);
        QCOMPARE(window.Edit2->text(), length);
        // BitBtn2 and BitBtn3 are expected enabled or disabled together, following the data row.
        QCOMPARE(window.BitBtn2->isEnabled(), buttons);
        QCOMPARE(window.BitBtn3->isEnabled(), buttons);
    }

    // One table with rows through a run of structure changes: rows, the ID sequence and the
    // indexes stay after each step.
    void columnSequence()
    {
        const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        core::ScopedPrompts prompts;
        TableStructure s(c.dm);
        QCOMPARE(s.createTable([] { return QStringLiteral("结构表"); }), QStringLiteral("结构表"));
        c.run("insert into 结构表 (公司名称) values ('甲')\r\ninsert into 结构表 (公司名称) values ('乙')\r\n"
              "insert into 结构表 (公司名称) values ('丙')\r\ndelete from 结构表 where 公司名称 = '丙'");
        s.selectTable("结构表");
        const QStringList indexes = server_.indexesOf(set, "结构表");
        QCOMPARE(indexes.size(), 16);
        // intact checks, after every step, that rows 1 and 2 and the full index list taken before
        // any change are unchanged.
        auto intact = [&](const QString &step) {
            QVERIFY2(c.rows("select ID from 结构表 order by ID") == (QStringList{"1", "2"}), qPrintable(step));
            QVERIFY2(server_.indexesOf(set, "结构表") == indexes, qPrintable(step));
        };

        s.nameText = "备用";
        s.lengthText = "5";
        s.kind = ColumnKind::Text;
        // A Text column with length 5 becomes varchar(5) null. Structure statements go through
        // dm.s3, not dm.runsql.
        s.addColumn();
        QCOMPARE(c.dm.s3.commandText(), "alter Table 结构表 add 备用 varchar(5) null\r\n");
        QCOMPARE(c.lastAccessRecord(), "增加字段: 结构表 备用 成功！");
        QCOMPARE(column(s, "备用")->size, 5);
        intact("add text");

        s.nameText = "金额";
        // A Number column ignores the length text, so "abc" does no harm and the column is plain
        // float.
        s.lengthText = "abc";
        s.kind = ColumnKind::Number;
        s.addColumn();
        QCOMPARE(c.dm.s3.commandText(), "alter Table 结构表 add 金额 float\r\n");
        QCOMPARE(column(s, "金额")->type, wire::FieldType::Float);
        intact("add number");

        // Only the first two types may be added, so Date is refused. Adding 备用 again is then
        // refused as already existing. Neither sends a statement.
        c.markStatements();
        s.kind = ColumnKind::Date;
        s.addColumn();
        s.kind = ColumnKind::Text;
        s.nameText = "备用";
        s.addColumn();
        QCOMPARE(prompts->notices, (QStringList{"只能选择前两种数据类型！", "要增加的字段已经存在！"}));
        QVERIFY(c.sentNothing());

        // The four characters make narrowing to 3 fail on the server. The column stays 40 wide,
        // the data is kept and no access record is written.
        c.run("update 结构表 set 备用 = '一二三四' where ID = 1");
        s.selectColumn("备用");
        s.lengthText = "40";
        s.changeColumn();
        QCOMPARE(c.dm.s3.commandText(), "alter Table 结构表 alter COLUMN  备用 varchar(40) null\r\n");
        QCOMPARE(c.lastAccessRecord(), "修改字段: 结构表 备用 成功！");
        QCOMPARE(column(s, "备用")->size, 40);
        intact("widen");

        const int records = c.accessRecords();
        s.lengthText = "3";
        s.changeColumn();
        QCOMPARE(prompts->notices.last(), "修改失败!");
        QCOMPARE(column(s, "备用")->size, 40);
        QCOMPARE(c.rows("select 备用 from 结构表 where ID = 1"), QStringList{"一二三四"});
        QCOMPARE(c.accessRecords(), records);
        intact("narrow below the data");

        // What the last click left in the dialog does not decide: the typed name's own column does.
        s.selectColumn("备用");
        c.markStatements();
        prompts->notices.clear();
        // "id" in lower case is refused with the notice for ID, so the protected-name check
        // ignores letter case.
        for (const char *name : {"地区", "id"}) {
            s.nameText = name;
            s.changeColumn();
            s.dropColumn();
        }
        // 金额 is a number column. Changing it gives no notice and sends nothing, even though the
        // text column 备用 was the last one selected.
        s.nameText = "金额";
        s.changeColumn();
        QCOMPARE(prompts->notices, (QStringList{"地区不能修改！", "地区不能删除！", "ID不能修改！", "ID不能删除！"}));
        QVERIFY(c.sentNothing());
        intact("protected names");

        // The index on 备用 goes with the column, so the index list matches the original sixteen
        // again.
        c.run("create index 备用索引 on 结构表(备用)");
        s.nameText = "备用";
        prompts->answers = {true};
        s.dropColumn();
        QCOMPARE(prompts->questions.last(), "删除字段内容不能恢复，继续吗?");
        QCOMPARE(c.dm.s3.commandText(), "alter Table 结构表 DROP column 备用\r\n");
        QCOMPARE(c.lastAccessRecord(), "删除字段: 结构表 备用 成功！");
        QVERIFY(!column(s, "备用"));
        intact("drop an indexed column");

        // A next ID of 4 shows that the identity sequence survived every alter statement.
        c.run("insert into 结构表 (公司名称) values ('丁')");
        QCOMPARE(c.rows("select max(ID) from 结构表"), QStringList{"4"});
    }

    // Each length reaches the server unchecked and is refused there.
    void lengthRefusedByServer_data()
    {
        QTest::addColumn<QString>("length");
        QTest::newRow("0") << "0";
        QTest::newRow("99999") << "99999";
        QTest::newRow("not a number") << "6)";
    }

    void lengthRefusedByServer()
    {
        QFETCH(QString, length);
        static const QString set = freshAccountSet();
        MaintenanceClient c(server_, set);
        core::ScopedPrompts prompts;
        TableStructure s(c.dm);
        s.loadTables();
        s.nameText = "备用";
        s.lengthText = length;
        // A failed add leaves no 备用 column, and a failed change leaves 公司名称 at 100.
        s.addColumn();
        s.nameText = "公司名称";
        s.changeColumn();
        QCOMPARE(prompts->notices, (QStringList{"增加字段出现错误！", "修改失败!"}));
        QVERIFY(!column(s, "备用"));
        QCOMPARE(column(s, "公司名称")->size, 100);
    }

    // The account has only 录入数据, so all five structure actions are refused before sending
    // anything. The second table keeps the one-table refusal from standing in for the rights
    // check.
    void rightsGate()
    {
        const QString set = freshAccountSet();
        {
            MaintenanceClient admin(server_, set);
            testing::addAccount(admin, "李四", {"录入数据"});
            admin.run("select top 0 *  into 第二表 from  默认表结构");
        }
        MaintenanceClient c(server_, set, "李四");
        core::ScopedPrompts prompts;
        TableStructure s(c.dm);
        s.loadTables();
        c.markStatements();
        s.createTable([] { return QStringLiteral("新表"); });
        s.dropTable();
        s.nameText = "公司名称";
        s.addColumn();
        s.changeColumn();
        s.dropColumn();
        // The structure notice ends in an ideographic space, which the expected strings must
        // include.
        QCOMPARE(prompts->notices, (QStringList{"无权新建表文件！", "无权删除表文件！", "无权修改数据库结构　",
                                                "无权修改数据库结构　", "无权修改数据库结构　"}));
        QVERIFY(c.sentNothing());
    }

    // A local fixture is used so that stopping it leaves server_ running for the other tests. Once
    // the add fails, both the table and column lists are emptied.
    void serverGone()
    {
        testing::ServerFixture server;
        MaintenanceClient c(server, "test");
        core::ScopedPrompts prompts;
        TableStructure s(c.dm);
        s.loadTables();
        QCOMPARE(s.tables, QStringList{"客户基本数据"});
        server.stop();
        s.nameText = "备用";
        s.addColumn();
        QCOMPARE(prompts->notices, QStringList{"增加字段出现错误！"});
        QVERIFY(s.tables.isEmpty());
        QVERIFY(s.columns.empty());
    }
};

// QTEST_MAIN creates the application object and runs each private slot and data row.
QTEST_MAIN(TestTableStructure)
#include "tst_table_structure.moc"
