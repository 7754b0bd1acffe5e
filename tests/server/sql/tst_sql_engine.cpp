/*
 * Runs the client's SQL Server-style batches through SqliteEngine on an in-memory SQLite database
 * and checks results, row counts, translated text and error messages. init opens a fresh database
 * before each test function and each data row, and loads fixture through the engine itself;
 * cleanup drops the engine and then closes the handle. The helpers execute and query catch
 * SqlError and return its message, so success, rows and errors all compare as strings; raw goes to
 * SQLite directly to inspect the schema tables. Many rows write SQL into the temporary #wang, the
 * way a search does.
 */
#include "server/sql/sqlite_engine.h"
#include "server/sql/parser.h"
#include "server/sql/sqlite_dialect.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using sql::SqliteEngine;

namespace {

// The client's tables, made through the engine as the client would; IDs 4, 6 and 7 are deleted, so the
// rows are 1, 2, 3, 5, 8, 9 and the identity stands at 9.
const QString fixture = QStringLiteral(
    "create table 默认表结构 (ID int identity(1,1) primary key, 公司名称 varchar(100) null, 联系人 varchar(30) null,"
    " 省市 varchar(20) null, 县市 varchar(20) null, 公司地址 varchar(100) null, 密级 int null, 录入 varchar(20) null,"
    " 录入组 varchar(20) null, 权限组 varchar(50) null, 行业名称 varchar(50) null, 备注 text null)\r\n"
    "select top 0 *  into 客户基本数据 from  默认表结构\r\n"
    "create index 省市索引 on 客户基本数据(省市)\r\n"
    "create index ID索引 on 客户基本数据(ID)\r\n"
    "create index 密级索引 on 客户基本数据(密级)\r\n"
    "insert into 客户基本数据 (公司名称,联系人,省市,县市,公司地址,密级,录入,录入组,权限组) values\r\n"
    "('上海甲公司','张三','上海','浦东','上海浦东路1号',0,'wang','销售',NULL),\r\n"
    "('北京乙公司','李四','北京','海淀','北京海淀路2号',3,'li','财务','所有人'),\r\n"
    "('上海丙公司','张五','上海','徐汇','上海徐汇路3号',5,'li','财务','销售部'),\r\n"
    "('删除','x','x','x','x',0,'x','x',NULL),\r\n"
    "('Abc Trading','王六','广东','广州','广东广州路5号',1,'zhao','财务',NULL),\r\n"
    "('删除','x','x','x','x',0,'x','x',NULL),\r\n"
    "('删除','x','x','x','x',0,'x','x',NULL),\r\n"
    "('张''s 商店','赵七','上海','浦东','上海浦东路8号',9,'wang','销售',NULL),\r\n"
    "('苏州丁公司','钱八','江苏','苏州','江苏苏州路9号',12,'li','财务','销售')\r\n"
    "delete from 客户基本数据 where 公司名称 = '删除'\r\n"
    "select top 0 *  into 客户副本 from  默认表结构\r\n"
    "insert into 客户副本 (ID,公司名称,联系人,省市,县市,公司地址,密级,录入,录入组,权限组) values\r\n"
    "(1,'上海甲公司','张三','上海','浦东','上海浦东路1号',0,'wang','销售',NULL),\r\n"
    "(2,'广州新公司','孙九','广东','广州','广东广州路2号',0,'li','财务',NULL)\r\n"
    "create table 组权限 (组名 varchar(30) null, 查看密级 int null, 管理员 bit null, ID int identity(1,1) primary "
    "key)\r\n"
    "insert into 组权限 (组名,查看密级,管理员) values ('销售',3,1),('财务',9,0)\r\n"
    "create table 员工账号 (用户名称 varchar(30) null, 密码 varchar(30) null, 所属组名 varchar(30) null,"
    " ID int identity(1,1) primary key)\r\n"
    "insert into 员工账号 values ('wang','1','销售'),('li','2','财务'),('zhao','3','无此组')\r\n"
    "create table 表权限 (组名 varchar(30) null, 表名 varchar(100) null, ID int identity(1,1) primary key)\r\n"
    "insert into 表权限 (组名,表名) values ('销售','客户基本数据'),('财务','客户副本')\r\n"
    "create table 访问记录 (ID int identity(1,1) primary key, 访问人 varchar(30) null, 访问日期 varchar(10) null,"
    " 访问时间 varchar(10) null, 访问内容 varchar(200) null, sql语句 text null)\r\n"
    "insert into 访问记录 (访问人,访问日期,访问时间,访问内容) values\r\n"
    "('wang','2024-01-01','08:00:00','查询数据表文件:客户基本数据'),\r\n"
    "('li','2024-01-01','09:00:00','删除数据记录:x'),\r\n"
    "('wang','2024-01-02','10:00:00','清空数据:客户基本数据')\r\n"
    "create table 行业代码 (行业名称1 varchar(50) null, 行业名称2 varchar(50) null)\r\n"
    "insert into 行业代码 values ('制造','机械'),('制造','电子'),('服务','物流')\r\n"
    "create table 类型表 (ID int identity(1,1) primary key, a int, b float, c bit, d datetime, e varchar(60) null,"
    " f text not null, g nvarchar(8), h money, i smallint)\r\n");

// The batch a "包含 上海" search sends: copy the hits into #wang through a derived table, then index
// it. In the fixture, IDs 1 and 3 have 上海 in their name, so #wang holds 1 and 3 and its highest ID
// is 3.
const QString searchShanghai = QStringLiteral("select  *  into #wang from\r\n"
                                              " (select * from  客户基本数据\r\n"
                                              "where 公司名称 like '%上海%'\r\n"
                                              ") as t\r\n"
                                              "create index ID索引 on #wang(ID)");

// A NULL comes back as the text "NULL", so expected strings can tell it apart from an empty value.
QString value(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QStringLiteral("NULL");
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

// The first column of every row, joined by ";".
QString firstColumn(sqlite3_stmt *stmt)
{
    QStringList values;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        values << value(stmt, 0);
    // A failed step returns a message in place of rows, so it shows up as a mismatch against the
    // expected text.
    if (rc != SQLITE_DONE)
        return "step failed: " + QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    // No rows give an empty string, which is what rows such as "top 0" expect.
    return values.join(u';');
}

// Turns one parsed statement back into SQLite text by dispatching on the variant's alternative;
// any other statement kind gives an empty string and fails the comparison.
QString sqliteText(const sql::ast::Statement &statement)
{
    const sql::SqliteDialect dialect;
    using namespace sql::ast;
    if (const auto *s = std::get_if<SelectStatement>(&statement))
        return dialect.query(s->query);
    // An insert is rendered with its own column list.
    if (const auto *s = std::get_if<Insert>(&statement))
        return dialect.insert(*s, s->columns);
    if (const auto *s = std::get_if<Update>(&statement))
        return dialect.update(*s);
    if (const auto *s = std::get_if<Delete>(&statement))
        return dialect.deleteRows(*s);
    if (const auto *s = std::get_if<CreateIndex>(&statement))
        return dialect.createIndex(*s);
    if (const auto *s = std::get_if<CreateTable>(&statement))
        return dialect.createTable(*s);
    if (const auto *s = std::get_if<AddColumn>(&statement))
        return dialect.addColumn(*s);
    return {};
}

} // namespace

class TestSqlEngine : public QObject {
    Q_OBJECT

private:
    // The raw handle belongs to the test; engine_ only works on it.
    sqlite3 *db_ = nullptr;
    std::unique_ptr<SqliteEngine> engine_;

    // The error message, or empty on success.
    QString execute(const QString &batch, qint64 *changes = nullptr)
    {
        try {
            const qint64 n = engine_->execute(batch);
            if (changes)
                *changes = n;
            return {};
        } catch (const sql::SqlError &e) {
            return e.message();
        }
    }

    // The first column of the rows the batch returns, or the error message.
    QString query(const QString &batch)
    {
        try {
            // The query object returned by openQuery lives until the end of the full expression,
            // which is long enough for firstColumn to step its statement.
            return firstColumn(engine_->openQuery(batch)->stmt());
        } catch (const sql::SqlError &e) {
            return e.message();
        }
    }

