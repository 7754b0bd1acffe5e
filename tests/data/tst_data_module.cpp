// TDataModule1's dataset events against a real server: the group rights, the confirmation,
// the stamps with the server date and the access record.

#include "core/prompt_service.h"
#include "data/data_module.h"
#include "data/sql_text.h"
#include "support/server_fixture.h"

#include <QTest>

using data::ClientDataSet;

namespace {

// The rights columns of the group table 组权限, in the order login writes them; a group gets 1 in
// each column named in its rights and 0 in all the others.
const QStringList allRights{"录入数据", "修改数据", "删除数据", "修改他人数据", "删除他人数据"};

} // namespace

class TestDataModule : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    // The admin connection that sets up tables and accounts and reads the results back.
    std::unique_ptr<wire::ClientConnection> admin_;

    // A module logged in as a user of a group holding exactly `rights`.
    struct Session {
        // dm takes state and lists by reference in its initialiser, so they are declared, and
        // therefore built, before it.
        core::MainState state;
        data::WorkingCopyLists lists;
        data::TDataModule1 dm{state, lists};
    };
    std::unique_ptr<Session> login(const QStringList &rights)
    {
        // One counter shared by all calls, so every login makes a new user name and a new group,
        // 用户1 with 组用户1, then 用户2 with 组用户2, and no insert meets an earlier row.
        static int n = 0;
        const QString user = QStringLiteral("用户%1").arg(++n);
        QStringList columns{"组名"}, values{"'组" + user + "'"};
        for (const QString &r : allRights) {
            columns << r;
            values << (rights.contains(r) ? "1" : "0");
        }
        // Two statements in one runsql_dp call, separated by CR LF: the group row with its rights,
        // then an account with password 1 in that new group.
        admin_->execute("runsql_dp", QStringLiteral("insert into 组权限 (%1) values (%2)\r\n"
                                                    "insert into 员工账号 (用户名称, 密码, 所属组名) values ('%3', '1', '组%3')")
                                         .arg(columns.join(','), values.join(','), user));
        auto s = std::make_unique<Session>();
        s->state.loginUser = user;
        s->dm.host = server_.host();
        s->dm.port = server_.port();
        // The module connects and logs in as the new user, and then zh is opened on the join of
        // this user's account with its group's rights row.
        s->dm.connect();
        s->dm.callServer("testmima", testing::loginArgument("test", user, "1"));
        s->dm.zh.setCommandText(data::SqlText{"Select * from 员工账号,组权限", "where 用户名称 ='" + user + "'",
                                              "and 密码 ='1'", "and 组名=所属组名"}
                                    .text());
        s->dm.zh.open();
        s->dm.Get_Date_Time();
        // Ordered by ID, so the single row inserted in initTestCase is the current one.
        s->dm.khzl.setCommandText("select * from 名录 order by ID");
        s->dm.khzl.open();
        return s;
    }

    int accessRecords(const QString &content)
    {
        // Counts, over the admin connection, the access records whose content equals the given
        // text.
        return testing::rowsOf(*admin_, "select count(*) from 访问记录 where 访问内容 = '" + data::sqlValue(content) + "'")
            .first()
            .toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        admin_ = server_.connect();
        // 名录 is created empty with the columns of 默认表结构 and then given one row entered by another
        // user, so every session sees a row that is not its own.
        admin_->execute("runsql_dp", "select top 0 *  into 名录 from  默认表结构\r\n"
                                     "insert into 名录 (公司名称, 联系人, 录入) values ('他的公司', '老李', 'other')");
    }

    void insertRights()
    {
        core::ScopedPrompts prompts;
        auto refused = login({});
        // Without 录入数据, the append is stopped with data::Abort and the user gets a notice.
        QVERIFY_THROWS_EXCEPTION(data::Abort, refused->dm.khzl.append());
        QCOMPARE((*prompts).notices, QStringList{"无权录入新数据！"});

        auto s = login({"录入数据", "修改数据"});
        bool formOpened = false;
        // The callback stands in for the entry form, so the test can see whether append would open
        // it.
        s->dm.openCustomerEntryForm = [&] { formOpened = true; };
        s->dm.serverDate = "2001-02-03"; // the stamp takes the server's date, never the local clock
        s->dm.khzl.append();
        QVERIFY(formOpened);
        QCOMPARE(s->dm.khzl.text("录入"), s->state.loginUser);
        QCOMPARE(s->dm.khzl.text("录入组"), "组" + s->state.loginUser);
        QCOMPARE(s->dm.khzl.text("录入日期"), QString("2001-02-03"));
        QCOMPARE(s->dm.khzl.value("密级").toInt(), 0);
        QCOMPARE(s->dm.khzl.text("对勾"), QString("√"));
        // Drops the new row so that it is never posted.
        s->dm.khzl.cancel();

        formOpened = false;
        // With this flag set, append no longer calls the form callback.
        s->dm.suppressEntryForms = true;
        s->dm.khzl.append();
        QVERIFY(!formOpened);
    }

    void deleteRules_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("asked");
        QTest::newRow("another's row without 删除他人数据") << QStringList{"删除数据"} << "" << false;
        QTest::newRow("without 删除数据") << QStringList{"删除他人数据"} << "无权删除数据！" << false;
        QTest::newRow("answered 否") << QStringList{"删除数据", "删除他人数据"} << "" << true;
    }

    void deleteRules()
    {
        QFETCH(QStringList, rights);
        QFETCH(QString, notice);
        QFETCH(bool, asked);
        core::ScopedPrompts prompts;
        (*prompts).answers = {false};
        auto s = login(rights);
        // remove must always end in data::Abort here, and reaching QFAIL means the row was
        // deleted.
        try {
            s->dm.khzl.remove();
            QFAIL("deleted");
        } catch (const data::Abort &) {
        }
        QCOMPARE((*prompts).notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
        QCOMPARE((*prompts).questions, asked ? QStringList{"删除当前客户数据记录?"} : QStringList{});
        // In every row nothing changed: the row is still there, nothing is unsaved and no access
        // record was written.
        QCOMPARE(s->dm.khzl.recordCount(), 1);
        QVERIFY(!s->state.unsavedChanges);
        QCOMPARE(accessRecords("删除数据记录:他的公司 老李"), 0);
    }

    void deleteConfirmed()
    {
        core::ScopedPrompts prompts;
        (*prompts).answers = {true};
        auto s = login({"删除数据", "删除他人数据"});
        s->dm.boundaryId = 1;
        s->dm.khzl.remove();
        QCOMPARE(s->dm.khzl.recordCount(), 0);
        QVERIFY(s->state.unsavedChanges);
        // The row leaves the dataset, its ID waits in pendingDeletions, and the deletion is logged
        // in 访问记录 straight away.
        QCOMPARE(s->lists.pendingDeletions, QStringList{"1"});
        QCOMPARE(accessRecords("删除数据记录:他的公司 老李"), 1);
        s->dm.khzl.cancelUpdates(); // the table keeps the row
    }

    void editRules_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("posted");
        QTest::newRow("another's row without 修改他人数据") << QStringList{"修改数据"} << false;
        QTest::newRow("without 修改数据") << QStringList{"修改他人数据"} << false;
        QTest::newRow("with both") << QStringList{"修改数据", "修改他人数据"} << true;
    }

    void editRules()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, posted);
        core::ScopedPrompts prompts;
        auto s = login(rights);
        // In working copy mode, the other user's row is edited; depending on the rights, post
        // either goes through or is stopped by data::Abort, with no notice either way.
        s->state.workingCopyMode = true;
        s->dm.boundaryId = 5;
        s->dm.khzl.setValue("联系人", "新人");
        try {
            s->dm.khzl.post();
            QVERIFY(posted);
        } catch (const data::Abort &) {
            QVERIFY(!posted);
        }
        QVERIFY((*prompts).notices.isEmpty());
        // A refused post keeps the old value, and no change is counted or listed.
        QCOMPARE(s->dm.khzl.text("联系人"), posted ? QString("新人") : QString("老李"));
        QCOMPARE(s->dm.khzl.changeCount(), posted ? 1 : 0);
        QCOMPARE(s->lists.changedIds, posted ? QStringList{"1"} : QStringList{});
        if (posted) {
            QCOMPARE(s->dm.khzl.text("修改"), s->state.loginUser);
            // A post that goes through stamps the login user and the server date.
            QCOMPARE(s->dm.khzl.text("修改日期"), s->dm.serverDate);
        }
    }

    void accessRecord()
    {
        auto s = login({});
        // The SQL text contains quotes and must arrive in 访问记录 exactly as given.
        s->dm.writeAccessRecord("查询数据表文件:名录", "select * from 名录 where 联系人 like '%张''s%'");
        // Empty content writes no record, which the count below checks.
        s->dm.writeAccessRecord("");
        const QStringList rows = testing::rowsOf(
            *admin_, "select 访问人, 访问日期, 访问时间, sql语句 from 访问记录 where 访问内容 = '查询数据表文件:名录'");
        QCOMPARE(rows.size(), 1);
        // rowsOf joins each row's columns with '|'.
        const QStringList f = rows.first().split('|');
        QCOMPARE(f[0], s->state.loginUser);
        QCOMPARE(f[1], s->dm.serverDate);
        QVERIFY(!f[2].isEmpty());
        QCOMPARE(f[3], QString("select * from 名录 where 联系人 like '%张''s%'"));
        QCOMPARE(testing::rowsOf(*admin_, "select count(*) from 访问记录 where 访问内容 = '' or 访问内容 is null"),
                 QStringList{"0"});

        // With the connection closed the last server date stays and no call is made.
        s->dm.serverDate = "1999-12-31";
        s->dm.disconnect();
        s->dm.Get_Date_Time();
        QCOMPARE(s->dm.serverDate, QString("1999-12-31"));
    }
};

QTEST_MAIN(TestDataModule)
#include "tst_data_module.moc"
