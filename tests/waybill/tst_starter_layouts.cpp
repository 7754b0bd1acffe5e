// The starter layouts a new program folder receives: present, loadable, the size of their paper,
// their items where the paper puts them, and never written over a user's file.

#include "core/stock_files.h"
#include "waybill/waybill_layout.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace waybill;

class TestStarterLayouts : public QObject {
    Q_OBJECT

private slots:
    void layoutLoadsAtItsSize_data();
    void layoutLoadsAtItsSize();
    void userFileIsKept();
};

void TestStarterLayouts::layoutLoadsAtItsSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<bool>("sender");
    // Lengths are in tenths of a millimetre; envelopes come out at 2 pixels per millimetre, so
    // 2200 tenths, which is 220 mm, gives 440 pixels.
    QTest::newRow("国内DL信封") << QString("国内DL信封") << 2200 << 1100 << QSize(440, 220) << true;
    QTest::newRow("国内B6信封") << QString("国内B6信封") << 1760 << 1250 << QSize(352, 250) << true;
    QTest::newRow("国内C4信封") << QString("国内C4信封") << 3240 << 2290 << QSize(648, 458) << true;
    QTest::newRow("国际C6信封") << QString("国际C6信封") << 1620 << 1140 << QSize(324, 228) << true;
    // Seven and eight rows of 105 mm labels on an A4 sheet, at 3.78 pixels per millimetre.
    QTest::newRow("标签14") << QString("标签14") << 1050 << 424 << QSize(397, 160) << false;
    // 37.1 mm × 3.78 = 140.2, rounded to 140.
    QTest::newRow("标签16") << QString("标签16") << 1050 << 371 << QSize(397, 140) << false;
}

void TestStarterLayouts::layoutLoadsAtItsSize()
{
    QFETCH(QString, name);
    QFETCH(int, length);
    QFETCH(int, height);
    QFETCH(QSize, canvas);
    QFETCH(bool, sender);
    QTemporaryDir home;
    const core::ProgramFolder folder(home.path());
    QVERIFY(folder.ensure());
    // Installs into a folder that ensure() has just created, so every starter file is new.
    core::installStockFiles(folder);
    const QString file = folder.layouts() + name + ".cs";
    // The installed file must be writable so the user can save over it later.
    QVERIFY(QFileInfo(file).isWritable());

    WaybillLayout layout(folder);
    QVERIFY(layout.openByName(name));
    QCOMPARE(layout.record().length(), Tenths(length));
    QCOMPARE(layout.record().height(), Tenths(height));
    QCOMPARE(layout.canvasSize(), canvas);
    const QRect paper(QPoint(0, 0), canvas);

    const QList<SlotItem> &recipients = layout.slotItems(Side::Recipient);
    // Each starter layout puts exactly these three recipient items, in this order.
    QCOMPARE(recipients.size(), 3);
    QCOMPARE(recipients[0].column, QString("公司地址"));
    QCOMPARE(recipients[1].column, QString("公司名称"));
    QCOMPARE(recipients[2].column, QString("联系人"));
    for (const SlotItem &slot : recipients) {
        QVERIFY(slot.visible);
        // The label drawn at the slot's font must lie wholly on the paper, not only its top-left
        // point.
        QVERIFY(paper.contains(QRect(slot.pos, layout.labelSize(slot.column, slot.font))));
        QVERIFY(slot.pos.x() < canvas.width() / 2);
    }
    // Postal digits above the recipient's lines, in the left half.
    const auto &postal = layout.postal(Side::Recipient);
    QVERIFY(postal);
    QCOMPARE(postal->column, QString("邮政编码"));
    // digitPos[5] is the sixth and last box, and digitPos[0] is the first; both checks refer to
    // the canvas set above.
    QVERIFY(postal->digitPos[5].x() < canvas.width() / 2);
    QVERIFY(postal->digitPos[0].y() < recipients[0].pos.y());

    const QList<SlotItem> &senders = layout.slotItems(Side::Sender);
    // Envelopes carry both sender items and sender postal boxes, while the two label layouts carry
    // neither.
    QCOMPARE(senders.isEmpty(), !sender);
    QCOMPARE(layout.postal(Side::Sender).has_value(), sender);
    for (const SlotItem &slot : senders) {
        QVERIFY(slot.pos.x() > canvas.width() / 2);
        // Sender items sit in the right half and the lowest third of the paper.
        QVERIFY(slot.pos.y() > canvas.height() * 2 / 3);
        QVERIFY(paper.contains(QRect(slot.pos, layout.labelSize(slot.column, slot.font))));
    }
}

void TestStarterLayouts::userFileIsKept()
{
    QTemporaryDir home;
    const core::ProgramFolder folder(home.path());
    QVERIFY(folder.ensure());
    LayoutRecord own;
    // A length of 1234 tenths marks these bytes as the user's own record.
    own.setLength(Tenths(1234));
    const QString file = folder.layouts() + "国内DL信封.cs";
    QString error;
    QVERIFY2(own.writeFile(file, &error), qPrintable(error));

    // Installs into a folder that already holds a file with a starter layout's name.
    core::installStockFiles(folder);
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // A byte-for-byte match shows the install left the existing file as it was.
    QCOMPARE(kept.readAll(), own.bytes());
    // The other starter files are still installed alongside the kept one.
    QVERIFY(QFile::exists(folder.layouts() + "国际DL信封.cs"));
}

QTEST_MAIN(TestStarterLayouts)
#include "tst_starter_layouts.moc"