    // Straight to SQLite, bypassing the translation.
    QString raw(const QString &sqliteSql)
    {
        sqlite3_stmt *stmt = nullptr;
        // Only the first statement of sqliteSql is prepared; a prepare error returns SQLite's
        // message.
        if (sqlite3_prepare_v2(db_, sqliteSql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db_));
        const QString result = firstColumn(stmt);
        sqlite3_finalize(stmt);
        return result;
    }

    std::vector<wire::Column> columnsOf(const QString &table)
    {
        // top 0 gives the column descriptions without reading any row.
        return engine_->openQuery("select top 0 * from " + table)->columns();
    }

    QString indexesOf(const QString &table)
    {
        // Tables whose names start with # are created as TEMP, so their indexes are listed in
        // sqlite_temp_master.
        const QString master = table.startsWith(u'#') ? "sqlite_temp_master" : "sqlite_master";
        return raw("SELECT name FROM " + master + " WHERE type = 'index' AND tbl_name = '" + table + "' ORDER BY name");
    }

private slots:
    void init()
    {
        // Each test function and each data row starts on a fresh in-memory database.
        QCOMPARE(sqlite3_open(":memory:", &db_), SQLITE_OK);
        engine_ = std::make_unique<SqliteEngine>(db_);
        // The fixture itself goes through the translation, so a failure here breaks every test.
        QCOMPARE(execute(fixture), QString());
    }

    void cleanup()
    {
        // The engine is released before the handle is closed, so it never holds a closed
        // connection.
        engine_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
    }

    // The client's own statements, with its CR LF line breaks and doubled blanks.
    void clientStatements_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("statement");
        // A non-empty check means the statement changes data; the check query then reads the
        // result and changes holds the affected row count.
        QTest::addColumn<QString>("check"); // empty: the statement returns the rows
        QTest::addColumn<qint64>("changes");
        QTest::addColumn<QString>("expected");

        const QString ids = QStringLiteral("select ID from 客户基本数据 order by ID");
        const QString copyIds = QStringLiteral("select ID from #wang order by ID");
        const QString count = QStringLiteral("select count(*) from 客户基本数据");

        // top 1 ID gives the lowest ID, 1; id>=1 then returns every row, with the deleted IDs 4, 6
        // and 7 absent.
        QTest::newRow("first page") << ""
                                    << "select top 3000 * from 客户基本数据\r\nwhere id>=\r\n(select max(ID) from \r\n"
                                       "(select top 1 ID from 客户基本数据  order by ID) as T)\r\n order by id"
                                    << "" << qint64(0) << "1;2;3;5;8;9";
        // The top 2 IDs are 1 and 2, whose max is 2; id>2 with top 2 gives 3 and 5, skipping the
        // deleted 4.
        QTest::newRow("second page over ID gaps")
            << ""
            << "select top 2 * from 客户基本数据\r\nwhere id>\r\n(select max(ID) from \r\n"
               "(select top 2 ID from 客户基本数据  order by ID) as T)\r\n order by id"
            << "" << qint64(0) << "3;5";
        QTest::newRow("count") << ""
                               << "Select  count(*) as count1 from 客户基本数据"
                               << "" << qint64(0) << "6";
        QTest::newRow("search contains") << "" << searchShanghai << copyIds << qint64(2) << "1;3";
        // The rows whose name lacks 上海 are 2, 5, 8 and 9, so four rows are copied.
        QTest::newRow("search not like") << ""
                                         << "select  *  into #wang from\r\n (select * from  客户基本数据\r\nwhere "
                                            "公司名称 not like  '%上海%'\r\n) as t\r\n"
                                            "create index ID索引 on #wang(ID)"
                                         << copyIds << qint64(4) << "2;5;8;9";
        // 省市 is 上海 for 1, 3 and 8, so 2, 5 and 9 are copied.
        QTest::newRow("search not equal")
            << ""
            << "select  *  into #wang from\r\n (select * from  客户基本数据\r\nwhere 省市 <>  '上海'\r\n) as t\r\n"
               "create index ID索引 on #wang(ID)"
            << copyIds << qint64(3) << "2;5;9";
        // The quoted '3' is compared as a number against 密级: 0, 3 and 1 qualify, which are IDs 1,
        // 2 and 5.
        QTest::newRow("search quoted number")
            << ""
            << "select  *  into #wang from\r\n (select * from  客户基本数据\r\nwhere 密级 <= '3'\r\n) as t\r\n"
               "create index ID索引 on #wang(ID)"
            << copyIds << qint64(3) << "1;2;5";
        // #wang holds 2, 5, 8 and 9; the top 2 IDs are 2 and 5, so the page after 5 is 8 and 9.
        QTest::newRow("working copy page 2") << "select  *  into #wang from\r\n (select * from  客户基本数据\r\nwhere "
                                                "公司名称 not like  '%上海%'\r\n) as t"
                                             << "select top 2 * from #wang\r\nwhere id>\r\n(select max(ID) from "
                                                "\r\n(select top 2 ID from #wang  order by ID) as T)\r\n"
                                                " order by id"
                                             << "" << qint64(0) << "8;9";
        // The working copy's highest ID, 3, is the boundary above which rows count as new.
        QTest::newRow("working copy boundary") << searchShanghai << "Select  max(ID) as count1 from #wang"
                                               << "" << qint64(0) << "3";
        QTest::newRow("tree level") << ""
                                    << "Select distinct  县市 from 客户基本数据\r\nwhere 省市='上海'"
                                    << "" << qint64(0) << "浦东;徐汇";
        // 浦东 in 上海 is IDs 1 and 8.
        QTest::newRow("tree search") << ""
                                     << "select  *  into #wang  from \r\n (select * from 客户基本数据\r\nwhere "
                                        "县市='浦东'\r\nand 省市='上海'\r\n) as t\r\n"
                                        "create index ID索引 on #wang(ID)"
                                     << copyIds << qint64(2) << "1;8";
        // AND binds before OR, so the condition reads 省市='上海' or (联系人 like '张%' and the rights and
        // 密级<=3).
        const QString where = QStringLiteral("where 省市 = '上海'\r\nor 联系人 like '张%'\r\nand (录入='wang'\r\n"
                                             "or 录入组='销售'\r\nor 权限组 like '%销售%'\r\nor 权限组 = '所有人')\r\n"
                                             "and 密级<=3\r\n");
        // The table gives 1, 3 and 8 through 上海; 客户副本's row 1 duplicates the table's row 1 and
        // union drops it, while its row 2 is 广东, so three rows remain.
        QTest::newRow("combined search over two tables")
            << ""
            << "select  *  into #wang  from \r\n(\r\nSelect  * from 客户基本数据\r\n" + where
                   + "union\r\nSelect  * from 客户副本\r\n" + where + ") as t\r\ncreate index ID索引 on #wang(ID)"
            << copyIds << qint64(3) << "1;3;8";
        // The changed row, ID 3, is copied into #2wang and then written over the table row with
        // the same ID; the expected 2 is one row copied plus one row updated.
        QTest::newRow("save back changed rows") << searchShanghai + "\r\nupdate #wang set 联系人='改' where ID=3"
                                                << "select  *  into #2wang from\r\n(select * from #wang\r\nwhere "
                                                   "ID=3\r\n) as t\r\nupdate 客户基本数据 set \r\n"
                                                   "公司名称=#2wang.公司名称\r\n,\r\n联系人=#2wang.联系人\r\n from "
                                                   "\r\n客户基本数据,#2wang\r\nwhere 客户基本数据.ID=#2wang.id"
                                                << "select 联系人 from 客户基本数据 where ID=3" << qint64(2) << "改";
        // Rows above the boundary 3 are new; the identity stands at 9, so the inserted row becomes
        // ID 10.
        QTest::newRow("save back added rows")
            << searchShanghai + "\r\ninsert into #wang (公司名称,联系人) values ('新公司','新人')"
            << "insert  into 客户基本数据\r\n(\r\n公司名称\r\n,\r\n联系人\r\n)\r\n(select "
               "\r\n公司名称\r\n,\r\n联系人\r\n from #wang\r\n"
               "where ID > 3)"
            << "select ID from 客户基本数据 where 联系人='新人'" << qint64(1) << "10";
        QTest::newRow("save back deleted rows")
            << ""
            << "delete from 客户基本数据\r\nwhere id=1\r\nor  id=3" << ids << qint64(2) << "2;5;8;9";
        // Only the two 制造 rows qualify.
        QTest::newRow("classification list")
            << ""
            << "Select distinct 行业名称2 from 行业代码\r\nwhere 行业名称1 = '制造'\r\norder by   行业名称2"
            << "" << qint64(0) << "机械;电子";
        // Only IDs 1 and 8 have an address beginning with 上海 and containing 浦东.
        QTest::newRow("province fill") << ""
                                       << "update 客户基本数据 set 省市='上海',县市='浦东新区'\r\nwhere 公司地址  like "
                                          "'上海%'\r\nand 公司地址  like '%浦东%'"
                                       << "select ID from 客户基本数据 where 县市='浦东新区' order by ID" << qint64(2)
                                       << "1;8";
        QTest::newRow("new table from template") << ""
                                                 << "select top 0 *  into 新表 from  默认表结构"
                                                 << "select count(*) from 新表" << qint64(0) << "0";
        // A column list has no rows, yet it must still count as a row-returning batch.
        QTest::newRow("column list") << ""
                                     << "select top 0 * from 客户基本数据"
                                     << "" << qint64(0) << "";
        QTest::newRow("add text column") << ""
                                         << "alter Table 客户基本数据 add 网址 varchar(50) null"
                                         << "select count(网址) from 客户基本数据" << qint64(0) << "0";
        // The new column is NULL in all six rows.
        QTest::newRow("add number column")
            << ""
            << "alter Table 客户基本数据 add 金额 float"
            << "select count(*) from 客户基本数据 where 金额 is null" << qint64(0) << "6";
        // Widening keeps the data.
        QTest::newRow("widen column") << ""
                                      << "alter Table 客户基本数据 alter COLUMN  联系人 varchar(60) null"
                                      << "select 联系人 from 客户基本数据 where ID=2" << qint64(0) << "李四";
        QTest::newRow("drop column") << ""
                                     << "alter Table 客户基本数据 DROP column 省市" << count << qint64(0) << "6";
        // The check goes through the engine, so sqlite_master must pass the translation unchanged.
        QTest::newRow("drop table") << "select top 0 *  into 新表 from 默认表结构"
                                    << "drop table 新表"
                                    << "select count(*) from sqlite_master where name='新表'" << qint64(0) << "0";
        // IDs 1 and 3 have 上海 in both the name and 省市 and change to 江苏; ID 9 already was 江苏.
        QTest::newRow("change one column")
            << ""
            << "update 客户基本数据 set 省市 ='江苏'\r\nwhere 公司名称 like '%上海%'\r\nand 省市='上海'"
            << "select ID from 客户基本数据 where 省市='江苏' order by ID" << qint64(2) << "1;3;9";
        // The 省市, 县市 groups are (上海, 浦东) with IDs 1 and 8, then one ID each for the rest; keeping
        // each group's max deletes only ID 1.
        QTest::newRow("delete duplicates")
            << ""
            << "delete 客户基本数据\r\nwhere ID not in\r\n(select max(ID)  from 客户基本数据 group by 省市,县市)" << ids
            << qint64(1) << "2;3;5;8;9";
        // Six rows are added to 客户副本's two.
        QTest::newRow("append table")
            << ""
            << "insert into 客户副本 (公司名称,联系人) select 公司名称,联系人 from 客户基本数据"
            << "select count(*) from 客户副本" << qint64(6) << "8";
        QTest::newRow("empty found rows") << ""
                                          << "DELETE   FROM 客户基本数据\r\nwhere 公司名称 like '%上海%'\r\n"
                                          << count << qint64(2) << "4";
        QTest::newRow("empty table") << ""
                                     << "DELETE   FROM 客户基本数据" << count << qint64(6) << "0";
        // Deleting the 销售 row leaves the 财务 row.
        QTest::newRow("table rights") << ""
                                      << "DELETE   FROM 表权限\r\nwhere 组名='销售'"
                                      << "select count(*) from 表权限" << qint64(1) << "1";
        // The two rows with 上海 in the name get the shared group value, and no other row contains
        // 财务.
        QTest::newRow("row rights for all")
            << ""
            << "update 客户基本数据 set 权限组 ='销售 财务'\r\nwhere 公司名称 like '%上海%'"
            << "select count(*) from 客户基本数据 where 权限组 like '%财务%'" << qint64(2) << "2";
        // The first column is the user name.
        QTest::newRow("group accounts") << ""
                                        << "Select * from 员工账号\r\nwhere 所属组名='销售'"
                                        << "" << qint64(0) << "wang";
        QTest::newRow("access record newest") << ""
                                              << "Select top 10000 * from 访问记录\r\norder by id DESC"
                                              << "" << qint64(0) << "3;2;1";
        QTest::newRow("access record users") << ""
                                             << "Select distinct  访问人 from 访问记录"
                                             << "" << qint64(0) << "wang;li";
        QTest::newRow("access record by user")
            << ""
            << "Select top 10000 * from 访问记录\r\nwhere 访问人='wang'\r\norder by ID desc"
            << "" << qint64(0) << "3;1";
        QTest::newRow("access record empty") << ""
                                             << "Select top 0 * from 访问记录"
                                             << "" << qint64(0) << "";
        // The login join gives wang's row, since group 销售 exists in 组权限.
        QTest::newRow("login")
            << ""
            << "Select * from 员工账号,组权限\r\nwhere 用户名称 ='wang'\r\nand 密码 ='1'\r\nand 组名=所属组名"
            << "" << qint64(0) << "wang";
        // zhao's group 无此组 has no 组权限 row, so the join returns nothing.
        QTest::newRow("login without group")
            << ""
            << "Select * from 员工账号,组权限\r\nwhere 用户名称 ='zhao'\r\nand 密码 ='3'\r\nand 组名=所属组名"
            << "" << qint64(0) << "";
    }

