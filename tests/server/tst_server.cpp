// velbor-server end to end on loopback: login rules, statements as the client sends them,
// working copies per connection, change sets and bad input.

#include "support/server_fixture.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <numeric>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QProcess>
#include <QTest>

using testing::rowsOf;
using wire::ServerError;

// Qt Test case that drives the server fixture through one admin connection, db_. Slots run in
// declaration order, and many of them read what earlier ones left in 名录, in #admin or in the
// rights tables. For example, savingBack expects the next identity to be 11, and changeSets
// expects new IDs above 11. Reordering or removing a slot can therefore change expected values
// elsewhere.
class TestServer : public QObject {
    Q_OBJECT

private:
    // Server shared by most slots. Slots that need command-line limits build their own
    // ServerFixture locally instead of changing this one.
    testing::ServerFixture server_;
    // Opened in initTestCase and kept open for the whole run, so temporary tables such as #admin
    // made on it by one slot are still there in later slots.
    std::unique_ptr<wire::ClientConnection> db_;

    // Runs a batch through provider runsql_dp on db_. A refused batch throws ServerError, which
    // propagates and fails the calling slot, except where statements() catches it for drop table.
    void exec(const QString &sql) { db_->execute(QStringLiteral("runsql_dp"), sql); }

    // A table of `rows` rows whose v counts from 0 in ID order.
    static void makeNumbers(wire::ClientConnection &c, const QString &table, int rows)
    {
        // The identity key makes ID run 1..rows in insertion order, so v always equals ID - 1. For
        // example, the row with ID 1000 holds v 999.
        c.execute(QStringLiteral("runsql_dp"), "create table " + table + " (ID int identity(1,1) primary key, v int null)");
        // All values go into a single multi-row VALUES list, so makeNumbers sends two statements
        // whatever rows is. With rows 1234 the list runs (0),(1)...(1233).
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << QStringLiteral("(%1)").arg(i);
        c.execute(QStringLiteral("runsql_dp"), "insert into " + table + " (v) values " + values.join(u','));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase stops the run before any other slot, since all of them need
        // the shared server.
        QVERIFY2(server_.isRunning(), "velbor-server did not start");
        db_ = server_.connect();
        // A directory table made the way the client makes one, with rows 1..10 and gaps after deletes.
        exec("select top 0 *  into 名录 from  默认表结构");
        // The same index name 省市索引 is created again on 名录二 in statements() and on 赵表 in
        // serverRights, to check that an index name may repeat across tables.
        exec("create index 省市索引 on 名录(省市)");
        QStringList values;
        for (int i = 1; i <= 10; ++i)
            values << QStringLiteral("('公司%1', '%2', %3)").arg(i).arg(i % 2 ? "上海" : "北京").arg(i % 3);
        exec("insert into 名录 (公司名称, 省市, 密级) values " + values.join(", "));
        // After this, 名录 holds the 8 IDs 1,4,5,6,7,8,9,10. Odd IDs 1,5,7,9 are 上海 and even IDs
        // 4,6,8,10 are 北京; the paging, union and group-by rows below are worked from this.
        exec("delete from 名录 where ID = 2 or ID = 3");
    }

    // An empty code column means the login must succeed. Any other value is the error code the
    // server must return.
    void loginRules_data()
    {
        QTest::addColumn<QString>("accountSet");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::newRow("default account") << "test" << "admin" << "1" << "";
        QTest::newRow("wrong password") << "test" << "admin" << "2" << "login";
        QTest::newRow("letter case of user") << "test" << "Admin" << "1" << "login";
        QTest::newRow("trailing blank") << "test" << "admin " << "1" << "login";
        QTest::newRow("empty password") << "test" << "admin" << "" << "login";
        // Account-set names carrying path pieces or invisible characters are refused like a wrong
        // password, even though admin/1 would otherwise create a missing account set.
        QTest::newRow("path in account set") << "../etc" << "admin" << "1" << "login";
        QTest::newRow("separator in account set") << "a/b" << "admin" << "1" << "login";
        QTest::newRow("control character") << "a\u0001b" << "admin" << "1" << "login";
        QTest::newRow("right-to-left override") << "a\u202Eb" << "admin" << "1" << "login";
        QTest::newRow("zero-width space") << "a\u200Bb" << "admin" << "1" << "login";
    }

