// The same client SQL through velbor-server on SQLite and on PostgreSQL: one table of cases, each run
// on both backends in an account set of its own, giving the same rows, column types and errors; and
// what only the PostgreSQL backend has (servers sharing one database, the database going away).

#include "support/pg_cluster.h"
#include "support/server_fixture.h"

#include <QProcess>
#include <QTest>

using testing::PgCluster;
using testing::ServerFixture;

namespace {

// Rows 1 to 4; 联系人 of row 3 is empty, 省市 of row 4 and 密级 of row 3 are NULL.
const QString starterRows = QStringLiteral(
    "insert into 客户基本数据 (公司名称,联系人,省市,密级,录入) values ('Abc Trading','王','上海',0,'wang'),\r\n"
    "('abc 商行','李','北京',3,'li'),('上海甲公司','','上海',NULL,'wang'),('北京乙','张',NULL,5,'li')");

// Column names and types, then the rows, fields joined by '|'; or "error" and the message.
QStringList resultOf(wire::ClientConnection &c, const QString &query)
{
    // Opens the query under the name s1_dp for all rows. A ServerError becomes the two-line error
    // result, so failures on both backends compare like rows; any other exception passes through.
    try {
        const wire::Packet packet = c.openQuery(QStringLiteral("s1_dp"), query, wire::AllRows);
        QStringList header, lines;
        for (const wire::Column &column : packet.columns)
            header << column.name + u':' + wire::fieldTypeName(column.type);
        lines << header.join(u'|');
        for (const wire::Row &row : packet.rows) {
            QStringList fields;
            for (const QVariant &v : row)
                fields << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            lines << fields.join(u'|');
        }
        return lines;
    } catch (const wire::ServerError &e) {
        return {QStringLiteral("error"), e.message()};
    }
}

} // namespace