    // batchReturnsRows must agree with the data: rows without a check must return rows, and the
    // rest must not.
    void clientStatements()
    {
        QFETCH(QString, setup);
        QFETCH(QString, statement);
        QFETCH(QString, check);
        QFETCH(qint64, changes);
        QFETCH(QString, expected);

        if (!setup.isEmpty())
            QCOMPARE(execute(setup), QString());
        if (check.isEmpty()) {
            QVERIFY(sql::batchReturnsRows(statement));
            QCOMPARE(query(statement), expected);
            return;
        }
        QVERIFY(!sql::batchReturnsRows(statement));
        // -1 is never a row count, so a value that was never written shows as a mismatch.
        qint64 changed = -1;
        QCOMPARE(execute(statement, &changed), QString());
        QCOMPARE(changed, changes);
        QCOMPARE(query(check), expected);
    }

    // Behaviour of SQL Server that the translation keeps.
    void semantics_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("expected");

        // LIKE ignores ASCII case, so 'Abc Trading' matches %abc%.
        QTest::newRow("like ignores case") << "select ID from 客户基本数据 where 公司名称 like '%abc%'"
                                           << "5";
        QTest::newRow("names in any case") << "SELECT id FROM 客户基本数据 WHERE Id = 5"
                                           << "5";
        QTest::newRow("bracketed names") << "select [ID] from [客户基本数据] where [公司名称] = 'Abc Trading'"
                                         << "5";
        // The N prefix is dropped and the doubled quote reads as one quote.
        QTest::newRow("doubled quotes") << "select ID from 客户基本数据 where 公司名称 = N'张''s 商店'"
                                        << "8";
        // The comparison stays numeric even when 密级 reaches it through a derived table.
        QTest::newRow("quoted number through derived table")
            << "select ID from (select * from 客户基本数据) as t where 密级 <= '3' order by ID"
            << "1;2;5";
        // Through a union as well: 密级 > '9' leaves only ID 9, whose 密级 is 12.
        QTest::newRow("quoted number through union")
            << "select ID from (select * from 客户基本数据 union select * from 客户副本) as t where 密级 > '9'"
            << "9";
        // The table has 上海, 北京, 广东 and 江苏, and the copy repeats 上海 and 广东: 4 distinct values
        // against 8 with union all.
        QTest::newRow("union removes duplicates")
            << "select count(*) from (select 省市 from 客户基本数据 union select 省市 from 客户副本) as t"
            << "4";
        QTest::newRow("union all keeps them")
            << "select count(*) from (select 省市 from 客户基本数据 union all select 省市 from 客户副本) as t"
            << "8";
        // Each member keeps its own top 1, so each gives ID 1.
        QTest::newRow("top in union members")
            << "select top 1 ID from 客户基本数据 union all select top 1 ID from 客户副本"
            << "1;1";
        // The two highest IDs are 9 and 8.
        QTest::newRow("top in subquery")
            << "select sum(ID) from (select top 2 ID from 客户基本数据 order by ID desc) as t"
            << "17";
        QTest::newRow("top 0 in subquery") << "select count(*) from (select top 0 * from 客户基本数据) as t"
                                           << "0";
        // + between strings concatenates.
        QTest::newRow("string plus") << "select 公司名称 + '/' + 联系人 from 客户基本数据 where ID = 2"
                                     << "北京乙公司/李四";
        // 密级 of ID 3 is 5.
        QTest::newRow("number plus") << "select 密级 + 1 from 客户基本数据 where ID = 3"
                                     << "6";
        // 7 % 3 is 1, times 2 is 2, minus -1 is 3, and 7 / 2 is integer division giving 3, so the
        // sum is 6.
        QTest::newRow("arithmetic") << "select 7 % 3 * 2 - -1 + 7 / 2"
                                    << "6";
        // Trailing blanks do not count toward len.
        QTest::newRow("len ignores trailing blanks") << "select len('ab  ')"
                                                     << "2";
        QTest::newRow("isnull") << "select isnull(权限组, '无') from 客户基本数据 where ID = 1"
                                << "无";
        QTest::newRow("substring upper trims")
            << "select substring(公司名称, 1, 2) + upper('a') + ltrim('  b') + rtrim('c  ') + lower('D') "
               "from 客户基本数据 where ID = 2"
            << "北京Abcd";
        // The date and time reach the second, 19 characters.
        QTest::newRow("getdate") << "select len(getdate())"
                                 << "19";
        // 密级 of ID 3 is 5, above 3.
        QTest::newRow("case when") << "select case when 密级 > 3 then '高' else '低' end from 客户基本数据 where ID = 3"
                                   << "高";
        QTest::newRow("simple case") << "select case 省市 when '北京' then 1 when '上海' then 2 end from 客户基本数据 "
                                        "where ID = 2"
                                     << "1";
        // Between 2 and 5 gives 2, 3 and 5; not in (3) leaves 2 and 5.
        QTest::newRow("between and not in")
            << "select ID from 客户基本数据 where ID between 2 and 5 and ID not in (3) order by ID"
            << "2;5";
        // 客户副本's highest ID is 2.
        QTest::newRow("in subquery") << "select ID from 客户基本数据 where ID in (select max(ID) from 客户副本)"
                                     << "2";
        // 客户副本 has IDs 1 and 2, so the rest remain.
        QTest::newRow("not exists") << "select ID from 客户基本数据 where not exists (select * from 客户副本 where "
                                       "客户副本.ID = 客户基本数据.ID) "
                                       "order by ID"
                                    << "3;5;8;9";
        QTest::newRow("scalar subquery") << "select (select count(*) from 客户副本) + 1"
                                         << "3";
        // 权限组 is set on IDs 2, 3 and 9; dropping the 上海 row 3 leaves two.
        QTest::newRow("is not null and !=")
            << "select count(*) from 客户基本数据 where 权限组 is not null and 省市 != '上海'"
            << "2";
        // Only 上海 has more than two rows, namely 1, 3 and 8.
        QTest::newRow("group by having") << "select 省市 from 客户基本数据 group by 省市 having count(*) > 2"
                                         << "上海";
        QTest::newRow("count distinct") << "select count(distinct 省市) from 客户基本数据"
                                        << "4";
        QTest::newRow("left join") << "select a.ID from 客户基本数据 a left outer join 客户副本 as b on a.ID = b.ID "
                                      "where b.ID is null order by a.ID"
                                   << "3;5;8;9";
        QTest::newRow("inner join") << "select count(*) from 客户基本数据 a inner join 客户副本 b on a.ID = b.ID"
                                    << "2";
        QTest::newRow("qualified star") << "select t.* from 客户基本数据 t where t.ID = 9"
                                        << "9";
        QTest::newRow("distinct top") << "select distinct top 2 省市 from 客户基本数据 order by 省市"
                                      << "上海;北京";
        QTest::newRow("alias without as") << "select ID 编号 from 客户基本数据 where ID = 8"
                                          << "8";
        // A batch may change data before its final query, which sees the change.
        QTest::newRow("statements before the query")
            << "update 客户基本数据 set 联系人 = 'z' where ID = 2;\r\nselect 联系人 from 客户基本数据 where ID = 2"
            << "z";
        QTest::newRow("comments") << "select ID -- the key\r\nfrom /* any */ 客户基本数据 where ID = 9"
                                  << "9";
        // A name that begins with digits must be quoted to be read as a name.
        QTest::newRow("name starting with digits")
            << "select top 0 * into 2号表 from 默认表结构\r\nselect count(*) from 2号表"
            << "0";
    }

    void semantics()
    {
        QFETCH(QString, batch);
        QFETCH(QString, expected);
        QCOMPARE(query(batch), expected);
    }

    // The SQLite text keeps the client's query shape.
    void translation_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("sqlite");

        // The page bound becomes the 6000th ID read directly with OFFSET 5999; the union all with
        // max(ID) supplies the bound when the table has fewer rows, and LIMIT 1 takes the first
        // one found, just as max over top 6000 would then be the maximum of every ID.
        QTest::newRow("page") << "select top 3000 * from T\r\nwhere id>\r\n(select max(ID) from \r\n(select top 6000 "
                                 "ID from T  order by ID) as T)"
                                 "\r\n order by id"
                              << "SELECT * FROM \"T\" WHERE \"id\" > (SELECT \"ID\" FROM (SELECT * FROM (SELECT "
                                 "\"ID\" FROM \"T\" ORDER BY \"ID\" LIMIT 1 OFFSET 5999) UNION ALL SELECT max(\"ID\") "
                                 "FROM \"T\") LIMIT 1) ORDER BY \"id\" LIMIT 3000";
        // A max over top with a descending order is not the paging shape and is kept as written.
        QTest::newRow("max over top, not a page") << "select max(ID) from (select top 5 ID from T order by ID desc) as T"
                                                  << "SELECT max(\"ID\") FROM (SELECT \"ID\" FROM \"T\" ORDER BY "
                                                     "\"ID\" DESC LIMIT 5) AS \"T\"";
        QTest::newRow("top 0") << "select top 0 * from 访问记录"
                               << "SELECT * FROM \"访问记录\" LIMIT 0";
        // The member's top goes into a subquery because SQLite accepts LIMIT only at the end of a
        // compound select.
        QTest::newRow("union member top")
            << "select top (1) a from x union select b from y order by 1"
            << "SELECT * FROM (SELECT \"a\" FROM \"x\" LIMIT 1) UNION SELECT \"b\" FROM \"y\" ORDER BY 1";
        // The target table is dropped from the FROM list, so only #2wang is joined.
        QTest::newRow("update from")
            << "update 客户 set 公司名称=#2wang.公司名称 , 省市=#2wang.省市 from 客户,#2wang where 客户.ID=#2wang.id"
            << "UPDATE \"客户\" SET \"公司名称\" = \"#2wang\".\"公司名称\", \"省市\" = \"#2wang\".\"省市\" FROM "
               "\"#2wang\" WHERE \"客户\".\"ID\" = \"#2wang\".\"id\"";
        // When the update names an alias, the target becomes the aliased table and the alias stays
        // in SET and WHERE.
        QTest::newRow("update through alias")
            << "update a set x = b.x from T a, U b where a.id = b.id"
            << "UPDATE \"T\" AS \"a\" SET \"x\" = \"b\".\"x\" FROM \"U\" AS \"b\" WHERE \"a\".\"id\" = \"b\".\"id\"";
        QTest::newRow("delete")
            << "delete T where ID not in (select max(ID)  from T group by F1,F2)"
            << "DELETE FROM \"T\" WHERE \"ID\" NOT IN (SELECT max(\"ID\") FROM \"T\" GROUP BY \"F1\", \"F2\")";
        // + with a string literal becomes ||; len becomes length of rtrim, which matches the len
        // semantics row; isnull becomes ifnull; getdate becomes the local time.
        QTest::newRow("functions")
            << "select 'a' + b + c, len(b), isnull(b,''), substring(b,1,2), getdate(), count(*) from x"
            << "SELECT 'a' || \"b\" || \"c\", length(rtrim(\"b\")), ifnull(\"b\", ''), substr(\"b\", 1, 2), "
               "datetime('now', 'localtime'), count(*) FROM \"x\"";
        // A + whose sides are both columns becomes sqlplus, while - stays an operator; brackets
        // and NOT are kept.
        QTest::newRow("precedence")
            << "select * from x where not (a = 1 or b = 2) and (c + d) * 2 > 3 - (e - f)"
            << "SELECT * FROM \"x\" WHERE NOT (\"a\" = 1 OR \"b\" = 2) AND (sqlplus(\"c\", \"d\")) * 2 > 3 - (\"e\" - \"f\")";
        // A chain of four OR terms is emitted as two balanced pairs instead of one left-deep
        // chain.
        QTest::newRow("or chain balanced")
            << "select * from x where id>1\r\nor b=2\r\nor  id<3\r\nor c=4"
            << "SELECT * FROM \"x\" WHERE (\"id\" > 1 OR \"b\" = 2) OR (\"id\" < 3 OR \"c\" = 4)";
        // OR terms that compare the same unqualified column with a non-null literal are gathered
        // into one IN, with names matched in any case; the qualified x.id=6, the =null term and
        // the AND term stay as separate comparisons.
        QTest::newRow("or terms on one column read as in")
            << "delete from x where id=1\r\nor ID=2\r\nor  id='3' or b=4 or b=N'5' or x.id=6 or id=7 or id=null or id=8 or "
               "id=9 and c=1"
            << "DELETE FROM \"x\" WHERE (\"id\" IN (1, 2, '3', 7, 8) OR \"b\" IN (4, '5')) OR (\"x\".\"id\" = 6 OR "
               "(\"id\" = NULL OR \"id\" = 9 AND \"c\" = 1))";
        QTest::newRow("in list") << "select * from x where a in (1, 'b''c', null) and b not in (1, -2, c)"
                                 << "SELECT * FROM \"x\" WHERE \"a\" IN (1, 'b''c', NULL) AND \"b\" NOT IN (1, -2, \"c\")";
        // AND chains are paired and balanced the same way.
        QTest::newRow("predicates")
            << "select case when a like 'x%' then 1 else 0 end from t where b not in (1, 2) and c not between 1 and 2 "
               "and d is null and not exists (select * from u)"
            << "SELECT CASE WHEN \"a\" LIKE 'x%' THEN 1 ELSE 0 END FROM \"t\" WHERE (\"b\" NOT IN (1, 2) AND \"c\" NOT "
               "BETWEEN 1 AND 2) AND (\"d\" IS NULL AND NOT EXISTS (SELECT * FROM \"u\"))";
        // left outer join becomes LEFT JOIN, and inner join becomes JOIN.
        QTest::newRow("joins") << "select * from a left outer join b on a.id = b.id inner join c on c.id = a.id"
                               << "SELECT * FROM \"a\" LEFT JOIN \"b\" ON \"a\".\"id\" = \"b\".\"id\" JOIN \"c\" ON "
                                  "\"c\".\"id\" = \"a\".\"id\"";
        // top moves to a LIMIT at the end, and asc is dropped as the default.
        QTest::newRow("distinct order desc") << "Select distinct top 5 a from t order by a desc, b asc"
                                             << "SELECT DISTINCT \"a\" FROM \"t\" ORDER BY \"a\" DESC, \"b\" LIMIT 5";
        // Bracketed names become double-quoted: an inner double quote is doubled and a doubled ]
        // reads as one ].
        QTest::newRow("quoted names") << "select [a\"b], \"c\" from [x]]y]"
                                      << "SELECT \"a\"\"b\", \"c\" FROM \"x]y\"";
        // The index name is prefixed with its table, so the same name can exist on several tables
        // in one database.
        QTest::newRow("index scoped by table") << "create index ID索引 on #wang(ID)"
                                               << "CREATE INDEX \"#wang.ID索引\" ON \"#wang\" (\"ID\")";
        // identity(1,1) primary key becomes INTEGER PRIMARY KEY AUTOINCREMENT, and a bare null is
        // dropped.
        QTest::newRow("create table") << "create table 表权限 (组名 varchar(30) null, ID int identity(1,1) primary "
                                         "key, b bit not null, c decimal(10,2))"
                                      << "CREATE TABLE \"表权限\" (\"组名\" varchar(30), \"ID\" INTEGER PRIMARY KEY "
                                         "AUTOINCREMENT, \"b\" bit NOT NULL, \"c\" decimal(10,2))";
        // A # table becomes a TEMP table.
        QTest::newRow("create temp table") << "create table #t (a int)"
                                           << "CREATE TEMP TABLE \"#t\" (\"a\" int)";
        QTest::newRow("add column") << "alter Table T add 金额 float"
                                    << "ALTER TABLE \"T\" ADD COLUMN \"金额\" float";
        QTest::newRow("insert values") << "insert into T (a, b) values (1, N'x''y'), (-2, NULL)"
                                       << "INSERT INTO \"T\" (\"a\", \"b\") VALUES (1, 'x''y'), (-2, NULL)";
        QTest::newRow("insert values, literals then expressions")
            << "insert into T (a, b) values (1,/* c */'x'),\r\n(-2, 1 + 1), (3, 'z')"
            << "INSERT INTO \"T\" (\"a\", \"b\") VALUES (1, 'x'), (-2, 1 + 1), (3, 'z')";
        QTest::newRow("insert values, an expression first")
            << "insert into T (a, b) values ('a' + 'b', 2), (3, null)"
            << "INSERT INTO \"T\" (\"a\", \"b\") VALUES ('a' || 'b', 2), (3, NULL)";
        // The brackets around the select and the missing into are both accepted.
        QTest::newRow("insert bracketed select")
            << "insert T (a) (select a from #u where ID > 3)"
            << "INSERT INTO \"T\" (\"a\") SELECT \"a\" FROM \"#u\" WHERE \"ID\" > 3";
    }

    void translation()
    {
        QFETCH(QString, client);
        QFETCH(QString, sqlite);
        // Each client text must parse to exactly one statement.
        const std::vector<sql::ast::Statement> statements = sql::parseBatch(client);
        QCOMPARE(statements.size(), size_t(1));
        QCOMPARE(sqliteText(statements.front()), sqlite);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("message");

        QTest::newRow("statement") << "merge into T using S on 1=1"
                                   << "不支持的SQL语句: merge";
        QTest::newRow("later statement") << "select 1\r\ntruncate table 客户基本数据"
                                         << "不支持的SQL语句: truncate";
        QTest::newRow("cross apply") << "select * from 客户基本数据 cross apply f(ID)"
                                     << "不支持的SQL语法: cross (第1行)";
        QTest::newRow("table hint") << "select * from 客户基本数据\r\nwith (nolock)"
                                    << "不支持的SQL语法: with (第2行)";
        QTest::newRow("top percent") << "select top 10 percent * from 客户基本数据"
                                     << "不支持的SQL语法: percent (第1行)";
        QTest::newRow("function") << "select datediff(day, ID, ID) from 客户基本数据"
                                  << "不支持的SQL函数: datediff (第1行)";
        QTest::newRow("type") << "create table x (a xml)"
                              << "不支持的数据类型: xml (第1行)";
        // Lengths outside 1 to 8000 are refused.
        QTest::newRow("varchar(0)") << "create table x (a varchar(0))"
                                    << "字段a的长度无效: varchar(0)，长度只能是1到8000 (第1行)";
        QTest::newRow("varchar(99999)") << "alter Table 客户基本数据 add 备用 varchar(99999) null"
                                        << "字段备用的长度无效: varchar(99999)，长度只能是1到8000 (第1行)";
        // 联系人 already holds two-character values such as 张三, so it cannot become varchar(1).
        QTest::newRow("narrower than the data") << "alter Table 客户基本数据 alter COLUMN  联系人 varchar(1) null\r\nselect 1"
                                                << "字段联系人已有2个字符的数据，不能改为varchar(1)";
        // Only identity(1,1) is supported.
        QTest::newRow("identity seed") << "create table x (ID int identity(100,1))"
                                       << "不支持的SQL语法: identity(100,1) (第1行)";
        QTest::newRow("open string") << "select * from 客户基本数据\r\nwhere 公司名称 = '上海"
                                     << "字符串缺少结束的单引号 (第2行)";
        QTest::newRow("incomplete") << "select * from 客户基本数据 where"
                                    << "SQL语法错误: 语句不完整 (第1行)";
        QTest::newRow("stray symbol") << "select * from 客户基本数据 where ID = )"
                                      << "SQL语法错误: ) 附近 (第1行)";
        QTest::newRow("unknown character") << "select @x"
                                           << "无法识别的字符 '@'";
        QTest::newRow("argument count") << "select len(1, 2)"
                                        << "函数 len 的参数个数不对";
        // SQLite's own messages come through unchanged.
        QTest::newRow("no such table") << "select * from 无此表"
                                       << "no such table: 无此表";
        QTest::newRow("no such column") << "select 无此列 from 客户基本数据"
                                        << "no such column: 无此列";
        // query needs the last statement to return rows.
        QTest::newRow("not a query") << "delete from 客户基本数据"
                                     << "最后一条语句不是返回数据的查询";
    }

    void errors()
    {
        QFETCH(QString, batch);
        QFETCH(QString, message);
        const QString error = query(batch);
        QVERIFY2(error.contains(message), qPrintable(error));
        // After each error the table still has six rows, and 联系人 is still varchar(30), so no
        // refused alter took effect.
        QCOMPARE(query(QStringLiteral("select count(*) from 客户基本数据")), QStringLiteral("6"));
        const auto columns = columnsOf(QStringLiteral("客户基本数据"));
        QCOMPARE(std::count_if(columns.begin(), columns.end(),
                               [](const wire::Column &c) { return c.name == QStringLiteral("联系人") && c.size == 30; }),
                 1);
    }

    void failedBatchLeavesNothing()
    {
        // Every statement before the failing select changes something: a temp table, a new table,
        // a row and a dropped column.
        const QString error =
            execute("select * into #x from 客户基本数据\r\ncreate table 新表 (a int)\r\n"
                    "insert into 客户基本数据 (公司名称) values ('x')\r\nalter table 客户基本数据 drop column 省市\r\n"
                    "select * from 无此表");
        QVERIFY(error.contains(QStringLiteral("无此表")));
        // None of it remains, so the whole batch was undone, including the temp table.
        QCOMPARE(raw("SELECT count(*) FROM sqlite_temp_master WHERE name = '#x'"), QStringLiteral("0"));
        QCOMPARE(raw("SELECT count(*) FROM sqlite_master WHERE name = '新表'"), QStringLiteral("0"));
        QCOMPARE(query("select count(*) from 客户基本数据"), QStringLiteral("6"));
        QCOMPARE(query("select count(省市) from 客户基本数据"), QStringLiteral("6"));
    }

    // "select … into" gives the new table the source's declared types, whatever the way to it.
    void selectIntoKeepsTypes_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("table");

        QTest::newRow("top 0") << "select top 0 *  into 新表 from  类型表"
                               << "新表";
        QTest::newRow("derived table into temp")
            << "select  *  into #wang from\r\n (select * from  类型表\r\nwhere e like '%x%'\r\n) as t"
            << "#wang";
        QTest::newRow("union") << "select * into #u from (select * from 类型表 union select * from 类型表) as t"
                               << "#u";
    }

    void selectIntoKeepsTypes()
    {
        QFETCH(QString, batch);
        QFETCH(QString, table);
        using wire::FieldType;
        // int, smallint → Integer; float, money → Float; bit → Boolean; datetime → DateTime;
        // varchar and nvarchar keep their length as String; text → Memo.
        const std::vector<wire::Column> expected{{"ID", FieldType::Integer, 0}, {"a", FieldType::Integer, 0},
                                                 {"b", FieldType::Float, 0},    {"c", FieldType::Boolean, 0},
                                                 {"d", FieldType::DateTime, 0}, {"e", FieldType::String, 60},
                                                 {"f", FieldType::Memo, 0},     {"g", FieldType::String, 8},
                                                 {"h", FieldType::Float, 0},    {"i", FieldType::Integer, 0}};
        QCOMPARE(columnsOf("类型表"), expected);
        QCOMPARE(execute(batch), QString());
        QCOMPARE(columnsOf(table), expected);
    }

    // The copy numbers new rows after the highest copied ID and never hands out a deleted one again;
    // SQL Server gives no identity to a union's copy.
    void identityAfterSelectInto_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");

        // The copy's identity continues from 9: 10, then 11, and the deleted 10 is not reused.
        QTest::newRow("table copy") << "select * into 副本2 from 客户基本数据"
                                    << "副本2"
                                    << "10;11";
        // #wang holds IDs 1 and 3, so new rows get 4 and then 5.
        QTest::newRow("working copy") << searchShanghai << "#wang"
                                      << "4;5";
        // An empty copy numbers from 1.
        QTest::newRow("structure only") << "select top 0 *  into 新表 from  默认表结构"
                                        << "新表"
                                        << "1;2";
        // A union's copy has no identity, so both IDs are NULL.
        QTest::newRow("union copy")
            << "select * into #u from (select * from 客户基本数据 union all select * from 客户副本) as t"
            << "#u"
            << "NULL;NULL";
    }

    // Inserts a row, deletes it, inserts another, and joins both IDs.
    void identityAfterSelectInto()
    {
        QFETCH(QString, batch);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        QCOMPARE(execute(batch), QString());
        QCOMPARE(execute("insert into " + table + " (公司名称) values ('新1')"), QString());
        const QString first = query("select ID from " + table + " where 公司名称 = '新1'");
        QCOMPARE(execute("delete from " + table + " where 公司名称 = '新1'\r\ninsert into " + table
                         + " (公司名称) values ('新2')"),
                 QString());
        QCOMPARE(first + ";" + query("select ID from " + table + " where 公司名称 = '新2'"), expected);
    }

    void indexNamesPerTable_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("expected");

        // Both tables keep an index called 密级索引, each stored under its table's prefix.
        QTest::newRow("same name on two tables") << "create index 密级索引 on 客户副本(密级)"
                                                 << "sqlite_master"
                                                 << "客户副本.密级索引;客户基本数据.密级索引";
        QTest::newRow("temp table index")
            << "select * into #wang from 客户基本数据\r\ncreate index 密级索引 on #wang(密级)"
            << "sqlite_temp_master"
            << "#wang.密级索引";
    }

    void indexNamesPerTable()
    {
        QFETCH(QString, batch);
        QFETCH(QString, master);
        QFETCH(QString, expected);
        QCOMPARE(execute(batch), QString());
        QCOMPARE(raw("SELECT name FROM " + master + " WHERE name LIKE '%密级索引' ORDER BY name"), expected);
    }

    // SQLite cannot alter a column: the rebuilt table keeps rows, indexes and the identity sequence.
    void alterColumnRebuilds_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("nextId");

        // Deleting ID 9 before the rebuild checks that the sequence survives: the next ID is 10,
        // not max+1, which would be 9.
        QTest::newRow("table")
            << "create index 联系人索引 on 客户基本数据(联系人)\r\ndelete from 客户基本数据 where ID = 9"
            << "客户基本数据"
            << "1;2;3;5;8"
            << "10";
        // In #wang, IDs 1 and 3 less 3 leave 1; the next ID is 4, past the deleted 3.
        QTest::newRow("working copy")
            << searchShanghai + "\r\ncreate index 联系人索引 on #wang(联系人)\r\ndelete from #wang where ID = 3"
            << "#wang"
            << "1"
            << "4";
    }

    void alterColumnRebuilds()
    {
        QFETCH(QString, setup);
        QFETCH(QString, table);
        QFETCH(QString, rows);
        QFETCH(QString, nextId);
        QCOMPARE(execute(setup), QString());
        const QString indexes = indexesOf(table);
        QVERIFY(indexes.contains(QStringLiteral("联系人索引")));

        // The rebuild has to keep the index list, the rows, their values and the sequence, and to
        // change the column's size.
        QCOMPARE(execute("alter Table " + table + " alter COLUMN  联系人 varchar(60) null"), QString());

        QCOMPARE(indexesOf(table), indexes);
        QCOMPARE(query("select ID from " + table + " order by ID"), rows);
        QCOMPARE(query("select 联系人 from " + table + " where ID = 1"), QStringLiteral("张三"));
        const auto columns = columnsOf(table);
        const auto contact = std::find_if(columns.begin(), columns.end(),
                                          [](const wire::Column &c) { return c.name == QStringLiteral("联系人"); });
        QVERIFY(contact != columns.end());
        QCOMPARE(contact->size, 60);
        QCOMPARE(execute("insert into " + table + " (公司名称) values ('新')"), QString());
        QCOMPARE(query("select ID from " + table + " where 公司名称 = '新'"), nextId);
    }

    void dropIndexedColumn()
    {
        QCOMPARE(execute("alter Table 客户基本数据 DROP column 省市"), QString());
        // The index on 省市 goes with the column; the other two remain.
        QCOMPARE(indexesOf("客户基本数据"), QStringLiteral("客户基本数据.ID索引;客户基本数据.密级索引"));
        QVERIFY(query("select 省市 from 客户基本数据").contains(QStringLiteral("no such column")));
        QCOMPARE(query("select count(县市) from 客户基本数据"), QStringLiteral("6"));
    }

    // A long "or ID=…" list from saving back stays within SQLite's expression depth.
    void longIdList()
    {
        // 3000 OR terms, as saving back builds them; all six existing IDs fall among them.
        QStringList lines{QStringLiteral("delete from 客户基本数据"), QStringLiteral("where id=1")};
        for (int id = 2; id <= 3000; ++id)
            lines << QStringLiteral("or  id=%1").arg(id);
        qint64 changes = 0;
        QCOMPARE(execute(lines.join(QStringLiteral("\r\n")), &changes), QString());
        QCOMPARE(changes, qint64(6));
    }

    // Nesting deep enough to overflow a thread's stack is refused with a message of its own.
    void deepNestingRefused_data()
    {
        QTest::addColumn<QString>("batch");
        // Wraps inner in levels copies of open and close.
        const auto nest = [](const QString &open, const QString &inner, const QString &close, int levels) {
            return open.repeated(levels) + inner + close.repeated(levels);
        };
        QTest::newRow("brackets") << "select " + nest("(", "1", ")", 7000);
        QTest::newRow("subqueries") << "select " + nest("(select ", "1", ")", 10000);
        QTest::newRow("derived tables") << "select * from " + nest("(select * from ", "客户基本数据", ") as t", 10000);
        QTest::newRow("case") << "select " + nest("case when 1=1 then ", "1", " end", 10000);
        QTest::newRow("not") << "select ID from 客户基本数据 where " + nest("not ", "ID=1", "", 10000);
        QTest::newRow("minus") << "select " + nest("- ", "1", "", 10000);
        QTest::newRow("in subquery") << "select 1 where 1 in " + nest("(select 1 where 1 in ", "(1)", ")", 10000);
    }

    void deepNestingRefused()
    {
        QFETCH(QString, batch);
        // Every shape is refused with this message instead of overflowing the stack, and
        // batchReturnsRows reports false for it.
        QCOMPARE(query(batch), QStringLiteral("SQL语句嵌套过深"));
        QVERIFY(!sql::batchReturnsRows(batch));
        // Shallow nesting, 20 levels, still works.
        QCOMPARE(query("select " + QStringLiteral("(").repeated(20) + "1" + QStringLiteral(")").repeated(20)),
                 QStringLiteral("1"));
    }

    // Flat chains are held and emitted without recursion, however long.
    void longFlatChains_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("expected");
        // 200000 OR terms all match ID 1, so the count is 1.
        QTest::newRow("or") << "select count(*) from 客户基本数据 where ID=1" + QStringLiteral(" or ID=1").repeated(199999)
                            << "1";
        // SQLite's own planning of many "and" terms grows faster than linearly; 20,000 show the shape.
        QTest::newRow("and") << "select count(*) from 客户基本数据 where ID>0" + QStringLiteral(" and ID>0").repeated(19999)
                             << "6";
        // 900 additions of 1 give 900.
        QTest::newRow("plus") << "select 0" + QStringLiteral("+1").repeated(900) << "900";
        // 1000 minus 900 products of 1*1 leaves 100.
        QTest::newRow("minus and times") << "select 1000" + QStringLiteral("-1*1").repeated(900) << "100";
    }

    void longFlatChains()
    {
        QFETCH(QString, batch);
        QFETCH(QString, expected);
        QCOMPARE(query(batch), expected);
    }

    // A "+" chain too long for SQLite's expression depth is its error, not a crash.
    void longPlusChain()
    {
        // The chain exceeds SQLite's expression depth; the result must be an error message, not
        // the sum.
        const QString error = query("select 0" + QStringLiteral("+1").repeated(199999));
        QVERIFY2(!error.isEmpty() && error != QStringLiteral("199999"), qPrintable(error));
    }

    // The paging statement runs on the rowid: a range search, no sorting.
    void pagingUsesRowid()
    {
        // The second-page form with a bound of the 6000th ID.
        const QString page = QStringLiteral("select top 3000 * from 客户基本数据\r\nwhere id>\r\n(select max(ID) from \r\n"
                                            "(select top 6000 ID from 客户基本数据  order by ID) as T)\r\n order by id");
        const auto statements = sql::parseBatch(page);
        sqlite3_stmt *stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db_, ("EXPLAIN QUERY PLAN " + sqliteText(statements.front())).toUtf8().constData(),
                                    -1, &stmt, nullptr),
                 SQLITE_OK);
        QStringList plan;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            plan << value(stmt, 3);
        sqlite3_finalize(stmt);
        const QString text = plan.join(u'\n');
        // ID is declared INTEGER PRIMARY KEY, so it is the rowid, and the page is read as a range
        // search on it.
        QVERIFY2(text.contains(QStringLiteral("SEARCH 客户基本数据 USING INTEGER PRIMARY KEY (rowid>?)")),
                 qPrintable(text));
        // A TEMP B-TREE would mean a sort step, which the page must not need.
        QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(text));
    }

    // The page bound read off the ID order gives the rows SQLite gives for the client's own form.
    void pagesMatchOriginalForm_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("skipped"); // rows before the page; 0 is the client's first-page form
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("expected");

        // Two NULL IDs and a duplicate 5; SQLite orders NULLs first.
        const QString nullIds = QStringLiteral("create table #n (ID int null, a int)\r\n"
                                               "insert into #n values (NULL,1),(NULL,2),(3,3),(5,4),(5,5)");
        const QString empty = QStringLiteral("select top 0 *  into 空表 from  默认表结构");
        // A table of the user's own: IDs in no order, no index on them.
        const QString unindexed = QStringLiteral("create table 用户表 (ID int null, 名称 varchar(10) null)\r\n"
                                                 "insert into 用户表 values (9,'a'),(2,'b'),(5,'c'),(1,'d'),(7,'e')");
        QTest::newRow("first page") << QString() << "客户基本数据" << 0 << 2 << QString() << "1;2";
        QTest::newRow("gap inside") << QString() << "客户基本数据" << 2 << 2 << QString() << "3;5";
        QTest::newRow("after gap") << QString() << "客户基本数据" << 4 << 2 << QString() << "8;9";
        QTest::newRow("odd size") << QString() << "客户基本数据" << 3 << 3 << QString() << "5;8;9";
        QTest::newRow("exactly all") << QString() << "客户基本数据" << 6 << 2 << QString() << "";
        QTest::newRow("past the end") << QString() << "客户基本数据" << 8 << 2 << QString() << "";
        // The top 1 ID is 1; id>1 with 省市='上海' gives 3 and 8.
        QTest::newRow("other condition") << QString() << "客户基本数据" << 1 << 2 << " and 省市='上海'" << "3;8";
        QTest::newRow("temporary") << searchShanghai << "#wang" << 1 << 5 << QString() << "3";
        QTest::newRow("temporary past the end") << searchShanghai << "#wang" << 4 << 5 << QString() << "";
        QTest::newRow("empty first page") << empty << "空表" << 0 << 2 << QString() << "";
        QTest::newRow("empty second page") << empty << "空表" << 2 << 2 << QString() << "";
        // 用户表's IDs sort as 1, 2, 5, 7, 9; with no index on them the result must still follow that
        // order.
        QTest::newRow("unindexed first page") << unindexed << "用户表" << 0 << 2 << QString() << "1;2";
        QTest::newRow("unindexed inside") << unindexed << "用户表" << 2 << 2 << QString() << "5;7";
        QTest::newRow("unindexed last") << unindexed << "用户表" << 4 << 2 << QString() << "9";
        // The bound is NULL, and a comparison with NULL matches nothing.
        QTest::newRow("null IDs first page") << nullIds << "#n" << 0 << 2 << QString() << "";
        QTest::newRow("null IDs inside") << nullIds << "#n" << 2 << 2 << QString() << "";
        // The first three IDs are NULL, NULL and 3, so the bound is 3 and both rows with 5 follow.
        QTest::newRow("null IDs then value") << nullIds << "#n" << 3 << 2 << QString() << "5;5";
        // The bound is 5 and nothing is above it.
        QTest::newRow("duplicate IDs") << nullIds << "#n" << 4 << 2 << QString() << "";
        QTest::newRow("null IDs past the end") << nullIds << "#n" << 9 << 2 << QString() << "";
    }

    void pagesMatchOriginalForm()
    {
        QFETCH(QString, setup);
        QFETCH(QString, table);
        QFETCH(int, skipped);
        QFETCH(int, pageSize);
        QFETCH(QString, condition);
        QFETCH(QString, expected);
        if (!setup.isEmpty())
            QCOMPARE(execute(setup), QString());
        // Skipping 0 uses the client's first-page form: top 1 with >=. Otherwise top skipped with
        // >; for skipped 2 the top 2 IDs are 1 and 2, so the page starts after 2.
        const int top = skipped < 1 ? 1 : skipped;
        const QString comparison = skipped < 1 ? QStringLiteral(">=") : QStringLiteral(">");
        const QString client = QStringLiteral("select top %1 ID from %2\r\nwhere id%3\r\n(select max(ID) from \r\n"
                                              "(select top %4 ID from %2  order by ID) as T)%5\r\n order by id")
                                   .arg(pageSize)
                                   .arg(table, comparison)
                                   .arg(top)
                                   .arg(condition);
        // The client's form run as plain SQLite with max over an ordered LIMIT is the reference
        // the translation must match.
        const QString original = QStringLiteral("SELECT ID FROM \"%1\" WHERE id %2 (SELECT max(ID) FROM (SELECT ID FROM "
                                                "\"%1\" ORDER BY ID LIMIT %3) AS T)%4 ORDER BY id LIMIT %5")
                                     .arg(table, comparison)
                                     .arg(top)
                                     .arg(condition)
                                     .arg(pageSize);
        const auto statements = sql::parseBatch(client);
        // The translation reads the bound at OFFSET top - 1.
        QVERIFY(sqliteText(statements.front()).contains(QStringLiteral("OFFSET %1").arg(top - 1)));
        QCOMPARE(raw(original), expected);
        QCOMPARE(query(client), expected);
    }

    void refineColumns()
    {
        const auto q = engine_->openQuery("select count(*) as n, 1.5 as f, '张' as s, null as z, ID from 客户基本数据");
        using wire::FieldType;
        // Before the first step count(*) has no declared type and is reported as String with size
        // 0.
        QCOMPARE(q->columns().front(), (wire::Column{"n", FieldType::String, 0}));
        QCOMPARE(sqlite3_step(q->stmt()), SQLITE_ROW);
        // Once a row has been read, columns without a declared type are refined from the values;
        // text and NULL give String 255, and ID keeps its declared Integer.
        q->refineColumns();
        const std::vector<wire::Column> expected{{"n", FieldType::Integer, 0},
                                                 {"f", FieldType::Float, 0},
                                                 {"s", FieldType::String, 255},
                                                 {"z", FieldType::String, 255},
                                                 {"ID", FieldType::Integer, 0}};
        QCOMPARE(q->columns(), expected);
    }

    void temporaryTablesArePrivate()
    {
        QTemporaryDir dir;
        // Both connections open one file, so only tables on disk are shared.
        const QByteArray path = dir.filePath("set.db").toUtf8();
        sqlite3 *a = nullptr, *b = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &a), SQLITE_OK);
        QCOMPARE(sqlite3_open(path.constData(), &b), SQLITE_OK);
        {
            SqliteEngine engineA(a), engineB(b);
            engineA.execute("create table T (a int)\r\ninsert into T (a) values (1)\r\nselect * into #t from T");
            QCOMPARE(firstColumn(engineA.openQuery("select a from #t")->stmt()), QStringLiteral("1"));
            // #t is a TEMP table of connection a; b cannot see it.
            QVERIFY_THROWS_EXCEPTION(sql::SqlError, engineB.openQuery("select a from #t"));
        }
        sqlite3_close(a);
        QCOMPARE(sqlite3_open(path.constData(), &a), SQLITE_OK);
        {
            SqliteEngine reopened(a);
            // Closing a discards its temp tables, so a reopened connection cannot see #t either.
            QVERIFY_THROWS_EXCEPTION(sql::SqlError, reopened.openQuery("select a from #t"));
        }
        sqlite3_close(a);
        sqlite3_close(b);
    }

    void columnFromDeclaredType_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");

        using wire::FieldType;
        QTest::newRow("varchar") << "varchar(60)" << int(FieldType::String) << 60;
        QTest::newRow("nchar") << "NCHAR(4)" << int(FieldType::String) << 4;
        QTest::newRow("text") << "text" << int(FieldType::Memo) << 0;
        QTest::newRow("ntext") << "ntext" << int(FieldType::Memo) << 0;
        QTest::newRow("identity") << "INTEGER" << int(FieldType::Integer) << 0;
        QTest::newRow("tinyint") << "tinyint" << int(FieldType::Integer) << 0;
        QTest::newRow("decimal") << "decimal(10,2)" << int(FieldType::Float) << 0;
        QTest::newRow("money") << "money" << int(FieldType::Float) << 0;
        QTest::newRow("bit") << "bit" << int(FieldType::Boolean) << 0;
        QTest::newRow("smalldatetime") << "smalldatetime" << int(FieldType::DateTime) << 0;
        // No declared type gives String with size 0.
        QTest::newRow("none") << "" << int(FieldType::String) << 0;
    }

    void columnFromDeclaredType()
    {
        QFETCH(QString, declared);
        QFETCH(int, type);
        QFETCH(int, size);
        QCOMPARE(sql::columnFromDeclaredType("c", declared), (wire::Column{"c", wire::FieldType(type), size}));
    }

    // firstFromTable gives the first table named after from, with brackets removed, or an empty
    // name for a derived table or no from.
    void firstFromTable_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("table");

        QTest::newRow("table") << "select * from 客户基本数据"
                               << "客户基本数据";
        QTest::newRow("working copy page")
            << "select top 3000 * from #wang\r\nwhere id>=\r\n(select max(ID) from #wang)"
            << "#wang";
        QTest::newRow("brackets and case") << "Select * FROM [表 权限] where 组名='x'"
                                           << "表 权限";
        // The word from inside a string literal is skipped.
        QTest::newRow("from in a string") << "select 'from x' as a from 访问记录"
                                          << "访问记录";
        QTest::newRow("derived table") << "select * from (select * from T) as t"
                                       << "";
        QTest::newRow("none") << "select 1"
                              << "";
    }

    void firstFromTable()
    {
        QFETCH(QString, command);
        QFETCH(QString, table);
        QCOMPARE(sql::firstFromTable(command), table);
    }

    void batchReturnsRows_data()
    {
        QTest::addColumn<QString>("batch");
        QTest::addColumn<bool>("rows");

        QTest::newRow("select") << "Select  count(*) as count1 from #wang" << true;
        // The select into without its index line.
        QTest::newRow("select into") << searchShanghai.section(QStringLiteral("\r\ncreate"), 0, 0) << false;
        // The last statement decides; a drop before it does not matter.
        QTest::newRow("select last") << "drop table #wang\r\nselect 1" << true;
        QTest::newRow("index last") << searchShanghai << false;
        // An unparsable batch counts as returning no rows.
        QTest::newRow("not parsable") << "select * from" << false;
    }

    void batchReturnsRows()
    {
        QFETCH(QString, batch);
        QFETCH(bool, rows);
        QCOMPARE(sql::batchReturnsRows(batch), rows);
    }

    void quoteIdentifier()
    {
        QCOMPARE(sql::quoteIdentifier("#wang"), QStringLiteral("\"#wang\""));
        // A double quote inside the name is doubled.
        QCOMPARE(sql::quoteIdentifier("a\"b"), QStringLiteral("\"a\"\"b\""));
    }
};

QTEST_GUILESS_MAIN(TestSqlEngine)
#include "tst_sql_engine.moc"