    void loginRules()
    {
        QFETCH(QString, accountSet);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, code);
        wire::ClientConnection c;
        c.open(server_.host(), server_.port());
        try {
            // testmima is the login call. Reaching the next line means the server accepted, which
            // matches only rows whose expected code is empty.
            c.call("testmima", testing::loginArgument(accountSet, user, password));
            QCOMPARE(QString(), code);
        } catch (const ServerError &e) {
            QCOMPARE(e.code(), code);
            // The full wording is pinned only when the message carries the login-failure text.
            // Other refusals are checked by code alone.
            if (e.message().contains("用户登录失败"))
                QCOMPARE(e.message(), QString("用户登录失败！请重新输入用户名和密码！"));
        }
    }

    void nothingButDateAndLoginBeforeLogin()
    {
        wire::ClientConnection c;
        c.open(server_.host(), server_.port());
        // Before login getDateTime still answers, with a two-element array whose first element
        // must parse as yyyy-MM-dd.
        const QCborArray now = c.call("getDateTime").toArray();
        QCOMPARE(now.size(), 2);
        QVERIFY(QDate::fromString(now.at(0).toString(), "yyyy-MM-dd").isValid());
        // The unary + turns each captureless lambda into a plain function pointer, so the braced
        // list deduces a single element type. Without it, three distinct lambda types would not
        // form an initializer_list.
        for (auto attempt : {+[](wire::ClientConnection &c) { c.execute("runsql_dp", "drop table 名录"); },
                             +[](wire::ClientConnection &c) { c.openQuery("s1_dp", "select * from 员工账号", -1); },
                             +[](wire::ClientConnection &c) { c.call("GetAllTables"); }}) {
            try {
                attempt(c);
                QFAIL("served before login");
            } catch (const ServerError &e) {
                // All three kinds of request, exec, openQuery and call, must be refused with the
                // same code, not-logged-in.
                QCOMPARE(e.code(), QString("not-logged-in"));
            }
        }
    }

    void newAccountSet()
    {
        // Logging in as the default admin to an unknown account set creates it, seeded as the
        // following checks expect.
        auto c = server_.connect("新账套");
        // This is the client's own login query, with \r\n breaks. It must find exactly one row for
        // admin/1 in a freshly made set.
        QCOMPARE(rowsOf(*c, "Select * from 员工账号,组权限\r\nwhere 用户名称 ='admin'\r\nand 密码 ='1'\r\nand 组名=所属组名")
                     .size(),
                 1);
        // rowsOf joins each row's columns with '|' and writes booleans as true/false. The admin
        // group must be administrator, with 查看密级 9 and 限制查询 off.
        QCOMPARE(rowsOf(*c, "select 管理员, 查看密级, 限制查询 from 组权限"), QStringList{"true|9|false"});
        QVERIFY(rowsOf(*c, "select count(*) from 邮政编码").first().toInt() > 0);
        QVERIFY(rowsOf(*c, "select count(*) from 行业代码").first().toInt() > 0);
        // A fresh set lists only 客户基本数据 among user tables. GetAllTables gives the same list to an
        // administrator.
        const QCborArray all = c->call("GetAllTables1").toArray();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.at(0).toString(), QString("客户基本数据"));
        QCOMPARE(c->call("GetAllTables").toArray(), all);
    }

    // Only the default account's login makes a missing account set: a mistyped name stays a refusal.
    void mistypedAccountSetIsNotCreated_data()
    {
        // Each data row uses its own account-set name, tset1 to tset3. The successful login at the
        // end of one row leaves that row's file behind, so a shared name would fail the !exists
        // check in the next row.
        QTest::addColumn<QString>("accountSet");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "tset1" << "admin" << "2";
        QTest::newRow("other account") << "tset2" << "wang" << "1";
        QTest::newRow("letter case") << "tset3" << "Admin" << "1";
    }

    void mistypedAccountSetIsNotCreated()
    {
        QFETCH(QString, accountSet);
        QFETCH(QString, user);
        QFETCH(QString, password);
        // Each account set is the file <dataDir>/<name>.db.
        const QString file = server_.dataDir() + '/' + accountSet + ".db";
        wire::ClientConnection c;
        c.open(server_.host(), server_.port());
        try {
            c.call("testmima", testing::loginArgument(accountSet, user, password));
            QFAIL("logged in");
        } catch (const ServerError &e) {
            QCOMPARE(e.code(), QString("login"));
            QCOMPARE(e.message(), QString("用户登录失败！请重新输入用户名和密码！"));
        }
        // The refused login must not have created the file. Only the admin/1 login on the next
        // line creates it.
        QVERIFY(!QFile::exists(file));
        c.call("testmima", testing::loginArgument(accountSet, "admin", "1"));
        QVERIFY(QFile::exists(file));
        // The set that the login creates starts with admin as its only account.
        QCOMPARE(rowsOf(c, "select 用户名称 from 员工账号"), QStringList{"admin"});
    }

    void noCreate()
    {
        // With --no-create, an unknown account set stays a refusal even for admin/1, and the
        // message names the set.
        testing::ServerFixture strict({"--no-create"});
        QVERIFY(strict.isRunning());
        try {
            strict.connect("missing");
            QFAIL("account set created");
        } catch (const ServerError &e) {
            QVERIFY(e.message().contains("missing"));
        }
    }

    void statements_data()
    {
        QTest::addColumn<QStringList>("setup"); // batches run in order; a failing "drop table" is ignored
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // first column of each row
        // Pages of 3 rows over IDs 1,4,5,6,7,8,9,10.
        QTest::newRow("page 1") << QStringList{}
                                << "select top 3 * from 名录\r\nwhere id>=\r\n(select max(ID) from \r\n(select top 1 "
                                   "ID from 名录  order by ID) as T)\r\n order by id"
                                << QStringList{"1", "4", "5"};
        // top 3 IDs of 1,4,5,6,... are 1,4,5, whose max is 5. id > 5 then gives 6,7,8, so the page
        // skips the deleted 2 and 3.
        QTest::newRow("page 2 after a gap") << QStringList{}
                                            << "select top 3 * from 名录\r\nwhere id>\r\n(select max(ID) from \r\n"
                                               "(select top 3 ID from 名录  order by ID) as T)\r\n order by id"
                                            << QStringList{"6", "7", "8"};
        QTest::newRow("count") << QStringList{} << "Select  count(*) as count1 from 名录" << QStringList{"8"};
        QTest::newRow("max") << QStringList{} << "Select  max(ID) as count1 from 名录" << QStringList{"10"};
        // The drop fails on the first run and is ignored. '%公司1%' matches 公司1 and 公司10 only, so
        // #admin holds IDs 1 and 10.
        QTest::newRow("search into working copy")
            << QStringList{"drop table #admin",
                           "select  *  into #admin from\r\n (select * from  名录\r\nwhere 公司名称 like '%公司1%'\r\n"
                           ") as t\r\ncreate index ID索引 on #admin(ID)"}
            << "select ID from #admin order by ID" << QStringList{"1", "10"};
        // In #admin the top 1 ID is 1, so id > 1 leaves only 10.
        QTest::newRow("page of the working copy")
            << QStringList{} << "select top 3 * from #admin\r\nwhere id>\r\n(select max(ID) from \r\n"
                                "(select top 1 ID from #admin  order by ID) as T)\r\n order by id"
            << QStringList{"10"};
        // A text comparison would put '10' below '8'. Getting 9 and 10 shows that the quoted 8 is
        // compared as a number.
        QTest::newRow("quoted number compares as number")
            << QStringList{} << "select ID from 名录 where ID > '8' order by ID" << QStringList{"9", "10"};
        // The doubled quote stores the single value 张's, and the same escaping finds it again.
        QTest::newRow("doubled quote") << QStringList{"update 名录 set 联系人='张''s' where ID=1"}
                                       << "select ID from 名录 where 联系人 = '张''s'" << QStringList{"1"};
        QTest::newRow("like ignores Latin case") << QStringList{"update 名录 set Email='Wang@Example.com' where ID=4"}
                                                 << "select id from 名录 where email like '%wang@EXAMPLE%'"
                                                 << QStringList{"4"};
        // ID < 6 gives 上海,北京,上海 and ID > 6 gives 上海,北京,上海,北京. The union keeps one of each.
        QTest::newRow("union removes duplicates")
            << QStringList{}
            << "select 省市 from 名录 where ID < 6\r\nunion\r\nselect 省市 from 名录 where ID > 6 order by 省市"
            << QStringList{"上海", "北京"};
        // The max ID per 省市 is 9 for 上海 and 10 for 北京. Excluding those leaves 1,4,5,6,7,8.
        QTest::newRow("not in max group by")
            << QStringList{} << "select ID from 名录 where ID not in\r\n(select max(ID)  from 名录 group by 省市) order by ID"
            << QStringList{"1", "4", "5", "6", "7", "8"};
        // 名录二 is an empty top 0 copy, so the count is 0. The row passes only if the second 省市索引 is
        // accepted.
        QTest::newRow("one index name on two tables")
            << QStringList{"select top 0 *  into 名录二 from  默认表结构\r\ncreate index 省市索引 on 名录二(省市)"}
            << "select count(*) from 名录二" << QStringList{"0"};
        // 访问记录 must already exist in the account set. The later inserted row, 'b', has the larger
        // id.
        QTest::newRow("access record newest")
            << QStringList{"insert into 访问记录 (访问人, 访问内容) values ('a', 'x'), ('b', 'y')"}
            << "Select top 1 访问人 from 访问记录\r\norder by id DESC" << QStringList{"b"};
    }

    void statements()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Setup batches run in order. Only a failing drop table is ignored, so that a row can
        // clear a working copy that may not exist yet. Any other failure is rethrown and fails the
        // row.
        for (const QString &batch : setup) {
            try {
                exec(batch);
            } catch (const ServerError &) {
                if (!batch.startsWith("drop table"))
                    throw;
            }
        }
        QStringList firstColumn;
        for (const QString &row : rowsOf(*db_, query))
            firstColumn << row.section(u'|', 0, 0);
        QCOMPARE(firstColumn, expected);
    }

    void savingBack()
    {
        // #admin was left on db_ by the statements rows. This drop is not guarded, so it throws if
        // those rows did not run first.
        exec("drop table #admin");
        // The working copy takes the 上海 rows, IDs 1,5,7,9, the way the client builds one.
        exec("select  *  into #admin from\r\n (select * from  名录\r\nwhere 省市 = '上海'\r\n) as t\r\n"
             "create index ID索引 on #admin(ID)");
        exec("update #admin set 联系人 = '改' where ID = 5");
        exec("insert into #admin (公司名称, 省市) values ('新增', '上海')");
        // Rows of #admin with an ID above 9, the largest ID copied in, are the ones treated as new
        // and inserted back into 名录.
        const int boundary = 9;
        // Edited row 5 goes back by joining a second copy, #2admin, to 名录 on ID in an update ...
        // from.
        exec("select  *  into #2admin from\r\n(select * from #admin\r\nwhere ID=5\r\n) as t\r\nupdate 名录 set \r\n"
             "联系人=#2admin.联系人\r\n,\r\n公司名称=#2admin.公司名称\r\n from \r\n名录,#2admin\r\n"
             "where 名录.ID=#2admin.id");
        // Inserting without ID lets 名录 assign the next identity. With 10 as its largest ID so far,
        // 新增 becomes 11.
        exec(QStringLiteral("insert  into 名录\r\n(\r\n公司名称\r\n,\r\n省市\r\n)\r\n(select \r\n公司名称\r\n,\r\n省市\r\n"
                            " from #admin\r\nwhere ID > %1)")
                 .arg(boundary));
        // Rows deleted in the working copy are removed from 名录 by ID.
        exec("delete from 名录\r\nwhere id=7\r\nor  id=9");
        QCOMPARE(rowsOf(*db_, "select 联系人 from 名录 where ID = 5"), QStringList{"改"});
        QCOMPARE(rowsOf(*db_, "select ID from 名录 where 公司名称 = '新增'"), QStringList{"11"});
        QCOMPARE(rowsOf(*db_, "select count(*) from 名录 where ID in (7, 9)"), QStringList{"0"});
    }

    void workingCopiesArePerConnection()
    {
        auto a = server_.connect();
        auto b = server_.connect();
        // Both connections make a table with the same name, #wang. a takes one row; b takes every
        // ID above 4, which is more than one row.
        a->execute("runsql_dp", "select  *  into #wang from (select * from 名录 where ID = 1) as t");
        b->execute("runsql_dp", "select  *  into #wang from (select * from 名录 where ID > 4) as t");
        QCOMPARE(rowsOf(*a, "select count(*) from #wang"), QStringList{"1"});
        QVERIFY(rowsOf(*b, "select count(*) from #wang").first().toInt() > 1);
        // A working copy ends with its connection, also when it drops without a word.
        a->close();
        // A fresh connection must not see a's #wang: the table ended when a closed.
        a = server_.connect();
        QVERIFY_THROWS_EXCEPTION(ServerError, rowsOf(*a, "select count(*) from #wang"));
    }

    // A working copy larger than SQLite's page cache is written to a file in the temporary folder, not
    // kept in the server's memory.
    void temporaryTablesInFiles()
    {
        QTemporaryDir folder;
        // SQLITE_TMPDIR sets the folder that SQLite on Unix uses for temporary files. It is set
        // only around starting the fixture, so the server process inherits it.
        qputenv("SQLITE_TMPDIR", QFile::encodeName(folder.path()));
        const testing::ServerFixture server;
        // Removed right after the start so that later fixtures use the default folder.
        qunsetenv("SQLITE_TMPDIR");
        auto c = server.connect();
        QString doublings;
        // 11 doublings of one row give 2^11 = 2048 rows of 4000 characters each.
        for (int i = 0; i < 11; ++i)
            doublings += "\r\ninsert into #大表 (v) select v from #大表";
        c->execute("runsql_dp", "create table #大表 (v text null)\r\ninsert into #大表 (v) values ('" + QString(4000, u'x')
                                    + "')" + doublings); // 2,048 rows, 8 MB
        // SQLite removes the file's name at once and keeps it open.
        bool inFolder = false;
        // Linux lists each open descriptor of the process as a symbolic link under /proc/<pid>/fd.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(server.processId());
        // QDir::System is included because a link to a file that has lost its name no longer
        // resolves, and such links are listed only with that filter.
        for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            // readlink does not add a terminating zero. Only `size` bytes of target are used.
            const ssize_t size = readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target);
            // startsWith rather than equality, because the link text goes on past the folder path
            // to the file's own name.
            inFolder = inFolder || (size > 0 && QFile::decodeName(QByteArray(target, size)).startsWith(folder.path()));
        }
        QVERIFY(inFolder);
        QCOMPARE(rowsOf(*c, "select count(*) from #大表"), QStringList{"2048"});
    }

    void failedBatchLeavesNothing()
    {
        // The first two statements succeed and the third names a missing table. The whole batch
        // must roll back, taking 半成品 with it.
        QVERIFY_THROWS_EXCEPTION(
            ServerError, exec("select top 0 *  into 半成品 from  默认表结构\r\ninsert into 半成品 (公司名称) values ('x')\r\n"
                              "insert into 不存在的表 (a) values (1)"));
        QVERIFY(!db_->call("GetAllTables1").toArray().contains(QCborValue("半成品")));
    }

    void topZeroMetadata()
    {
        exec("create table 类型表 (ID int identity(1,1) primary key, 文字 varchar(60) null, 备注 text null, "
             "整数 int null, 小数 float null, 开关 bit null, 时间 datetime null)");
        exec("select top 0 *  into 类型副本 from  类型表");
        // top 0 returns no rows but must still carry each column's name, type and size.
        const wire::Packet packet = db_->openQuery("s4_dp", "select top 0 * from 类型副本", -1);
        QVERIFY(packet.rows.empty());
        using wire::FieldType;
        // varchar(60) maps to String with size 60, text to Memo, int to Integer, float to Float,
        // bit to Boolean and datetime to DateTime. Sizes of non-string types are 0.
        const std::vector<wire::Column> expected{{"ID", FieldType::Integer, 0},   {"文字", FieldType::String, 60},
                                                 {"备注", FieldType::Memo, 0},     {"整数", FieldType::Integer, 0},
                                                 {"小数", FieldType::Float, 0},    {"开关", FieldType::Boolean, 0},
                                                 {"时间", FieldType::DateTime, 0}};
        QCOMPARE(packet.columns.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(packet.columns[i] == expected[i], qPrintable(packet.columns[i].name));
    }

    // Packets of whatever size the client asks, with the server reading the next one ahead between
    // requests: every row once, in order, as the query saw them when it began.
    void packetsOnDemand_data()
    {
        // packets[i] is the row count asked for in the i-th fetch. Index 0 is never read, because
        // openQuery always asks for 500.
        QTest::addColumn<QList<int>>("packets");
        QTest::newRow("same size") << QList<int>{500, 500, 500};
        QTest::newRow("sizes change") << QList<int>{500, 100, 1000, 3};
        QTest::newRow("rest at once") << QList<int>{500, 1, -1};
    }

    void packetsOnDemand()
    {
        QFETCH(QList<int>, packets);
        // The counter gives each data row its own table (大表1, 大表2, 大表3), because a table name can
        // be created only once on this server.
        static int made = 0;
        const QString table = QStringLiteral("大表%1").arg(++made);
        makeNumbers(*db_, table, 1234);
        wire::Packet packet = db_->openQuery("khzl_dp", "select * from " + table + " order by ID", 500);
        QCOMPARE(packet.rows.size(), size_t(500));
        QVERIFY(!packet.eof);
        // A statement on the same connection while the cursor is open must not disturb it.
        exec("update " + table + " set v = -1 where ID = 1000");
        std::vector<int> seen;
        for (int next = 1;; ++next) {
            for (const wire::Row &row : packet.rows)
                seen.push_back(row[1].toInt());
            if (packet.eof)
                break;
            // Requests past the end of the list default to 500. For "rest at once", 500 rows come
            // from the open, 1 from fetch 1, and all 733 left from -1.
            const int asked = packets.value(next, 500);
            packet = db_->fetch(packet.cursor, asked);
            // Only a positive request bounds the packet. A negative one asks for the rest, though
            // the frame limit may still split it.
            if (asked > 0)
                QVERIFY(packet.rows.size() <= size_t(asked));
        }
        std::vector<int> expected(1234);
        std::iota(expected.begin(), expected.end(), 0);
        // expected is 0..1233. Row 1000 must still read 999, not -1, so the cursor keeps the view
        // it had when the query began.
        QCOMPARE(seen, expected);
    }

    // Packets asked for ahead come right with requests between the asking and the taking, and a
    // reader closed while one is asked for leaves the connection in step and no query open.
    void packetsAskedAhead()
    {
        // With two cursors at most, the openQuery pair at the end succeeds only if neither reader
        // left a query open on the server.
        testing::ServerFixture limited({"--max-cursors", "2"});
        auto c = limited.connect();
        makeNumbers(*c, "先读表", 1234);
        {
            wire::QueryReader reader(*c, "khzl_dp", "select v from 先读表 order by ID", 500);
            QByteArray encoded;
            qint64 next = 0;
            while (reader.next(encoded)) {
                // The next packet is requested before the count query below. The reply to that
                // count must not be taken for the packet on its way.
                reader.askAhead();
                QCOMPARE(rowsOf(*c, "select count(*) from 先读表"), QStringList({"1234"}));
                std::vector<wire::Row> rows;
                // next hands back still-encoded rows, so they are decoded here before v is
                // checked.
                QVERIFY(wire::decodeRows(encoded, rows));
                for (const wire::Row &row : rows)
                    QCOMPARE(row.at(0).toLongLong(), next++);
            }
            QCOMPARE(next, 1234);
        }
        {
            // This reader asks for the next packet and then goes out of scope without taking it.
            wire::QueryReader reader(*c, "khzl_dp", "select v from 先读表 order by ID", 500);
            QByteArray encoded;
            QVERIFY(reader.next(encoded));
            reader.askAhead();
        }
        // Both queries open under the cap of 2, and a fetch on the second gets its own reply. This
        // shows the abandoned packet and cursor were dealt with.
        const wire::Packet first = c->openQuery("s1_dp", "select v from 先读表", 1);
        const wire::Packet second = c->openQuery("s2_dp", "select v from 先读表", 1);
        QVERIFY(first.cursor != 0 && second.cursor != 0);
        QCOMPARE(c->fetch(second.cursor, 1).rows.size(), 1u);
    }

    // The rest of a query with each packet asked for ahead: requests made while a packet is on its
    // way get their own replies, and a reader that gives up leaves the connection as it was.
    void restAskedAhead()
    {
        makeNumbers(*db_, "续表", 2345);
        // The first 100 rows, v 0..99, arrive here and are not counted. fetchRest must deliver the
        // other 2245, from 100 to 2344.
        wire::Packet packet = db_->openQuery("khzl_dp", "select v from 续表 order by ID", 100);
        std::vector<int> seen;
        db_->fetchRest(packet.cursor, 100, [&](wire::Packet &&next) {
            for (const wire::Row &row : next.rows)
                seen.push_back(row[0].toInt());
            // A request made from inside the callback, while a packet is asked for, must get its
            // own answer.
            QCOMPARE(rowsOf(*db_, "select count(*) from 续表"), QStringList{"2345"});
        });
        QCOMPARE(seen.size(), size_t(2245));
        QCOMPARE(seen.front(), 100);
        QCOMPARE(seen.back(), 2344);

        packet = db_->openQuery("khzl_dp", "select v from 续表 order by ID", 100);
        // The callback's exception comes out of fetchRest unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db_->fetchRest(packet.cursor, 100, [](wire::Packet &&) {
            throw std::runtime_error("stop");
        }));
        // The connection still answers correctly after the abandoned rest. v < 10 matches 10 rows.
        QCOMPARE(rowsOf(*db_, "select count(*) from 续表 where v < 10"), QStringList{"10"});
    }

    void changeSets()
    {
        const QString command = "select top 3000 * from 名录";
        // A snapshot of every column of row 1, used below as the old values that an update must
        // still match.
        const QVariantMap row1 = [&] {
            const wire::Packet p = db_->openQuery("khzl_dp", "select * from 名录 where ID = 1", -1);
            QVariantMap m;
            for (size_t i = 0; i < p.columns.size(); ++i)
                m[p.columns[i].name] = p.rows[0][i];
            return m;
        }();
        using Kind = wire::Change::Kind;
        std::vector<wire::Change> changes{
            {Kind::Insert, {}, {{"公司名称", "插入"}, {"ID", 999}}},
            {Kind::Update, row1, {{"联系人", "王'五"}}},
            {Kind::Update, row1, {{"联系人", "冲突"}}}, // row1 no longer holds these values
            {Kind::Delete, {{"ID", 4}}, {}},
            {Kind::Delete, {{"ID", 4}}, {}},
        };
        // One result per change, in order. A refused change does not stop the ones after it.
        const auto results = db_->apply("khzl_dp", command, changes);
        QCOMPARE(results.size(), changes.size());
        QVERIFY(results[0].ok);
        // The new ID must exceed 11, the largest ID that savingBack left in 名录.
        QVERIFY(results[0].newId.toInt() > 11);
        QVERIFY(results[1].ok);
        QVERIFY(!results[2].ok);
        QVERIFY(!results[2].error.isEmpty());
        QVERIFY(results[3].ok);
        // The second delete of ID 4 finds no row, so it fails.
        QVERIFY(!results[4].ok);
        QCOMPARE(rowsOf(*db_, "select 联系人 from 名录 where ID = 1"), QStringList{"王'五"});
        QCOMPARE(rowsOf(*db_, "select count(*) from 名录 where ID = 4"), QStringList{"0"});
    }

    // Rows in bulk go into the connection's temporary tables, all of them or none; other tables refuse them.
    void bulkRowsIntoTemporaryTable_data()
    {
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QString>("error");
        // QVariant() goes in as NULL. -7 goes into the float column and reads back as -7.
        QTest::newRow("typed values") << QList<QVariantList>{{1, "甲'乙", 2.5, true}, {2, QVariant(), -7, false}}
                                      << QString();
        // The duplicate key is in the second row, and the message must say so with 第2行.
        QTest::newRow("key twice") << QList<QVariantList>{{3, "a", 1, true}, {3, "b", 1, true}} << "第2行";
        // The second row declares two values against four columns, so the data is rejected.
        QTest::newRow("row too short") << QList<QVariantList>{{4, "a", 1, true}, {5, "b"}} << "已损坏";
    }

    void bulkRowsIntoTemporaryTable()
    {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QString, error);
        // Created for every data row and dropped at the end, so each row starts with an empty
        // table.
        exec("create table #成批 (编号 int primary key, 名称 varchar(10) null, 数量 float null, 有效 bit null)");
        QByteArray bytes;
        wire::RowWriter writer(bytes);
        writer.beginRows();
        for (const QVariantList &row : rows) {
            // Each row is prefixed with its value count, which is how a short row can be encoded
            // and then spotted by the server.
            writer.beginRow(quint64(row.size()));
            for (const QVariant &v : row)
                writer.value(v);
        }
        writer.endRows();
        const QStringList columns{"编号", "名称", "数量", "有效"};
        if (error.isEmpty()) {
            // The returned count must equal the number of rows sent.
            QCOMPARE(db_->insertRows("runsql_dp", "#成批", columns, bytes), rows.size());
            QCOMPARE(rowsOf(*db_, "select 编号, 名称, 数量, 有效 from #成批 order by 编号"),
                     (QStringList{"1|甲'乙|2.5|true", "2|NULL|-7|false"}));
        } else {
            try {
                db_->insertRows("runsql_dp", "#成批", columns, bytes);
                QFAIL("rows went in");
            } catch (const ServerError &e) {
                QVERIFY2(e.message().contains(error), qPrintable(e.message()));
            }
            // After a refusal the table is still empty, so no row of the batch went in.
            QCOMPARE(rowsOf(*db_, "select count(*) from #成批"), QStringList{"0"});
        }
        exec("drop table #成批");
        // The same bytes sent to 名录, which is not a temporary table, must be refused.
        QVERIFY_THROWS_EXCEPTION(ServerError, db_->insertRows("runsql_dp", "名录", {"公司名称"}, bytes));
    }

    // A change-set row whose old values match several rows is refused and changes none of them;
    // the other rows of the set still apply.
    void changeSetRowMatchingSeveralRefused()
    {
        exec("create table 分类表 (ID int identity(1,1) primary key, 级1 varchar(50) null, 级2 varchar(50) null)\r\n"
             "insert into 分类表 (级1, 级2) values ('甲', '子1'), ('甲', '子2'), ('乙', '子3')");
        using Kind = wire::Change::Kind;
        // 甲 matches two rows, so the delete and the update that key on it are both refused. 乙
        // matches one row and applies.
        const std::vector<wire::Change> changes{
            {Kind::Delete, {{"级1", "甲"}}, {}},
            {Kind::Update, {{"级1", "甲"}}, {{"级1", "丙"}}},
            {Kind::Update, {{"级1", "乙"}}, {{"级2", "改"}}},
        };
        const auto results = db_->apply("s1_dp", "select distinct 级1 from 分类表", changes);
        QCOMPARE(results.size(), changes.size());
        QVERIFY(!results[0].ok);
        QVERIFY2(results[0].error.contains("2条记录"), qPrintable(results[0].error));
        QVERIFY(!results[1].ok);
        QVERIFY(results[2].ok);
        // Both 甲 rows are untouched, and only the 乙 row's 级2 changed.
        QCOMPARE(rowsOf(*db_, "select 级1, 级2 from 分类表 order by ID"), (QStringList{"甲|子1", "甲|子2", "乙|改"}));
    }

    // A query batch is all or nothing like any other: a last statement failing when prepared or on
    // its first row undoes the statements before it.
    void queryBatchAllOrNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("missing table") << "select * from 不存在的表";
        // SQLite's sum raises an integer-overflow error once the total of integer inputs leaves 64
        // bits. With several rows in 名录, this happens on the first result row.
        QTest::newRow("fails on first row") << "select sum(9223372036854775807) from 名录";
    }

    void queryBatchAllOrNothing()
    {
        QFETCH(QString, query);
        // The insert runs first in the same batch, so the failure of the query after it must undo
        // it.
        QVERIFY_THROWS_EXCEPTION(ServerError,
                                 db_->openQuery("khzl_dp", "insert into 名录 (公司名称) values ('半途')\r\n" + query, 500));
        QCOMPARE(rowsOf(*db_, "select count(*) from 名录 where 公司名称 = '半途'"), QStringList{"0"});
        // The same batch with a working select proves that the insert itself succeeds and that
        // later statements in a batch see it.
        QCOMPARE(rowsOf(*db_, "insert into 名录 (公司名称) values ('半途')\r\nselect count(*) from 名录 where 公司名称 = '半途'"),
                 QStringList{"1"});
        // Cleanup, so the second data row starts from a count of 0.
        exec("delete from 名录 where 公司名称 = '半途'");
    }

    void tableRights()
    {
        exec("select top 0 *  into 甲表 from  默认表结构\r\nselect top 0 *  into 乙表 from  默认表结构");
        // 业务组 is a non-administrator group whose table rights list 乙表 and then 甲表. wang belongs to
        // it.
        exec("insert into 组权限 (组名, 管理员, 查看密级) values ('业务组', 0, 0)\r\n"
             "insert into 员工账号 (用户名称, 密码, 所属组名) values ('wang', '1', '业务组')\r\n"
             "insert into 表权限 (组名, 表名) values ('业务组', '乙表'), ('业务组', '甲表')");
        auto wang = server_.connect("test", "wang", "1");
        const QCborArray tables = wang->call("GetAllTables").toArray();
        // GetAllTables returns exactly the tables that 业务组 holds rights to.
        QCOMPARE(tables, (QCborArray{"乙表", "甲表"}));
        // GetAllTables1 is not limited by table rights.
        QVERIFY(wang->call("GetAllTables1").toArray().size() > 2);
    }

    // li of a group without rights, zhao of a group with the three structure rights; neither is an
    // administrator.
    std::unique_ptr<wire::ClientConnection> rightsAccount(const QString &user)
    {
        // The groups and accounts are made only on the first call. Later calls reuse them instead
        // of inserting duplicates.
        if (rowsOf(*db_, "select count(*) from 组权限 where 组名 = '录入组'") == QStringList{"0"})
            exec("select top 0 *  into 丙表 from  默认表结构\r\n"
                 "insert into 组权限 (组名, 管理员, 查看密级) values ('录入组', 0, 0)\r\n"
                 "insert into 组权限 (组名, 管理员, 查看密级, 创建新表, 修改结构, 删除旧表) values ('建表组', 0, 0, 1, 1, 1)\r\n"
                 "insert into 员工账号 (用户名称, 密码, 所属组名) values ('li', '2', '录入组'), ('zhao', '3', '建表组')");
        // li logs in with password 2 and zhao with 3.
        return server_.connect("test", user, user == "li" ? "2" : "3");
    }

    // A group that is not an administrator group writes no accounts or rights, reads no password but
    // its own, and changes table structure only with the matching right; temporary tables stay its own.
    void serverRights_data()
    {
        QTest::addColumn<QString>("user"); // li: no structure rights; zhao: all three
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal"); // empty: runs
        // Refusals are compared as exact text. The alter message includes its trailing full-width
        // space.
        const QString accounts = "无权修改账号和权限！", create = "无权新建表文件！", alter = "无权修改数据库结构　",
                      drop = "无权删除表文件！";
        // Writes to accounts or rights are refused for both users. zhao's structure rights do not
        // cover them.
        QTest::newRow("own group made administrator") << "li" << "update 组权限 set 管理员=1 where 组名='录入组'" << accounts;
        QTest::newRow("new administrator group") << "zhao" << "insert into 组权限 (组名, 管理员) values ('x', 1)" << accounts;
        QTest::newRow("password changed") << "li" << "update 员工账号 set 密码='x' where 用户名称='admin'" << accounts;
        QTest::newRow("table rights emptied") << "zhao" << "delete from 表权限" << accounts;
        // System tables cannot be dropped or altered, even by zhao.
        QTest::newRow("system table dropped") << "zhao" << "drop table 员工账号" << drop;
        QTest::newRow("system table altered") << "zhao" << "alter table 组权限 add 备注 varchar(2) null" << alter;
        QTest::newRow("create without right") << "li" << "select top 0 *  into 李表 from  默认表结构" << create;
        QTest::newRow("create table without right") << "li" << "create table 李表 (a int null)" << create;
        QTest::newRow("alter without right") << "li" << "alter Table 丙表 add 备注1 varchar(10) null" << alter;
        QTest::newRow("drop without right") << "li" << "drop table 丙表" << drop;
        // A working copy is the connection's own table, so li may make and drop one without
        // structure rights.
        QTest::newRow("working copy") << "li" << "select  *  into #li from (select * from 丙表) as t\r\ndrop table #li" << "";
        QTest::newRow("access record") << "li" << "insert into 访问记录 (访问人, 访问内容) values ('li', '查询')" << "";
        // The zhao rows run in order: the alter and the drop need the 赵表 that this row creates.
        QTest::newRow("create with right") << "zhao" << "select top 0 *  into 赵表 from  默认表结构\r\n"
                                                        "create index 省市索引 on 赵表(省市)" << "";
        QTest::newRow("alter with right") << "zhao" << "alter Table 赵表 add 备注1 varchar(10) null" << "";
        QTest::newRow("drop with right") << "zhao" << "drop table 赵表" << "";
    }

    void serverRights()
    {
        QFETCH(QString, user);
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        auto c = rightsAccount(user);
        try {
            c->execute("runsql_dp", sql);
            // Reaching here means the statement ran, which is right only when no refusal is
            // expected.
            QCOMPARE(QString(), refusal);
        } catch (const ServerError &e) {
            QCOMPARE(e.message(), refusal);
        }
    }

    void serverRightsOnReads()
    {
        auto li = rightsAccount("li");
        // The client's own login check still finds the account.
        QCOMPARE(rowsOf(*li, "Select * from 员工账号,组权限\r\nwhere 用户名称 ='li'\r\nand 密码 ='2'\r\nand 组名=所属组名").size(), 1);
        // Another account's password reads back as NULL. li's own password stays visible.
        QCOMPARE(rowsOf(*li, "select 用户名称, 密码 from 员工账号 where 用户名称 in ('admin', 'li') order by ID"),
                 (QStringList{"admin|NULL", "li|2"}));
        // The hidden password cannot be found by filtering either: no row matches admin's 1.
        QCOMPARE(rowsOf(*li, "select count(*) from 员工账号 where 密码 = '1'"), QStringList{"0"});
        try {
            // A change set touching 员工账号 is refused just like a statement.
            li->apply("ygqx_dp", "select * from 员工账号", {{wire::Change::Kind::Delete, {{"用户名称", "admin"}}, {}}});
            QFAIL("applied");
        } catch (const ServerError &e) {
            QCOMPARE(e.message(), QString("无权修改账号和权限！"));
        }
        // Checked through admin: li's own account is unchanged after the refusal.
        QCOMPARE(rowsOf(*db_, "select 密码 from 员工账号 where 用户名称 = 'li'"), QStringList{"2"});
    }

    void badInput()
    {
        wire::ClientConnection c;
        c.open(server_.host(), server_.port());
        // The frame is well formed, but its body is not CBOR, so the server answers with code
        // protocol.
        QCborMap reply = c.exchangeRaw(QByteArray("\x00\x00\x00\x02\xff\xff", 6)); // not CBOR
        QCOMPARE(reply.value("error").toMap().value("code").toString(), QString("protocol"));
        // An unknown op still gets a reply carrying the request's id.
        reply = c.exchangeRaw(wire::encodeFrame(QCborMap{{"id", 7}, {"op", "frobnicate"}}));
        QCOMPARE(reply.value("id").toInteger(), 7);
        QCOMPARE(reply.value("error").toMap().value("code").toString(), QString("unknown"));
        c.call("testmima", testing::loginArgument("test", "admin", "1"));
        QVERIFY_THROWS_EXCEPTION(ServerError, c.call("noSuchMethod"));
        // A provider name that the server does not know is refused.
        QVERIFY_THROWS_EXCEPTION(ServerError, c.execute("nobody_dp", "select 1"));
        try {
            // Unsupported statements are refused with code sql, and the message names the keyword.
            c.execute("runsql_dp", "merge into 名录 using x on 1=1");
            QFAIL("accepted");
        } catch (const ServerError &e) {
            QCOMPARE(e.code(), QString("sql"));
            QVERIFY2(e.message().contains("merge", Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // The connection still serves queries after these refusals.
        QCOMPARE(rowsOf(c, "select count(*) from 组权限").size(), 1);

        // An oversized frame ends that connection only.
        wire::ClientConnection big;
        big.open(server_.host(), server_.port());
        // This error ends only the connection `big`. c is checked on the next line.
        reply = big.exchangeRaw(QByteArray("\x7f\xff\xff\xff", 4));
        QCOMPARE(reply.value("error").toMap().value("code").toString(), QString("protocol"));
        QCOMPARE(rowsOf(c, "select count(*) from 组权限").size(), 1);
        // A client vanishing mid-request does not disturb the others either.
        {
            QTcpSocket half;
            half.connectToHost(server_.host(), server_.port());
            QVERIFY(half.waitForConnected(5000));
            // Only the first 6 bytes of the frame are sent. The socket then closes as it leaves
            // scope, with the frame incomplete.
            half.write(wire::encodeFrame(QCborMap{{"id", 1}, {"op", "hello"}, {"version", 1}}).left(6));
            half.waitForBytesWritten(5000);
        }
        QCOMPARE(rowsOf(c, "select count(*) from 组权限").size(), 1);
    }

    // Statements built to exhaust the session thread's stack are refused; the server keeps serving.
    void hostileStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("answer"); // first column, or the error message
        // Nesting 7000 brackets or 10000 subqueries deep is refused with the nesting message
        // rather than being run.
        QTest::newRow("brackets") << "select " + QString("(").repeated(7000) + "1" + QString(")").repeated(7000)
                                  << "SQL语句嵌套过深";
        QTest::newRow("subqueries") << "select " + QString("(select ").repeated(10000) + "1" + QString(")").repeated(10000)
                                    << "SQL语句嵌套过深";
        // 1 plus 199999 repeats gives 200000 flat terms, all ID=1, so the count is 1. A long but
        // flat statement must still run.
        QTest::newRow("flat or") << "select count(*) from 名录 where ID=1" + QString(" or ID=1").repeated(199999) << "1";
        QTest::newRow("flat or over two columns")
            << "select count(*) from 名录 where ID=1" + QString(" or 公司名称='x' or ID=1").repeated(99999) << "1";
    }

    void hostileStatements()
    {
        QFETCH(QString, sql);
        QFETCH(QString, answer);
        // Each row runs on a separate connection. db_ then checks that the server still answers.
        auto attacker = server_.connect();
        try {
            // The answer is either the single first-column value or the error message.
            QCOMPARE(rowsOf(*attacker, sql), QStringList{answer});
        } catch (const ServerError &e) {
            QCOMPARE(e.message(), answer);
        }
        QCOMPARE(rowsOf(*db_, "select count(*) from 组权限").size(), 1);
    }

    // A logged-in connection, or null when the server refuses one.
    static std::unique_ptr<wire::ClientConnection> tryConnect(const testing::ServerFixture &server)
    {
        try {
            // Used inside QTRY loops, where a refusal means "not yet" rather than a failure.
            return server.connect();
        } catch (const ServerError &) {
            return nullptr;
        }
    }

    // One request frame as a raw client writes it.
    static QByteArray frame(const QCborMap &body) { return wire::encodeFrame(body); }

    void frameLimits()
    {
        testing::ServerFixture limited({"--max-frame", "100000"});
        // Before login a frame of more than 64 KiB is refused from its length alone.
        wire::ClientConnection early;
        early.open(limited.host(), limited.port());
        const QCborMap refusal = early.exchangeRaw(QByteArray("\x00\x01\x86\xa0", 4)); // 100,000 bytes announced
        // Before login the 64 KiB cap applies whatever --max-frame says.
        QCOMPARE(refusal.value("error").toMap().value("message").toString(), QString("请求帧过大 (上限 65536 字节)"));
        // After login the configured limit holds.
        auto c = limited.connect();
        // A 60000-character literal fits under the 100000-byte frame limit.
        QCOMPARE(rowsOf(*c, "select '" + QString(60000, u'x') + "'").first().size(), 60000);
        try {
            // 100000 characters plus the rest of the request exceed the limit. The refusal names
            // the configured limit.
            rowsOf(*c, "select '" + QString(100000, u'x') + "'");
            QFAIL("accepted");
        } catch (const ServerError &e) {
            QCOMPARE(e.message(), QString("请求帧过大 (上限 100000 字节)"));
        }
        // Bytes after the request map are an error.
        wire::ClientConnection trailing;
        trailing.open(limited.host(), limited.port());
        // A complete CBOR map followed by one extra byte.
        QByteArray body = QCborValue(QCborMap{{"id", 5}, {"op", "call"}, {"method", "getDateTime"}}).toCbor() + '\x01';
        QByteArray bytes(4, 0);
        // The 4-byte big-endian length covers the extra byte too, so the frame is whole but its
        // body does not end with the map.
        qToBigEndian<quint32>(quint32(body.size()), bytes.data());
        const QCborMap reply = trailing.exchangeRaw(bytes + body);
        QCOMPARE(reply.value("error").toMap().value("code").toString(), QString("protocol"));
    }

    // After five failed logins from one address each login waits, twice as long as the one before up
    // to the cap, whatever its outcome; a successful login clears the count.
    void loginDelay()
    {
        testing::ServerFixture slow({"--login-delay", "0.01", "--login-delay-max", "0.04"});
        slow.connect(); // makes the account set
        wire::ClientConnection c;
        c.open(slow.host(), slow.port());
        QList<qint64> waits;
        QStringList outcomes;
        // Nine wrong passwords, then the right one, then a wrong one again.
        for (const char *password : {"x", "x", "x", "x", "x", "x", "x", "x", "x", "1", "x"}) {
            const QCborMap reply = c.exchangeRaw(frame(QCborMap{
                {"id", 1}, {"op", "call"}, {"method", "testmima"},
                {"arg", testing::loginArgument("test", "admin", QString::fromLatin1(password))}}));
            // A reply without loginwait gives toInteger's default of 0.
            waits << reply.value("loginwait").toInteger();
            outcomes << reply.value("error").toMap().value("code").toString();
        }
        // loginwait is in milliseconds. Failures 1 to 5 wait 0, the 6th waits 10, then 20, then
        // 40, and the 9th is capped at 40. The correct 10th login also waits 40, then clears the
        // count, so the 11th waits 0 again.
        QCOMPARE(waits, (QList<qint64>{0, 0, 0, 0, 0, 10, 20, 40, 40, 40, 0}));
        // A successful login has no error map, so its code reads as "".
        QCOMPARE(outcomes, (QStringList{"login", "login", "login", "login", "login", "login", "login", "login", "login",
                                        "", "login"}));
    }

    // True when every page of the account set's log is checkpointed: no reader holds an older view.
    static bool logCheckpointed(const QString &path)
    {
        sqlite3 *db = nullptr;
        // log and done start unequal, so if the open or the read fails, the function returns
        // false.
        int log = -1, done = -2;
        // A read first, so the connection knows the file is in WAL mode.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
        // sqlite3_close on a null handle does nothing, so this also covers a failed open.
        sqlite3_close(db);
        // A passive checkpoint reports the frames in the log and how many it copied. They are
        // equal only when no reader holds an older view.
        return log >= 0 && log == done;
    }

    // A search into a working copy writes only the connection's own tables: it runs while another
    // writer holds the account set's write lock.
    void workingCopyBesideWriter()
    {
        sqlite3 *writer = nullptr;
        // A second, direct SQLite connection to the same account-set file that the server uses.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(server_.dataDir() + "/test.db").constData(), &writer,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        // BEGIN IMMEDIATE takes the database's write lock at once and holds it until the ROLLBACK
        // below.
        QCOMPARE(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        exec("select  *  into #旁 from\r\n (select * from  名录\r\nwhere 省市 = '上海'\r\n) as t\r\n"
             "create index ID索引 on #旁(ID)");
        // The copy is complete, even though 名录 could not be written by the server at this point.
        QCOMPARE(rowsOf(*db_, "select count(*) from #旁"), rowsOf(*db_, "select count(*) from 名录 where 省市 = '上海'"));
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
        exec("drop table #旁");
    }

    // Queries left half read are read out once idle, or closed when their rest exceeds a frame, so
    // the log can be checkpointed while the client stays connected; a connection holds few queries.
    void idleQueries()
    {
        // Cursors go idle after 0.2 s, frames are capped at 100000 bytes, and at most 3 queries
        // may be open.
        testing::ServerFixture limited({"--cursor-idle", "0.2", "--max-frame", "100000", "--max-cursors", "3"});
        auto c = limited.connect();
        QString doublings;
        // 11 doublings of one row give 2048 rows of 100 characters.
        for (int i = 0; i < 11; ++i)
            doublings += "\r\ninsert into 行表 (v) select v from 行表";
        c->execute("runsql_dp", "create table 行表 (v varchar(100) null)\r\ninsert into 行表 (v) values ('"
                                    + QString(100, u'x') + "')" + doublings); // 2,048 rows of 100 characters
        // A packet ends at half a request frame, whatever the client asked for.
        wire::Packet all = c->openQuery("s1_dp", "select v from 行表", wire::AllRows);
        // 2048 rows of 100 characters exceed half of a 100000-byte frame, so even an all-rows
        // request comes back in several packets.
        QVERIFY(!all.eof && all.rows.size() < 2048u);
        size_t rows = all.rows.size();
        while (!all.eof)
            rows += (all = c->fetch(all.cursor, wire::AllRows)).rows.size();
        QCOMPARE(rows, 2048u);
        // small has 5 rows and sends 2, leaving 3. big sends 1 and leaves 2047. Together with
        // third they fill the cap of 3.
        const wire::Packet small = c->openQuery("s1_dp", "select top 5 v from 行表", 2);
        const wire::Packet big = c->openQuery("s2_dp", "select v from 行表", 1);
        const wire::Packet third = c->openQuery("s3_dp", "select v from 行表", 1);
        try {
            c->openQuery("s4_dp", "select v from 行表", 1);
            QFAIL("a fourth query opened");
        } catch (const ServerError &e) {
            QCOMPARE(e.message(), QString("打开的查询过多 (上限 3 个)，请先关闭不用的查询"));
        }
        c->closeCursor(third.cursor);
        // Another connection doubles 行表, adding to the account set's log while c's queries stay
        // open.
        limited.connect()->execute("runsql_dp", "insert into 行表 (v) select v from 行表");
        // The checkpoint can complete only after the server has read out small and closed big,
        // both of which held older views.
        QTRY_VERIFY_WITH_TIMEOUT(logCheckpointed(limited.dataDir() + "/test.db"), 20000);
        // small's last 3 rows were kept by the server when it read them out, so they still arrive.
        QCOMPARE(c->fetch(small.cursor, wire::AllRows).rows.size(), 3u);
        try {
            // big's unread rest is larger than a frame, so it was closed instead and the fetch is
            // refused.
            c->fetch(big.cursor, wire::AllRows);
            QFAIL("the large query stayed open");
        } catch (const ServerError &e) {
            QCOMPARE(e.message(), QString("查询闲置超过0.2秒且未读的结果过大，已关闭，请重新查询"));
        }
    }

    // A connection that never logs in, or stops half way through a frame, is closed with a word.
    void receiveTimeouts()
    {
        testing::ServerFixture limited({"--receive-timeout", "0.3"});
        // This socket connects and never sends anything, so it must be closed for not logging in.
        QTcpSocket silent;
        silent.connectToHost(limited.host(), limited.port());
        QVERIFY(silent.waitForConnected(5000));
        auto c = limited.connect();
        const QByteArray request = frame(QCborMap{{"id", 9}, {"op", "call"}, {"method", "getDateTime"}});
        // Only 5 bytes of the frame are sent, so the server times out waiting for the rest.
        const QCborMap answer = c->exchangeRaw(request.left(5)); // the rest never comes
        QCOMPARE(answer.value("error").toMap().value("message").toString(), QString("请求未在0.3秒内传完，连接已关闭"));
        // The silent socket may already be closed when this runs, so either state counts.
        QVERIFY(silent.waitForDisconnected(10000) || silent.state() == QAbstractSocket::UnconnectedState);
        wire::FrameReader reader;
        // Before closing the silent socket, the server sent it one frame whose message mentions
        // 未登录.
        reader.append(silent.readAll());
        QByteArray reply;
        QCOMPARE(reader.next(reply), wire::FrameReader::Status::Frame);
        QVERIFY(QCborValue::fromCbor(reply).toMap().value("error").toMap().value("message").toString().contains("未登录"));
    }

    // Connections beyond the cap are answered and closed; the server goes on serving.
    void connectionCap()
    {
        testing::ServerFixture limited({"--max-connections", "2"});
        auto a = limited.connect();
        auto b = limited.connect();
        try {
            // The third connection gets the refusal message instead of service.
            limited.connect();
            QFAIL("served over the cap");
        } catch (const ServerError &e) {
            QCOMPARE(e.message(), QString("服务器连接数已满 (上限 2 个)，请稍后再试"));
        }
        QCOMPARE(rowsOf(*a, "select count(*) from 组权限").size(), 1);
        b->close();
        std::unique_ptr<wire::ClientConnection> again;
        // `again ||` keeps the first successful connection, so later retries do not open more. A
        // slot frees once the server sees that b has closed.
        QTRY_VERIFY_WITH_TIMEOUT(again || (again = tryConnect(limited)), 10000);
    }

    // Under the usual limit of 1,024 open files, 600 connections neither exhaust nor end the server.
    void manyConnectionsUnderFileLimit()
    {
        rlimit files{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &files) == 0);
        // A hard limit cannot be raised without privileges, so machines below 1024 skip this slot.
        if (files.rlim_max < 1024)
            QSKIP("this machine allows fewer than 1,024 open files");
        // Both limits are set, so the server started below cannot raise its own.
        files.rlim_cur = files.rlim_max = 1024; // the server started below inherits it
        QVERIFY(setrlimit(RLIMIT_NOFILE, &files) == 0);
        testing::ServerFixture limited;
        auto first = limited.connect();
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        // hello and login are sent in a single write, so no client waits for a reply before
        // asking.
        const QByteArray login = frame(QCborMap{{"id", 1}, {"op", "hello"}, {"version", wire::ProtocolVersion}})
                                 + frame(QCborMap{{"id", 2}, {"op", "call"}, {"method", "testmima"},
                                                  {"arg", testing::loginArgument("test", "admin", "1")}});
        for (int i = 0; i < 300; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            crowd.back()->connectToHost(limited.host(), limited.port());
            QVERIFY(crowd.back()->waitForConnected(30000));
            crowd.back()->write(login);
            crowd.back()->flush();
        }
        // Served, refused, or closed by the server (a refused socket closed with the client's
        // login unread may end in a reset): never left hanging.
        int answered = 0;
        // A socket counts as answered if it already has data, receives data within 10 s, or has
        // been closed.
        for (auto &socket : crowd)
            answered += socket->bytesAvailable() > 0 || socket->waitForReadyRead(10000) ||
                                socket->state() == QAbstractSocket::UnconnectedState
                            ? 1
                            : 0;
        QCOMPARE(answered, 300);
        QCOMPARE(rowsOf(*first, "select count(*) from 组权限").size(), 1);
        // Destroying the sockets closes them. The server must then accept a normal login again.
        crowd.clear();
        std::unique_ptr<wire::ClientConnection> again;
        QTRY_VERIFY_WITH_TIMEOUT(again || (again = tryConnect(limited)), 20000);
    }

    // A statement stops when its time is up, or when its client has gone, and rolls back.
    void statementsStop()
    {
        testing::ServerFixture limited({"--statement-timeout", "0.5"});
        auto c = limited.connect();
        QStringList values;
        // 1000 rows, so the cross join below of three copies means 10^9 rows.
        for (int i = 0; i < 1000; ++i)
            values << QStringLiteral("(%1)").arg(i);
        c->execute("runsql_dp", "create table 慢表 (v int null)\r\ninsert into 慢表 (v) values " + values.join(u','));
        c->execute("runsql_dp", "create table 副本 (v int null)");
        const QString endless = "insert into 副本 (v) select a.v from 慢表 a, 慢表 b, 慢表 c";
        try {
            c->execute("runsql_dp", endless);
            QFAIL("ran to the end");
        } catch (const ServerError &e) {
            // The statement is stopped at 0.5 s with this message.
            QCOMPARE(e.message(), QString("语句执行超过0.5秒，已中止"));
        }
        // The insert that was stopped rolled back and left 副本 empty.
        QCOMPARE(rowsOf(*c, "select count(*) from 副本"), QStringList{"0"});

        // This fixture has no statement timeout, so only the client going away can stop the
        // insert.
        testing::ServerFixture office; // no statement timeout
        auto writer = office.connect();
        writer->execute("runsql_dp", "create table 慢表 (v int null)\r\ninsert into 慢表 (v) values " + values.join(u','));
        writer->execute("runsql_dp", "create table 副本 (v int null)");
        {
            QTcpSocket raw;
            raw.connectToHost(office.host(), office.port());
            QVERIFY(raw.waitForConnected(5000));
            // hello, login and the endless insert are sent in one write. The replies to the first
            // two come back before the insert finishes.
            raw.write(frame(QCborMap{{"id", 1}, {"op", "hello"}, {"version", wire::ProtocolVersion}})
                      + frame(QCborMap{{"id", 2}, {"op", "call"}, {"method", "testmima"},
                                       {"arg", testing::loginArgument("test", "admin", "1")}})
                      + frame(QCborMap{{"id", 3}, {"op", "exec"}, {"provider", "runsql_dp"}, {"sql", endless}}));
            QVERIFY(raw.waitForBytesWritten(5000));
            // The answers to hello and login: the insert comes next.
            wire::FrameReader reader;
            QByteArray reply;
            // Reads until both replies have been framed, or until 5 s pass with no data.
            for (int answers = 0; answers < 2 && raw.waitForReadyRead(5000);) {
                reader.append(raw.readAll());
                while (reader.next(reply) == wire::FrameReader::Status::Frame)
                    ++answers;
            }
            // abort resets the connection at once while the insert is still running.
            raw.abort();
        }
        // The abandoned insert holds the write lock only until it notices; this write then gets it.
        writer->execute("runsql_dp", "insert into 慢表 (v) values (-1)");
        // 副本 is still empty, so the abandoned insert rolled back instead of committing part of its
        // rows.
        QCOMPARE(rowsOf(*writer, "select count(*) from 副本"), QStringList{"0"});
    }

    void velborSqlRefusesDeepNesting()
    {
        QProcess tool;
        // VELBOR_SQL_PATH holds the tool's path. It logs into account set test as admin/1 at the
        // shared server's address.
        tool.start(QStringLiteral(VELBOR_SQL_PATH), {"-S", server_.address(), "-d", "test", "-U", "admin", "-P", "1"});
        // GO on its own line ends a batch, as in the tool's other tests.
        tool.write(("select " + QString("(").repeated(7000) + "1" + QString(")").repeated(7000) + "\nGO\n").toUtf8());
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        // A refused batch makes the tool exit with code 1 and print the server's message on
        // standard error.
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains("SQL语句嵌套过深"));
    }

    void velborSqlBadInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        // A failing statement prints nothing on standard output, and standard error starts with
        // the tool's Msg: prefix.
        QTest::newRow("failed statement") << QByteArray("delete from 没有的表\nGO\n") << "" << "Msg: no such table";
        // Input that is not UTF-8 is rejected by the tool with its own message.
        QTest::newRow("not UTF-8") << QByteArray("select '\xff\xfe'\nGO\n") << "" << "Msg: standard input is not UTF-8";
    }

    void velborSqlBadInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QProcess tool;
        tool.start(QStringLiteral(VELBOR_SQL_PATH), {"-S", server_.address(), "-d", "test", "-U", "admin", "-P", "1"});
        tool.write(input);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), output);
        const QString stderrText = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(stderrText.startsWith(error), qPrintable(stderrText));
    }

    void velborSql()
    {
        QProcess tool;
        tool.start(QStringLiteral(VELBOR_SQL_PATH),
                   {"-S", server_.address(), "-d", "test", "-U", "admin", "-P", "1"});
        // The separator is accepted in lower case too, as the second batch shows.
        tool.write("create table 工具表 (ID int identity(1,1) primary key, 名称 varchar(20) null, 数 float null)\n"
                   "GO\ninsert into 工具表 (名称, 数) values ('甲', 1.5), (NULL, 2)\ngo\n"
                   "select 名称, 数 from 工具表 order by ID\nGO\nselect * from 没有的表\nGO\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        // The last batch fails, so the exit code is 1 even though the first three succeeded.
        QCOMPARE(tool.exitCode(), 1);
        // create prints 0 rows affected and insert 2. The select prints a tab-separated header,
        // then rows, with NULL for null.
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()),
                 QString("(0 rows affected)\n(2 rows affected)\n名称\t数\n甲\t1.5\nNULL\t2\n"));
        QVERIFY(QString::fromUtf8(tool.readAllStandardError()).startsWith("Msg: "));
    }
};

// Runs the slots under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
