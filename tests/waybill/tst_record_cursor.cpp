// The read-only record cursor over a table and a working copy on a real server.

#include "support/server_fixture.h"
#include "waybill/record_cursor.h"

#include <QTest>

// Lines show the record number the cursor reports rather than the ID, so after the deleted IDs the
// two differ.
class TestRecordCursor : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    // Opened once in initTestCase and shared by every test function, so each test depends on the
    // table that initTestCase built.
    std::unique_ptr<wire::ClientConnection> connection_;

    void exec(const QString &sql) { connection_->execute("runsql_dp", sql); }

    // The 公司名称 of every record the cursor reaches, with its number.
    QStringList walk(waybill::RecordCursor &cursor)
    {
        QStringList seen;
        // next() moving onto a record is what makes recordNumber() and record() valid; the loop
        // ends at the first false.
        while (cursor.next())
            seen << QStringLiteral("%1:%2").arg(cursor.recordNumber()).arg(cursor.record().text("公司名称"));
        return seen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        connection_ = server_.connect();
        // "top 0" copies only the column layout of 默认表结构, so 名录 starts with no rows.
        exec("select top 0 *  into 名录 from  默认表结构");
        QStringList values;
        for (int i = 1; i <= 25; ++i)
            values << QStringLiteral("('公司%1')").arg(i);
        exec("insert into 名录 (公司名称) values " + values.join(','));
        // Gaps in the IDs, as deleting leaves them.
        exec("delete from 名录 where ID in (3,4,10)");
        // The working copy gets IDs 21 to 25, five records.
        exec("select * into #admin from 名录 where ID>20");
    }

    void fromRecord_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("count");
        // 25 inserted less the three deleted IDs leaves 22 records.
        QTest::newRow("table from 1") << "名录" << 1 << "1:公司1" << 22;
        // IDs 3 and 4 are gone, so record 4 is ID 6; records 4 to 22 make 19.
        QTest::newRow("across a packet") << "名录" << 4 << "4:公司6" << 19;
        QTest::newRow("last") << "名录" << 22 << "22:公司25" << 1;
        // Starting beyond the last record yields nothing, and seen.value(0) is then an empty
        // string.
        QTest::newRow("past the end") << "名录" << 23 << "" << 0;
        // The second of IDs 21 to 25 is ID 22, and records 2 to 5 make four.
        QTest::newRow("working copy") << "#admin" << 2 << "2:公司22" << 4;
    }
    void fromRecord()
    {
        QFETCH(QString, source);
        QFETCH(int, from);
        QFETCH(QString, first);
        QFETCH(int, count);
        waybill::RecordCursor cursor(*connection_, source, 4);
        cursor.startAt(from);
        const QStringList seen = walk(cursor);
        QCOMPARE(seen.size(), count);
        QCOMPARE(seen.value(0), first);
        // A spent cursor keeps answering false.
        QVERIFY(!cursor.next());
    }

    void count()
    {
        waybill::RecordCursor cursor(*connection_, "名录", 4);
        QCOMPARE(cursor.count(), 22);
    }

    void byIds()
    {
        waybill::RecordCursor cursor(*connection_, "名录", 2);
        // Any order given, ID order read; a missing ID is passed over.
        cursor.startAtIds({9, 2, 3, 25, 5});
        // Record numbers count within the IDs actually found, 1 to 4, not table positions.
        QCOMPARE(walk(cursor), (QStringList{"1:公司2", "2:公司5", "3:公司9", "4:公司25"}));
        cursor.startAtIds({});
        // An empty ID list gives no records.
        QVERIFY(!cursor.next());
    }
};

QTEST_GUILESS_MAIN(TestRecordCursor)
#include "tst_record_cursor.moc"