class TestBackends : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServerFixture> sqlite_;
    std::unique_ptr<ServerFixture> pg_;
    // Counter behind fresh account set names, so each case starts from its own account set and no
    // setup reaches another case.
    int accountSets_ = 0;

    // pg_ and the second server in serversSharingOneDatabase both start with these, so they share
    // one database of the shared cluster.
    QStringList pgServerArguments() const { return {"--backend", "postgres", "--pg", PgCluster::shared().conninfo()}; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(PgCluster::shared().isRunning(), qPrintable(PgCluster::shared().error()));
        sqlite_ = std::make_unique<ServerFixture>();
        pg_ = std::make_unique<ServerFixture>(pgServerArguments());
        QVERIFY(sqlite_->isRunning());
        QVERIFY(pg_->isRunning());
    }

    // Each row runs against starterRows in a fresh account set; an empty expected list only
    // requires the two backends to agree.
    void corpus_data()
    {
        QTest::addColumn<QString>("setup");    // run first; may fail, and then must leave nothing
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // header and rows; for an error, "error" and a part of its text

        QTest::newRow("client spells names in any case, result as the table defines them")
            << "" << "select id, 公司名称 from 客户基本数据 where iD = 2"
            << QStringList{"ID:integer|公司名称:string", "2|abc 商行"};
        QTest::newRow("like ignores Latin letter case")
            << "" << "select ID from 客户基本数据 where 公司名称 like 'ABC%' order by ID"
            << QStringList{"ID:integer", "1", "2"};
        // ID like '_' keeps the one-digit IDs 1 to 4, and '%商_' keeps only 'abc 商行', which leaves
        // 2.
        QTest::newRow("like without letters, a number taken as its text")
            << "" << "select ID from 客户基本数据 where ID like '_' and 公司名称 like '%商_'"
            << QStringList{"ID:integer", "2"};
        QTest::newRow("not like") << "" << "select ID from 客户基本数据 where 公司名称 not like '%上海%' order by ID"
                                  << QStringList{"ID:integer", "1", "2", "4"};
        // The setup's row becomes ID 5 with the text a, backslash, b; the same pattern finds it,
        // so the backslash escapes nothing.
        QTest::newRow("like takes a backslash as it is")
            << "insert into 客户基本数据 (公司名称) values ('a\\b')"
            << "select ID from 客户基本数据 where 公司名称 like 'a\\b'" << QStringList{"ID:integer", "5"};
        QTest::newRow("+ joins strings") << "" << "select 公司名称 + '/' + 联系人 as 名称 from 客户基本数据 where ID = 1"
                                         << QStringList{"名称:string", "Abc Trading/王"};
        QTest::newRow("+ joins string columns") << "" << "select 联系人 + 省市 as x from 客户基本数据 where ID = 2"
                                                << QStringList{"x:string", "李北京"};
        // Row 2 has 密级 3 and ID 2, so the sum is 5 and stays an integer.
        QTest::newRow("+ adds numbers") << "" << "select 密级 + ID as x from 客户基本数据 where ID = 2"
                                        << QStringList{"x:integer", "5"};
        QTest::newRow("+ with NULL is NULL") << "" << "select 联系人 + 省市 as x from 客户基本数据 where ID = 4"
                                             << QStringList{"x:string", "NULL"};
        QTest::newRow("top N") << "" << "select top 2 ID from 客户基本数据 order by ID desc"
                               << QStringList{"ID:integer", "4", "3"};
        QTest::newRow("count") << "" << "Select  count(*) as count1 from 客户基本数据"
                               << QStringList{"count1:integer", "4"};
        // With row 2 gone, the inner top 1 gives 1, so the page holds IDs 3 and 4; the empty
        // expectation only checks that the backends agree.
        QTest::newRow("page bound")
            << "delete from 客户基本数据 where ID = 2"
            << "select top 2 * from 客户基本数据\r\nwhere id>\r\n(select max(ID) from \r\n"
               "(select top 1 ID from 客户基本数据  order by ID) as T)\r\n order by id"
            << QStringList{};
        // Ordered with NULLs first, the IDs run NULL, NULL, 1, 5, 7, 9; the first three top out at
        // 1, so the next page is 5 and 7.
        QTest::newRow("page bound over a table of the user's own, IDs unindexed and NULLs first")
            << "create table 用户表 (ID int null, 名称 varchar(10) null)\r\n"
               "insert into 用户表 values (9,'a'),(NULL,'b'),(5,'c'),(1,'d'),(7,'e'),(NULL,'f')"
            << "select top 2 ID from 用户表\r\nwhere id>\r\n(select max(ID) from \r\n"
               "(select top 3 ID from 用户表  order by ID) as T)\r\n order by id"
            << QStringList{"ID:integer", "5", "7"};
        QTest::newRow("page bound off an index on IDs, NULLs first")
            << "create table 用户表 (ID int null, 名称 varchar(10) null)\r\ncreate index ID索引 on 用户表(ID)\r\n"
               "insert into 用户表 values (9,'a'),(NULL,'b'),(5,'c'),(1,'d'),(7,'e'),(NULL,'f')"
            << "select top 2 ID from 用户表\r\nwhere id>\r\n(select max(ID) from \r\n"
               "(select top 3 ID from 用户表  order by ID) as T)\r\n order by id"
            << QStringList{"ID:integer", "5", "7"};
        // The first two IDs are both NULL, so max is NULL and id > NULL holds for no row, which
        // leaves only the header.
        QTest::newRow("page bound among NULL IDs")
            << "create table 用户表 (ID int null, 名称 varchar(10) null)\r\ncreate index ID索引 on 用户表(ID)\r\n"
               "insert into 用户表 values (9,'a'),(NULL,'b'),(5,'c'),(1,'d'),(7,'e'),(NULL,'f')"
            << "select top 2 ID from 用户表\r\nwhere id>\r\n(select max(ID) from \r\n"
               "(select top 2 ID from 用户表  order by ID) as T)\r\n order by id"
            << QStringList{"ID:integer"};
        // IDs 1 and 3 match directly, 北京 adds row 2 and 上海 adds rows 1 and 3; row 4, with 省市 NULL,
        // matches none of the terms.
        QTest::newRow("or terms on one column give the rows of the or chain")
            << "" << "select ID from 客户基本数据 where ID=1 or id='3' or ID=3 or 省市='北京' or 省市=N'上海' or ID=99 order by ID"
            << QStringList{"ID:integer", "1", "2", "3"};
        QTest::newRow("select into a working copy")
            << "select  *  into #admin from\r\n (select * from  客户基本数据\r\nwhere 省市 like '%上海%'\r\n) as t\r\n"
               "create index ID索引 on #admin(ID)"
            << "select ID, 省市 from #admin order by ID" << QStringList{"ID:integer|省市:string", "1|上海", "3|上海"};
        // The second #甲 has the column Name; the query reads it, and the table NewT, in other
        // letter cases.
        QTest::newRow("names after working copies come and go beside a new table")
            << "select id into #甲 from 客户基本数据\r\ndrop table #甲\r\n"
               "select 公司名称 as Name into #甲 from 客户基本数据\r\ncreate table NewT (Code int null)"
            << "select name from #甲 where NAME like 'abc%' and 0 = (select count(*) from newt) order by naME"
            << QStringList{"Name:string", "Abc Trading", "abc 商行"};
        QTest::newRow("select top 0 into keeps the identity")
            << "select top 0 *  into 新表 from  客户基本数据\r\ninsert into 新表 (公司名称) values ('x')"
            << "select ID, 公司名称 from 新表" << QStringList{"ID:integer|公司名称:string", "1|x"};
        // Deleting row 4 does not free its number, so the new row takes 5.
        QTest::newRow("identity never reuses a deleted number")
            << "delete from 客户基本数据 where ID = 4\r\ninsert into 客户基本数据 (公司名称) values ('新')"
            << "select max(ID) as m from 客户基本数据" << QStringList{"m:integer", "5"};
        // An explicit 7 moves the identity on, so the next insert gets 8.
        QTest::newRow("identity continues after a given number")
            << "select top 0 *  into 副本 from  客户基本数据\r\ninsert into 副本 (ID, 公司名称) values (7, 'a')\r\n"
               "insert into 副本 (公司名称) values ('b')"
            << "select ID from 副本 order by ID" << QStringList{"ID:integer", "7", "8"};
        QTest::newRow("isnull") << "" << "select isnull(省市, '无') as s from 客户基本数据 order by ID"
                                << QStringList{"s:string", "上海", "北京", "上海", "无"};
        QTest::newRow("getdate") << "" << "select count(*) as n from 客户基本数据 where getdate() > '2020-01-01'"
                                 << QStringList{"n:integer", "4"};
        // 'ab  ' counts 2, and row 3's empty contact counts 0.
        QTest::newRow("len leaves out trailing blanks")
            << "update 客户基本数据 set 联系人 = 'ab  ' where ID = 1"
            << "select len(联系人) as n from 客户基本数据 where ID = 1 or ID = 3 order by ID"
            << QStringList{"n:integer", "2", "0"};
        QTest::newRow("substring") << "" << "select substring(公司名称, 1, 3) as s from 客户基本数据 where ID = 1"
                                   << QStringList{"s:string", "Abc"};
        QTest::newRow("union removes duplicates")
            << "" << "select 省市 from 客户基本数据 where ID = 1 or ID = 3 union select 省市 from 客户基本数据 where ID = 1"
            << QStringList{"省市:string", "上海"};
        QTest::newRow("union all keeps them")
            << "" << "select 省市 from 客户基本数据 where ID = 1 union all select 省市 from 客户基本数据 where ID = 3"
            << QStringList{"省市:string", "上海", "上海"};
        // Row 3 counts for its empty 联系人 and row 4 for its NULL 省市, which gives 2.
        QTest::newRow("empty string is not NULL")
            << "" << "select count(*) as n from 客户基本数据 where 联系人 = '' or 省市 is null"
            << QStringList{"n:integer", "2"};
        QTest::newRow("NULL sorts first") << "" << "select 密级 from 客户基本数据 order by 密级"
                                          << QStringList{"密级:integer", "NULL", "0", "3", "5"};
        QTest::newRow("an item named as a column orders by the item")
            << "" << "select 密级 as ID from 客户基本数据 order by ID"
            << QStringList{"ID:integer", "NULL", "0", "3", "5"};
        // '3' is compared as the number 3, so 密级 3 (row 2) and 5 (row 4) pass, and NULL does not.
        QTest::newRow("quoted number compares as a number")
            << "" << "select ID from 客户基本数据 where 密级 >= '3' order by ID" << QStringList{"ID:integer", "2", "4"};
        QTest::newRow("money and dates")
            << "create table 金额表 (ID int identity(1,1) primary key, 金额 money null, 日期 datetime null)\r\n"
               "insert into 金额表 (金额, 日期) values (12.5, '2024-03-01 08:30:00')"
            << "select 金额, 日期 from 金额表" << QStringList{"金额:float|日期:datetime", "12.5|2024-03-01 08:30:00"};
        QTest::newRow("a date alone in a datetime column reads as written")
            << "create table 日期表 (ID int identity(1,1) primary key, 日期 datetime null)\r\n"
               "insert into 日期表 (日期) values ('2024-03-01')\r\ninsert into 日期表 (日期) values ('2024-03-02 08:30:00')"
            << "select 日期 from 日期表 where 日期 >= '2024-03-01' order by ID"
            << QStringList{"日期:datetime", "2024-03-01", "2024-03-02 08:30:00"};
        // Only 密级 3 and 5 lie strictly between 2.5 and 10, which gives rows 2 and 4; the literals
        // come back as floats.
        QTest::newRow("numbers with an exponent")
            << "" << "select ID, 1e-7 as x, 2.5E3 as y from 客户基本数据 where 密级 > 2.5e0 and 密级 < 1E+1 order by ID"
            << QStringList{"ID:integer|x:float|y:float", "2|1e-07|2500", "4|1e-07|2500"};
        QTest::newRow("computed columns without a name have none")
            << "" << "select count(*), max(ID), 1 + 1, ID from 客户基本数据 group by ID order by ID desc"
            << QStringList{":integer|:integer|:integer|ID:integer", "1|4|2|4", "1|3|2|3", "1|2|2|2", "1|1|2|1"};
        // In 'Abc Trading', b is at 2 and the first a at or after position 2 is at 7. In 'abc 商行',
        // 商行 starts at 5. An empty pattern gives 0, and row 4's NULL 省市 gives NULL.
        QTest::newRow("charindex")
            << ""
            << "select charindex('b', 公司名称) as a, charindex('X', 公司名称) as b, charindex('a', 公司名称, 2) as c,"
               " charindex('', 公司名称) as d, charindex('商行', 公司名称) as e, charindex('x', 省市) as f"
               " from 客户基本数据 where ID = 1 or ID = 2 or ID = 4 order by ID"
            << QStringList{"a:integer|b:integer|c:integer|d:integer|e:integer|f:integer", "2|0|7|0|0|0",
                           "2|0|0|0|5|0", "0|0|0|0|0|NULL"};
        // Style 120 cut to 10 characters gives the date alone, char(12) pads that date with two
        // blanks, and 121 adds milliseconds.
        QTest::newRow("convert dates to text by style")
            << "create table 金额表 (ID int identity(1,1) primary key, 金额 money null, 日期 datetime null)\r\n"
               "insert into 金额表 (金额, 日期) values (12.5, '2024-03-01 08:30:05')"
            << "select convert(varchar(10), 日期, 120) as a, convert(varchar, 日期, 120) as b, convert(varchar(8), 日期, 112)"
               " as c, convert(char(12), 日期, 23) as d, convert(varchar, 日期, 108) as e, convert(varchar, 日期, 121) as f"
               " from 金额表"
            << QStringList{"a:string|b:string|c:string|d:string|e:string|f:string",
                           "2024-03-01|2024-03-01 08:30:05|20240301|2024-03-01  |08:30:05|2024-03-01 08:30:05.000"};
        // Cast to int, money 12.5 and float -7.75 give 12 and -7. Money keeps four decimals
        // (3.1416), ' 12 ' plus 1 gives 13, and decimal(10,1) rounds -7.75 to -7.8.
        QTest::newRow("convert numbers and text")
            << "create table 金额表 (ID int identity(1,1) primary key, 金额 money null, 数 float null)\r\n"
               "insert into 金额表 (金额, 数) values (12.5, -7.75)"
            << "select convert(varchar, 金额) as a, convert(int, 金额) as b, convert(int, 数) as c, convert(money, '3.14159')"
               " as d, convert(int, ' 12 ') + 1 as e, convert(varchar(5), ID) + '号' as f, convert(decimal(10,1), 数) as g,"
               " convert(float, '1e-7') as h, convert(varchar, 数 * 1e-6) as i, convert(int, NULL) as j from 金额表"
            << QStringList{"a:string|b:integer|c:integer|d:float|e:integer|f:string|g:float|h:float|i:string|j:integer",
                           "12.5|12|-7|3.1416|13|1号|-7.8|1e-07|-7.75e-06|NULL"};
        // Three spellings of a date all read as datetimes; a value at midnight prints as the date
        // alone.
        QTest::newRow("convert text to dates")
            << "create table 日期表 (ID int identity(1,1) primary key, 日期 varchar(30) null)\r\n"
               "insert into 日期表 (日期) values ('2024-3-1')\r\ninsert into 日期表 (日期) values ('20240302 08:30')\r\n"
               "insert into 日期表 (日期) values ('2024/03/03 08:30:05.5')"
            << "select convert(datetime, 日期) as a, convert(date, 日期) as b, convert(datetime, 日期, 120) from 日期表 order by ID"
            << QStringList{"a:datetime|b:datetime|:datetime", "2024-03-01|2024-03-01|2024-03-01",
                           "2024-03-02 08:30:00|2024-03-02|2024-03-02 08:30:00",
                           "2024-03-03 08:30:05.5|2024-03-03|2024-03-03 08:30:05.5"};
        QTest::newRow("convert refuses text that is no number")
            << "" << "select convert(int, 公司名称) from 客户基本数据 where ID = 1" << QStringList{"error", "Abc Trading"};
        QTest::newRow("convert refuses a fraction in text for int")
            << "" << "select convert(int, '12.5') as n" << QStringList{"error", "12.5"};
        QTest::newRow("convert refuses text that is no date")
            << "" << "select convert(datetime, 公司名称) from 客户基本数据 where ID = 1" << QStringList{"error", "Abc Trading"};
        QTest::newRow("a convert style the backends do not give is named")
            << "" << "select convert(varchar, getdate(), 130) as d" << QStringList{"error", "convert(varchar, …, 130)"};
        QTest::newRow("a convert type the backends do not give is named")
            << "" << "select convert(bit, 1) as d" << QStringList{"error", "convert(bit)"};
        // If either create failed, the whole setup would be undone and the query would find no
        // such column, so success shows the two long, similar index names did not collide.
        QTest::newRow("index names longer than a backend keeps stay apart")
            << "alter table 客户基本数据 add 很长很长很长很长的备用字段名称甲 varchar(10) null\r\n"
               "alter table 客户基本数据 add 很长很长很长很长的备用字段名称乙 varchar(10) null\r\n"
               "create index 很长很长很长很长的备用字段名称甲索引 on 客户基本数据(很长很长很长很长的备用字段名称甲)\r\n"
               "create index 很长很长很长很长的备用字段名称乙索引 on 客户基本数据(很长很长很长很长的备用字段名称乙)\r\n"
               "update 客户基本数据 set 很长很长很长很长的备用字段名称乙 = 'z' where ID = 1"
            << "select ID, 很长很长很长很长的备用字段名称乙 from 客户基本数据 where 很长很长很长很长的备用字段名称乙 = 'z'"
            << QStringList{"ID:integer|很长很长很长很长的备用字段名称乙:string", "1|z"};
        // The second create reuses the name, so the whole setup is undone, including the added
        // column, and the query fails naming that column.
        QTest::newRow("an index name is refused twice on one table")
            << "alter table 客户基本数据 add 很长很长很长很长的备用字段名称甲 varchar(10) null\r\n"
               "create index 很长很长很长很长的备用字段名称甲索引 on 客户基本数据(很长很长很长很长的备用字段名称甲)\r\n"
               "create index 很长很长很长很长的备用字段名称甲索引 on 客户基本数据(ID)"
            << "select count(*) as n from 客户基本数据 where 很长很长很长很长的备用字段名称甲 is null"
            << QStringList{"error", "很长很长很长很长的备用字段名称甲"};
        // After the updates, the pairs 赵/上海, 李/广州, empty/上海 and 张/NULL are all distinct and come
        // back in ID order.
        QTest::newRow("distinct gives rows in the order the table has them")
            << "update 客户基本数据 set 省市 = '广州' where ID = 2\r\nupdate 客户基本数据 set 联系人 = '赵' where ID = 1"
            << "select distinct 联系人, 省市 from 客户基本数据"
            << QStringList{"联系人:string|省市:string", "赵|上海", "李|广州", "|上海", "张|NULL"};
        // 密级 - 密级 is 0 except for row 3, where it is NULL, so rows 1 and 4 merge into 上海|0 and
        // three pairs remain.
        QTest::newRow("distinct led by an indexed column gives its values in order")
            << "update 客户基本数据 set 省市 = '广州' where ID = 2\r\nupdate 客户基本数据 set 省市 = '上海' where ID = 4"
            << "select distinct 省市, 密级 - 密级 as z from 客户基本数据"
            << QStringList{"省市:string|z:integer", "上海|0", "上海|NULL", "广州|0"};
        QTest::newRow("bit column") << "" << "select 管理员, 限制查询 from 组权限"
                                    << QStringList{"管理员:boolean|限制查询:boolean", "true|false"};
        QTest::newRow("update from")
            << "update 客户基本数据 set 联系人 = '改' from 客户基本数据 where ID = 1"
            << "select 联系人 from 客户基本数据 where ID = 1" << QStringList{"联系人:string", "改"};
        QTest::newRow("structure changes")
            << "alter table 客户基本数据 add 备用 varchar(10) null\r\nupdate 客户基本数据 set 备用 = 'xyz' where ID = 1\r\n"
               "alter table 客户基本数据 alter column 备用 varchar(20) null\r\nalter table 客户基本数据 drop column 邮政编码"
            << "select 备用 from 客户基本数据 where ID = 1" << QStringList{"备用:string", "xyz"};
        QTest::newRow("a working copy made after a column grew has the wider column")
            << "alter table 客户基本数据 add 备用 varchar(5) null\r\nselect * into #早 from 客户基本数据\r\n"
               "alter table 客户基本数据 alter column 备用 varchar(10) null\r\n"
               "update 客户基本数据 set 备用 = '一二三四五六七八九十' where ID = 1\r\nselect * into #晚 from 客户基本数据"
            << "select 备用 from #晚 where ID = 1" << QStringList{"备用:string", "一二三四五六七八九十"};
        // Shrinking to 5 would cut the 11-character 'Abc Trading', so the alter fails and the
        // value stays.
        QTest::newRow("a column cannot shrink below its values")
            << "alter table 客户基本数据 alter column 公司名称 varchar(5) null"
            << "select 公司名称 from 客户基本数据 where ID = 1" << QStringList{"公司名称:string", "Abc Trading"};
        // The second insert names a missing table, so the first insert is undone too and the count
        // stays 4.
        QTest::newRow("a batch failing half way leaves nothing")
            << "insert into 客户基本数据 (公司名称) values ('半')\r\ninsert into 无此表 (a) values (1)"
            << "select count(*) as n from 客户基本数据" << QStringList{"n:integer", "4"};
        QTest::newRow("errors carry the backend's text") << "" << "select * from 无此表"
                                                         << QStringList{"error", "无此表"};
        QTest::newRow("a construct outside the subset is named")
            << "" << "select * from 客户基本数据 cross join 组权限" << QStringList{"error", "cross"};
    }

    void corpus()
    {
        QFETCH(QString, setup);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        std::vector<QStringList> results;
        // SQLite first, then PostgreSQL, each in a new account set filled with starterRows.
        for (ServerFixture *server : {sqlite_.get(), pg_.get()}) {
            const auto c = server->connect(QStringLiteral("corpus%1").arg(++accountSets_));
            c->execute(QStringLiteral("runsql_dp"), starterRows);
            // Setup errors are swallowed because some cases expect their setup to fail and be
            // undone.
            if (!setup.isEmpty()) {
                try {
                    c->execute(QStringLiteral("runsql_dp"), setup);
                } catch (const wire::ServerError &) {
                }
            }
            results.push_back(resultOf(*c, query));
        }
        const QStringList &onSqlite = results[0], &onPg = results[1];
        // Backend messages differ, so for an error only the expected fragment is looked for in
        // each one.
        if (expected.value(0) == QLatin1StringView("error")) {
            QCOMPARE(onSqlite.value(0), QStringLiteral("error"));
            QCOMPARE(onPg.value(0), QStringLiteral("error"));
            QVERIFY2(onSqlite.value(1).contains(expected[1]), qPrintable(onSqlite.value(1)));
            QVERIFY2(onPg.value(1).contains(expected[1]), qPrintable(onPg.value(1)));
            return;
        }
        // Both backends must give the same header and rows before those rows are held to the
        // table.
        QCOMPARE(onPg, onSqlite);
        if (!expected.isEmpty()) {
            // An empty header in the table only skips the names.
            QCOMPARE(onSqlite.mid(1), expected.mid(1));
            if (!expected[0].isEmpty())
                QCOMPARE(onSqlite[0], expected[0]);
        }
    }

    // A change set gives the same outcome row by row on both backends: rows located by their old
    // values (NULL and the empty string among them, which stay apart), a row changed meanwhile, a row matching two, an
    // unknown column and a failing statement each fail alone, and the others are saved; with an
    // insert among them or without, many changes or few.
    void changeSet_data()
    {
        QTest::addColumn<QList<int>>("picked"); // of the changes below
        QTest::addColumn<QList<bool>>("saved");
        QTest::addColumn<QStringList>("rows");
        // Rows read ID|联系人|备注. Change 1 fails because change 0 already moved row 1's contact off
        // 王. Change 3 fails because 上海 matches rows 1 and 3, change 4 names no such column and
        // change 6 fails as a statement. Change 7 deletes row 2, and the insert becomes row 5 with
        // a NULL contact and an empty remark.
        QTest::newRow("every kind of failure, and an insert")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << QList<bool>{true, false, true, false, false, true, false, true, true}
            << QStringList{"1|改1|NULL", "3|改3|NULL", "4|张|按空值找到", "5|NULL|"};
        QTest::newRow("every kind of failure, no insert")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << QList<bool>{true, false, true, false, false, true, false, true}
            << QStringList{"1|改1|NULL", "3|改3|NULL", "4|张|按空值找到"};
        // Without change 7, row 2 stays.
        QTest::newRow("a row matching two") << QList<int>{0, 3, 5} << QList<bool>{true, false, true}
                                            << QStringList{"1|改1|NULL", "2|李|NULL", "3|改3|NULL", "4|张|NULL"};
        QTest::newRow("a failing statement") << QList<int>{0, 6, 5} << QList<bool>{true, false, true}
                                             << QStringList{"1|改1|NULL", "2|李|NULL", "3|改3|NULL", "4|张|NULL"};
        QTest::newRow("rows changed meanwhile")
            << QList<int>{0, 1, 2, 5, 7} << QList<bool>{true, false, true, true, true}
            << QStringList{"1|改1|NULL", "3|改3|NULL", "4|张|按空值找到"};
        // Change 0, then 250 copies of change 1, each failing once row 1's contact is 改1, then
        // changes 5 and 3.
        QList<int> many{0};
        QList<bool> manySaved{true};
        for (int i = 0; i < 250; ++i) {
            many << 1;
            manySaved << false;
        }
        QTest::newRow("250 rows changed meanwhile among others")
            << (many + QList<int>{5, 3}) << (manySaved + QList<bool>{true, false})
            << QStringList{"1|改1|NULL", "2|李|NULL", "3|改3|NULL", "4|张|NULL"};
    }

    void changeSet()
    {
        QFETCH(QList<int>, picked);
        QFETCH(QList<bool>, saved);
        QFETCH(QStringList, rows);
        using Kind = wire::Change::Kind;
        // Each change holds its kind, the old values that locate the row (empty for the insert)
        // and the new values (empty for a delete).
        const std::vector<wire::Change> kinds{
            {Kind::Update, {{"ID", 1}, {"公司名称", "Abc Trading"}}, {{"联系人", "改1"}}},
            {Kind::Update, {{"ID", 1}, {"联系人", "王"}}, {{"联系人", "旧值已变"}}},
            {Kind::Update, {{"公司名称", "北京乙"}, {"省市", QVariant()}}, {{"备注", "按空值找到"}}},
            {Kind::Delete, {{"省市", "上海"}}, {}},
            {Kind::Update, {{"ID", 2}, {"无此字段", "x"}}, {{"联系人", "不应保存"}}},
            {Kind::Update, {{"ID", 3}, {"联系人", ""}, {"密级", QVariant()}}, {{"联系人", "改3"}}},
            {Kind::Update, {{"ID", 4}}, {{"ID", 1}}},
            {Kind::Delete, {{"ID", 2}}, {}},
            {Kind::Insert, {}, {{"公司名称", "新"}, {"备注", ""}}},
        };
        std::vector<wire::Change> changes;
        for (int i : picked)
            changes.push_back(kinds[size_t(i)]);
        for (ServerFixture *server : {sqlite_.get(), pg_.get()}) {
            const auto c = server->connect(QStringLiteral("changes%1").arg(++accountSets_));
            c->execute(QStringLiteral("runsql_dp"), starterRows);
            // Applies the changes to the rows of the query under the name khzl_dp; the ok flags of
            // the results must match saved in order.
            const auto results = c->apply(QStringLiteral("khzl_dp"), QStringLiteral("select * from 客户基本数据"), changes);
            QList<bool> outcome;
            for (const auto &r : results)
                outcome << r.ok;
            QCOMPARE(outcome, saved);
            QCOMPARE(testing::rowsOf(*c, "select ID, 联系人, 备注 from 客户基本数据 order by ID"), rows);
        }
    }

    // A row saved through one server is read through the other; two clients of the same user name
    // each keep their own working copy, one on each server and two on one.
    void serversSharingOneDatabase()
    {
        // A second server with the same conninfo as pg_.
        ServerFixture second(pgServerArguments());
        QVERIFY(second.isRunning());
        const auto a = pg_->connect(QStringLiteral("shared"));
        const auto b = second.connect(QStringLiteral("shared"));
        const auto c = second.connect(QStringLiteral("shared"));
        a->execute(QStringLiteral("runsql_dp"), starterRows);
        // b, on the other server, reads the row written through pg_.
        QCOMPARE(testing::rowsOf(*b, "select 公司名称 from 客户基本数据 where ID = 2"), QStringList{"abc 商行"});

        // Each connection makes #admin from a different row and then sees only its own; a is on
        // pg_, and b and c are both on second.
        const QString copy = QStringLiteral("select  *  into #admin from\r\n (select * from  客户基本数据\r\nwhere ID = %1\r\n) as t");
        a->execute(QStringLiteral("runsql_dp"), copy.arg(1));
        b->execute(QStringLiteral("runsql_dp"), copy.arg(2));
        c->execute(QStringLiteral("runsql_dp"), copy.arg(3));
        QCOMPARE(testing::rowsOf(*a, "select ID from #admin"), QStringList{"1"});
        QCOMPARE(testing::rowsOf(*b, "select ID from #admin"), QStringList{"2"});
        QCOMPARE(testing::rowsOf(*c, "select ID from #admin"), QStringList{"3"});
        // The working copy ends with its connection.
        const auto again = second.connect(QStringLiteral("shared"));
        QVERIFY_THROWS_EXCEPTION(wire::ServerError, testing::rowsOf(*again, "select ID from #admin"));
    }

    // PostgreSQL keeps names of up to 63 bytes: a longer table or column name is refused with the
    // reason instead of being cut short.
    void longNamesOnPostgres_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("accepted");
        // '名' takes 3 bytes in UTF-8, so 21 of them fill exactly 63 bytes and 22 take 66.
        const QString longest(21, u'名'), tooLong(22, u'名');
        QTest::newRow("table of 21 characters") << "create table " + longest + " (a int null)" << true;
        QTest::newRow("table of 22 characters") << "create table " + tooLong + " (a int null)" << false;
        QTest::newRow("column of 22 characters") << "alter table 客户基本数据 add " + tooLong + " int null" << false;
        QTest::newRow("select into 22 characters") << "select top 0 * into " + tooLong + " from 客户基本数据" << false;
    }

    void longNamesOnPostgres()
    {
        QFETCH(QString, statement);
        QFETCH(bool, accepted);
        const auto c = pg_->connect(QStringLiteral("long%1").arg(++accountSets_));
        try {
            c->execute(QStringLiteral("runsql_dp"), statement);
            QVERIFY(accepted);
        } catch (const wire::ServerError &e) {
            QVERIFY2(!accepted, qPrintable(e.message()));
            // The message must give the whole 22-character name and the limit 63.
            QVERIFY2(e.message().contains(QString(22, u'名')) && e.message().contains("63"), qPrintable(e.message()));
        }
    }

    void unreachableDatabase_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("named");
        // Nothing listens on port 1 of the loopback address; connect_timeout caps each attempt at
        // 10 seconds.
        QTest::newRow("nothing listens") << QStringLiteral("host=127.0.0.1 port=1 connect_timeout=10") << "127.0.0.1";
        QTest::newRow("no such database")
            << PgCluster::shared().conninfo().replace("dbname=velbor", "dbname=无此库") << "无此库";
    }

    // One line naming the host and the reason, exit status 1, and no server left listening.
    void unreachableDatabase()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, named);
        QProcess server;
        server.start(QStringLiteral(VELBOR_SERVER_PATH),
                     {"--listen", "127.0.0.1:0", "--backend", "postgres", "--pg", conninfo});
        // Port 0 lets the system pick a port; the server must end on its own within 60 seconds.
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitCode(), 1);
        QCOMPARE(server.readAllStandardOutput(), QByteArray());
        const QString error = QString::fromUtf8(server.readAllStandardError());
        // Exactly one newline means the message is a single line.
        QCOMPARE(error.count(u'\n'), 1);
        QVERIFY2(error.contains("127.0.0.1") && error.contains(named), qPrintable(error));
    }

    // While the database is away each request fails with a message; the server keeps running and
    // serves again once the database is back. Last: it stops the shared cluster for a while.
    void databaseGoingAway()
    {
        const auto c = pg_->connect(QStringLiteral("away"));
        // A fresh account set with no starter rows, so the count is 0.
        QCOMPARE(testing::rowsOf(*c, "select count(*) from 客户基本数据"), QStringList{"0"});
        // Stops the cluster that pg_ depends on, so the next request on c must fail with a
        // message.
        PgCluster::shared().kill();
        try {
            testing::rowsOf(*c, "select count(*) from 客户基本数据");
            QFAIL("a request succeeded without its database");
        } catch (const wire::ServerError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY2(PgCluster::shared().start(), qPrintable(PgCluster::shared().error()));
        // The same connection serves again without reconnecting, and so does a new one.
        QCOMPARE(testing::rowsOf(*c, "select count(*) from 客户基本数据"), QStringList{"0"});
        QCOMPARE(testing::rowsOf(*pg_->connect(QStringLiteral("away")), "select count(*) from 客户基本数据"),
                 QStringList{"0"});
    }
};

// Runs the private slots in declaration order, which puts databaseGoingAway last.
QTEST_GUILESS_MAIN(TestBackends)
#include "tst_backends.moc"
