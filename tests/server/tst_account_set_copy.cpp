// velbor-server --copy-account-set: an account set moved from its SQLite file into PostgreSQL keeps every
// table's rows, identities and indexes, all or nothing, and never overwrites an existing schema.

#include "server/account_set.h"
#include "server/sql/pg_engine.h"
#include "support/pg_cluster.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <libpq-fe.h>

using testing::PgCluster;

namespace {

// Outcome of one velbor-server run: the exit code, or -1 when the process did not exit normally,
// plus all of its standard output and error decoded as UTF-8.
struct Run {
    int status = -1;
    QString out, err;
};

// Blocks with no timeout until the copy process ends.
Run copy(const QString &name, const QString &dataDir, const QString &conninfo)
{
    QProcess process;
    process.start(QStringLiteral(VELBOR_SERVER_PATH),
                  {"--copy-account-set", name, "--from-sqlite", dataDir, "--pg", conninfo});
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

qint64 count(sql::Engine &engine, const QString &table)
{
    // The table name is pasted into the query text, so callers pass only fixed names; the one cell
    // of count(*) is read as a 64-bit number.
    return engine.readAll("select count(*) from " + table).at(0).at(0).toLongLong();
}

} // namespace

class TestAccountSetCopy : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString conninfo_;
    std::unique_ptr<server::Store> sqlite_;
    std::unique_ptr<server::Store> pg_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(PgCluster::shared().isRunning(), qPrintable(PgCluster::shared().error()));
        // A database of its own for this test; the same conninfo goes to the copy process and to
        // pg_, so both look at one database.
        conninfo_ = PgCluster::shared().newDatabase();
        QVERIFY(!conninfo_.isEmpty());
        sqlite_ = server::sqliteStore(dir_.path());
        pg_ = server::pgStore(conninfo_);
    }

    void copiesRowsIdentitiesAndIndexes()
    {
        sqlite_->create("总部");
        const auto source = sqlite_->connect("总部");
        QStringList rows;
        // 省市 is NULL when i is a multiple of 7, and 密级 is NULL when i is a multiple of 5 and i %
        // 10 otherwise, so i = 14 gives NULL and 4. The contact holds a backslash and a tab, and
        // the remark holds a CR LF, all of which the copy must carry unchanged.
        for (int i = 1; i <= 10001; ++i)
            rows << QStringLiteral("('公司%1','联系\\人\t%1','第一行\r\n第二行',%2,%3)")
                        .arg(i)
                        .arg(i % 7 ? QStringLiteral("'上海'") : QStringLiteral("NULL"))
                        .arg(i % 5 ? QString::number(i % 10) : QStringLiteral("NULL"));
        source->execute("insert into 客户基本数据 (公司名称,联系人,备注,省市,密级) values " + rows.join(u','));
        // Deleting ID 10001 leaves 10000 rows, but 10001 stays the highest number handed out.
        source->execute("create index 地区密级 on 客户基本数据 (地区, 密级)\r\n"
                        "create table 运费 (ID int identity(1,1) primary key, 重量 float null, 金额 money null, "
                        "日期 datetime null, 已付 bit null, 说明 varchar(20) null)\r\n"
                        "insert into 运费 (重量,金额,日期,已付,说明) values (0.1,12.5,'2024-03-01 08:30:00',1,''),"
                        "(0.000123456789,NULL,NULL,0,NULL)\r\n"
                        "delete from 客户基本数据 where ID = 10001\r\n"
                        "delete from 运费 where ID = 2");
        // The identity hands out 3, not the deleted 2, so 运费 ends with IDs 1 and 3.
        source->execute("insert into 运费 (重量,说明) values (2.5,'新')");

        const Run run = copy("总部", dir_.path(), conninfo_);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("客户基本数据\tSQLite 10000 行\tPostgreSQL 10000 行\n"), qPrintable(run.out));
        QVERIFY2(run.out.contains("运费\tSQLite 2 行\tPostgreSQL 2 行\n"), qPrintable(run.out));

        const auto target = pg_->connect("总部");
        QCOMPARE(target->tables(), source->tables());
        for (const QString &table : source->tables()) {
            const QString query = "select * from " + table + " order by ID";
            // Ordering by ID makes the comparison independent of the order in which each backend
            // returns rows.
            QVERIFY2(target->readAll(query) == source->readAll(query), qPrintable(table));
        }
        sql::PgEngine &pg = dynamic_cast<sql::PgEngine &>(*target);
        // The account set becomes a schema of its name, and the index is looked up under a name
        // qualified by its table.
        const sql::PgResult indexes =
            pg.run(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = $1 AND indexname = $2"),
                   {"总部", "客户基本数据.地区密级"});
        QCOMPARE(PQntuples(indexes.get()), 1);
        QVERIFY(QString::fromUtf8(PQgetvalue(indexes.get(), 0, 0)).contains("(\"地区\", \"密级\")"));
        // Every table keeps its primary key, built after the rows.
        const sql::PgResult keys = pg.run(
            QStringLiteral("SELECT count(*) FROM pg_class t JOIN pg_namespace n ON n.oid = t.relnamespace "
                           "WHERE n.nspname = $1 AND t.relkind = 'r' AND NOT EXISTS (SELECT 1 FROM pg_constraint c "
                           "WHERE c.conrelid = t.oid AND c.contype = 'p' AND pg_get_constraintdef(c.oid) = "
                           "'PRIMARY KEY (\"ID\")')"),
            {"总部"});
        // The query counts the schema's tables that lack a PRIMARY KEY ("ID") constraint, so "0"
        // means each of them has one.
        QCOMPARE(QByteArray(PQgetvalue(keys.get(), 0, 0)), "0");

        // New rows go on from the highest number ever handed out, deleted rows included.
        target->execute("insert into 客户基本数据 (公司名称) values ('新公司')\r\ninsert into 运费 (说明) values ('再')");
        // 10001 was handed out in SQLite before its row was deleted, so the next number is 10002;
        // 运费 had reached 3, so it gets 4.
        QCOMPARE(target->readAll("select max(ID) from 客户基本数据").at(0).at(0).toInt(), 10002);
        QCOMPARE(target->readAll("select max(ID) from 运费").at(0).at(0).toInt(), 4);
    }

    void refusesAnExistingSchema()
    {
        sqlite_->create("分部");
        pg_->create("分部");
        pg_->connect("分部")->execute("insert into 客户基本数据 (公司名称) values ('已在 PostgreSQL')");

        const Run run = copy("分部", dir_.path(), conninfo_);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("已有账套 分部"), qPrintable(run.err));
        const auto target = pg_->connect("分部");
        // One row, still holding its own text, shows the copy neither emptied nor replaced the
        // schema.
        QCOMPARE(count(*target, "客户基本数据"), 1);
        QCOMPARE(target->readAll("select 公司名称 from 客户基本数据").at(0).at(0).toString(), "已在 PostgreSQL");
    }

    // A value PostgreSQL will not take (SQLite keeps text in a number column) stops the copy half way.
    void aFailedCopyLeavesNoSchema()
    {
        sqlite_->create("坏账套");
        const auto source = sqlite_->connect("坏账套");
        // SQLite accepts the text '不是数字' in the number column 密级; PostgreSQL rejects it after '甲'
        // has already gone in.
        source->execute("insert into 客户基本数据 (公司名称,密级) values ('甲',1),('乙','不是数字')");

        const Run run = copy("坏账套", dir_.path(), conninfo_);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("复制账套 坏账套 失败") && run.err.contains("integer"), qPrintable(run.err));
        // No schema is left, so the rows copied before the failure were removed as well.
        QVERIFY(!pg_->exists("坏账套"));
    }
};

QTEST_GUILESS_MAIN(TestAccountSetCopy)
#include "tst_account_set_copy.moc"
