/*
 * Tests the layout designer, which edits the waybill layout shown by a WaybillLayout and writes it
 * back as a fixed-size record file. Each test uses open() to write an edited sample() record into
 * a fresh temporary program folder, select it in the layout tree and tell the designer it was
 * opened. The tests then drive press, moveTo and release, or the designer's setters. They check
 * three things: the canvas items held by the layout, the record those items are saved to, and the
 * undo history. Several tests compare saved file bytes to show that a save rewrites only what was
 * edited.
 */
#include "waybill/layout_designer.h"

#include "waybill/waybill_fill.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace waybill;
using namespace Qt::StringLiterals;

namespace {

// 标签14 is drawn at 3.78 pixels per millimetre: a 794 × 378 canvas.
const QString kLabel = u"标签14"_s;

// The reserved areas of the record.
const QList<QPair<int, int>> kReserved{{9968, 32},    {10008, 88}, {10097, 31}, {10136, 208}, {10504, 8},
                                       {10520, 16},   {10544, 8},  {10572, 3072}, {13644, 42}, {13687, 1},
                                       {15052, 428},  {15966, 2},  {18188, 1260}};

// Pulls one millimetre value out of a position read-out: part 0 is x and part 1 is y. For example
// "  26.46mm, 10.58mm  " splits on "mm" into "  26.46", ", 10.58" and "  ". Removing the comma and
// trimming gives 26.46 and 10.58.
double mmOf(const QString &readout, int part)
{
    // "当前位置（  x mm, y mm  ）"
    QString inner = readout;
    // Only the frame is removed, so the numbers keep their order and a split on "mm" leaves x
    // before y.
    inner.remove(u"当前位置（"_s).remove(u"）"_s);
    QString value = inner.split(u"mm"_s).at(part);
    return value.remove(u","_s).trimmed().toDouble();
}

} // namespace

// Qt Test fixture. Each private slot is a test function, and a slot ending in _data feeds rows to
// the slot of the same name.
class TestLayoutDesigner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readout_data();
    void readout();
    void dragSlot_data();
    void dragSlot();
    void dragChangesOnlyThatSlot();
    void loadSaveIsByteIdentical_data();
    void loadSaveIsByteIdentical();
    void rightAlignedSlot2Drag();
    void postalDigitsMoveTogether();
    void noteAndIcon();
    void continuationReadout();
    void fonts_data();
    void fonts();
    void recall_data();
    void recall();
    void postalSpacing();
    void undoRedo();
    void lengthHeightFeed();
    void findLayout_data();
    void findLayout();
    void rebuildKeepsWhatWasTyped();

private:
    void open(const QString &name, const std::function<void(LayoutRecord &)> &edit);
    QByteArray savedBytes(const QString &name) const;
    LayoutRecord sample() const;

    // Declared in build order. As unique_ptr members they are destroyed in reverse, so designer_
    // goes first and dir_ last.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<core::ProgramFolder> folder_;
    std::unique_ptr<WaybillLayout> layout_;
    std::unique_ptr<LayoutDesigner> designer_;
};

// Qt Test calls init before every test function, so each test starts from a new temporary folder,
// layout and designer with an empty history.
void TestLayoutDesigner::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = std::make_unique<core::ProgramFolder>(dir_->path());
    // ensure() must succeed before the layout is built on this folder, or the test stops here.
    QVERIFY(folder_->ensure());
    layout_ = std::make_unique<WaybillLayout>(*folder_);
    designer_ = std::make_unique<LayoutDesigner>(*layout_);
}

// Builds the base record used by every test. 2100 × 1000 tenths of a millimetre give the 794 × 378
// canvas at 3.78 px/mm: 210 × 3.78 = 793.8, which rounds to 794. The record has three recipient
// slots and two sender slots, a recipient postal code spaced 80 tenths apart, one note and the
// icon.
LayoutRecord TestLayoutDesigner::sample() const
{
    LayoutRecord r;
    r.setLength(Tenths(2100));
    r.setHeight(Tenths(1000));
    r.setSlotCount(Side::Recipient, 3);
    r.setSlotCount(Side::Sender, 2);
    for (int k = 1; k <= 3; ++k) {
        r.setSlotColumn(Side::Recipient, k, QStringList{u"姓名"_s, u"地址"_s, u"电话"_s}[k - 1]);
        r.setSlotPos(Side::Recipient, k, QPoint(100, 40 * k));
        r.setSlotFont(Side::Recipient, k, {u"宋体"_s, 12, QColor(0, 0, 0)});
        // Recipient slots wrap with a line gap of 4 and sender slots with a gap of 7. dragSlot
        // reads these gaps back as its gap column.
        r.setWrap(Side::Recipient, k, {Tenths(100), 4});
    }
    for (int k = 1; k <= 2; ++k) {
        r.setSlotColumn(Side::Sender, k, QStringList{u"联系人"_s, u"单位"_s}[k - 1]);
        r.setSlotPos(Side::Sender, k, QPoint(400, 40 * k));
        r.setSlotFont(Side::Sender, k, {u"宋体"_s, 10, QColor(0, 0, 0)});
        r.setWrap(Side::Sender, k, {Tenths(0), 7});
    }
    r.setPostalColumn(Side::Recipient, u"邮政编码"_s);
    r.setPostalPos(Side::Recipient, QPoint(50, 20));
    r.setPostalSpacing(Side::Recipient, Tenths(80));
    r.setPostalFont(Side::Recipient, {u"宋体"_s, 14, QColor(0, 0, 0)});
    r.setNoteCount(1);
    r.setNotePos(1, QPoint(300, 300));
    r.setNoteSize(1, QSize(120, 40));
    r.setNoteFont(1, {u"宋体"_s, 9, QColor(0, 0, 0)});
    r.setIconRect(QRect(600, 200, 40, 40));
    return r;
}

// The file must be written before the tree click, because the click is what loads it into the
// layout. layoutOpened() comes last, so the designer sees the loaded layout and starts a fresh
// history.
void TestLayoutDesigner::open(const QString &name, const std::function<void(LayoutRecord &)> &edit)
{
    LayoutRecord record = sample();
    edit(record);
    QString error;
    QVERIFY2(record.writeFile(folder_->layouts() + name + u".cs"_s, &error), qPrintable(error));
    layout_->TreeView3Click(layout_->tree().find(name));
    // Fails the test at once if the tree search found a different layout than the one just
    // written.
    QCOMPARE(layout_->name(), name);
    designer_->layoutOpened();
}

// Returns an empty array when the file cannot be opened, so a missing file shows up as a size
// mismatch in the caller's comparison.
QByteArray TestLayoutDesigner::savedBytes(const QString &name) const
{
    QFile file(folder_->layouts() + name + u".cs"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestLayoutDesigner::readout_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QString>("text");

    // 100 / 3.78 = 26.455…, which shows as 26.46, and 40 / 3.78 = 10.58. The second row shows that
    // a value below one millimetre has no leading zero: 1 / 2 shows as .50.
    QTest::newRow("3.78") << 3.78 << QPoint(100, 40) << u"当前位置（  26.46mm, 10.58mm  ）"_s;
    QTest::newRow("below 1 mm") << 2.0 << QPoint(1, 0) << u"当前位置（  .50mm, .00mm  ）"_s;
    QTest::newRow("negative") << 2.0 << QPoint(-5, 3) << u"当前位置（  -2.50mm, 1.50mm  ）"_s;
}

void TestLayoutDesigner::readout()
{
    QFETCH(double, scale);
    QFETCH(QPoint, pos);
    QFETCH(QString, text);
    QCOMPARE(positionReadout(DesignerScale(scale), pos), text);
}

void TestLayoutDesigner::dragSlot_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("gap");

    QTest::newRow("recipient slot 1") << int(Side::Recipient) << 1 << 4;
    QTest::newRow("recipient slot 3") << int(Side::Recipient) << 3 << 4;
    QTest::newRow("sender slot 2") << int(Side::Sender) << 2 << 7;
}

// Drags a slot label in two moves, 5 px right of where it was pressed and then 43 px right. The
// net shift is 38 px, so x moves by 38 / 3.78 = 10.05 mm, which is 1005 hundredths. y stays the
// same. The continuation line must follow the label: it sits one label height plus that side's
// wrap gap below it.
void TestLayoutDesigner::dragSlot()
{
    QFETCH(int, side);
    QFETCH(int, slot);
    QFETCH(int, gap);
    open(kLabel, [](LayoutRecord &) {});
    const ItemRef item{ItemRef::Kind::Slot, Side(side), slot};
    const QPoint start = designer_->itemPos(item);
    const QString before = designer_->press(item, start + QPoint(5, 5));
    // Pressing on a slot starts a drag. The later moves only reposition the label while dragging()
    // is true.
    QVERIFY(designer_->dragging());
    // Steps of a drag: the label follows the pointer.
    designer_->moveTo(start + QPoint(25, 5));
    const QString after = designer_->moveTo(start + QPoint(43, 5));
    // release() returns true because the drag moved the label. The two moves then count as a
    // single undo step, as the check on the history count shows.
    QVERIFY(designer_->release());
    QVERIFY(!designer_->dragging());

    QCOMPARE(qRound((mmOf(after, 0) - mmOf(before, 0)) * 100), 1005);
    QCOMPARE(mmOf(after, 1), mmOf(before, 1));
    const SlotItem &moved = layout_->slotItems(Side(side)).at(slot - 1);
    QCOMPARE(moved.pos, start + QPoint(38, 0));
    const int height = layout_->labelSize(moved.text, moved.font).height();
    QCOMPARE(moved.continuationPos, QPoint(moved.pos.x(), moved.pos.y() + height + gap));
    QVERIFY(designer_->isModified());
    QCOMPARE(designer_->history().count(), 1);
}

// Slot k's position is stored as two 32-bit little-endian integers at offset 8 × (k − 1). Dragging
// slot 2 by 38 px takes x from 100 to 138. Both values fit in one byte, so the file must differ at
// byte 8 and nowhere else.
void TestLayoutDesigner::dragChangesOnlyThatSlot()
{
    open(kLabel, [](LayoutRecord &) {});
    const QByteArray original = savedBytes(kLabel);
    const ItemRef item{ItemRef::Kind::Slot, Side::Recipient, 2};
    designer_->press(item, QPoint(101, 81));
    designer_->moveTo(QPoint(139, 81));
    designer_->release();
    // The save clears the modified flag. The two string arguments are passed as "0" throughout
    // these tests.
    QVERIFY(designer_->save(u"0"_s, u"0"_s));
    QVERIFY(!designer_->isModified());

    const QByteArray saved = savedBytes(kLabel);
    QCOMPARE(saved.size(), original.size());
    QList<int> changed;
    for (int i = 0; i < saved.size(); ++i) {
        if (saved[i] != original[i])
            changed << i;
    }
    // Recipient slot 2's x: bytes 8 to 11, only the low byte differs (100 → 138).
    QCOMPARE(changed, QList<int>{8});
    QString error;
    QCOMPARE(LayoutRecord::fromBytes(saved, &error)->slotPos(Side::Recipient, 2), QPoint(138, 80));
}

void TestLayoutDesigner::loadSaveIsByteIdentical_data()
{
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QString>("address"); // the value of slot 2, aligned right

    QTest::newRow("not filled") << false << QString();
    QTest::newRow("column missing") << true << QString();
    QTest::newRow("short value") << true << u"北京"_s;
    QTest::newRow("wrapped value") << true << u"北京市海淀区中关村南大街甲十八号北京国际大厦二十层"_s;
}

// Fills every reserved area with noise from a fixed seed (17), so each run sees the same bytes. It
// then sets a right-aligned slot 2, a sender postal spacing below what its up-down control shows,
// and a slot colour. The record is saved without any edit, and saved again. Neither save may
// change a byte, whether or not the fill function first put values into the slots.
void TestLayoutDesigner::loadSaveIsByteIdentical()
{
    QFETCH(bool, fill);
    QFETCH(QString, address);

    QByteArray noise(LayoutRecord::kSize, '\0');
    QRandomGenerator random(17);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    open(kLabel, [&](LayoutRecord &r) {
        QByteArray bytes = r.bytes();
        for (const auto &[offset, length] : kReserved)
            bytes.replace(offset, length, noise.mid(offset, length));
        QString error;
        // Reparsing brings the noise into the record the same way a loaded file would, before the
        // remaining setters run.
        r = *LayoutRecord::fromBytes(bytes, &error);
        r.setAlignment(2, Alignment::Right);
        r.setSlotPos(Side::Recipient, 2, QPoint(500, 80));
        r.setPostalSpacing(Side::Sender, Tenths(3)); // below what its up-down shows
        r.setSlotColour(Side::Recipient, 1, QColor(10, 20, 30));
    });
    const QByteArray original = savedBytes(kLabel);
    if (fill) {
        QVariantMap values{{u"姓名"_s, u"张三"_s}};
        if (!address.isNull())
            values.insert(u"地址"_s, address);
        const MapRecord khzl(values);
        // The fill is expected to return false here, as in the other tests that call it. "column
        // missing" gives it no value for the address column.
        QVERIFY(!SetKhZl_To_TongXunDanJu(*layout_, FillInput{&khzl, nullptr, khzl.fieldNames(), {}}));
    }
    QVERIFY(designer_->save(u"0"_s, u"0"_s));
    QCOMPARE(savedBytes(kLabel), original);
    // And again: nothing creeps from one save to the next.
    QVERIFY(designer_->save(u"0"_s, u"0"_s));
    QCOMPARE(savedBytes(kLabel), original);
}

// With right alignment, the stored x of slot 2 is the label's right edge. The canvas label is
// drawn at that edge minus the label's width. Dragging it 30 px left moves the stored edge from
// 500 to 470. Filling the slot again then places the label at 470 − width, and 470 is what reaches
// the file.
void TestLayoutDesigner::rightAlignedSlot2Drag()
{
    open(kLabel, [](LayoutRecord &r) {
        r.setAlignment(2, Alignment::Right);
        r.setSlotPos(Side::Recipient, 2, QPoint(500, 80));
    });
    const MapRecord khzl({{u"地址"_s, u"北京"_s}});
    QVERIFY(!SetKhZl_To_TongXunDanJu(*layout_, FillInput{&khzl, nullptr, khzl.fieldNames(), {}}));
    // Reads the canvas x again on each call, since filling and dragging both replace the slot
    // item.
    const auto x = [this] { return layout_->slotItems(Side::Recipient).at(1).pos.x(); };
    const SlotItem item = layout_->slotItems(Side::Recipient).at(1);
    const int width = layout_->labelSize(item.text, item.font).width();
    QCOMPARE(x(), 500 - width);

    const ItemRef slot{ItemRef::Kind::Slot, Side::Recipient, 2};
    designer_->press(slot, item.pos);
    designer_->moveTo(item.pos + QPoint(-30, 0));
    designer_->release();
    // The stored right edge follows at every step.
    QCOMPARE(layout_->record().slotPos(Side::Recipient, 2).x(), 470);
    QCOMPARE(x() + width, 470);
    QVERIFY(!SetKhZl_To_TongXunDanJu(*layout_, FillInput{&khzl, nullptr, khzl.fieldNames(), {}}));
    QCOMPARE(x(), 470 - width);
    QVERIFY(designer_->save(u"0"_s, u"0"_s));
    QString error;
    QCOMPARE(LayoutRecord::readFile(folder_->layouts() + kLabel + u".cs"_s, &error)->slotPos(Side::Recipient, 2),
             QPoint(470, 80));
}

// The six postal digits move as one group, whichever digit is dragged. Pressing a digit gives an
// empty read-out. Dragging digit 4 by (10, 30) shifts every digit by (10, 30), and the read-out
// reports digit 1. The stored postal position is that of digit 1, so (50, 20) becomes (60, 50).
void TestLayoutDesigner::postalDigitsMoveTogether()
{
    open(kLabel, [](LayoutRecord &) {});
    const std::array<QPoint, 6> before = layout_->postal(Side::Recipient)->digitPos;
    // round(5 × 80 × 3.78 / 10) = 151
    QCOMPARE(before[5].x() - before[0].x(), 151);
    const ItemRef fourth{ItemRef::Kind::PostalDigit, Side::Recipient, 4};
    QVERIFY(designer_->press(fourth, before[3] + QPoint(2, 2)).isEmpty());
    const QString readout = designer_->moveTo(before[3] + QPoint(12, 32));
    designer_->release();
    for (size_t i = 0; i < 6; ++i)
        QCOMPARE(layout_->postal(Side::Recipient)->digitPos[i], before[i] + QPoint(10, 30));
    // The read-out gives digit 1.
    QCOMPARE(readout, positionReadout(layout_->scale(), before[0] + QPoint(10, 30)));
    QVERIFY(designer_->save(u"0"_s, u"0"_s));
    QCOMPARE(layout_->record().postalPos(Side::Recipient), QPoint(60, 50));
}

// A note's read-out gives the note's own corner (300, 300), not the pressed point. Moving from
// (310, 310) to (330, 290) shifts the note by (20, −10) to (320, 280), and the record already
// holds this before release. The icon has no read-out. Its drag of (−10, −10) moves only the
// canvas rectangle and leaves the record's icon rectangle as it was. Each of the two drags adds
// one history step.
void TestLayoutDesigner::noteAndIcon()
{
    open(kLabel, [](LayoutRecord &) {});
    const ItemRef note{ItemRef::Kind::Note, Side::Recipient, 1};
    QCOMPARE(designer_->press(note, QPoint(310, 310)), positionReadout(layout_->scale(), QPoint(300, 300)));
    designer_->moveTo(QPoint(330, 290));
    // Notes reach the record at once.
    QCOMPARE(layout_->record().notePos(1), QPoint(320, 280));
    designer_->release();

    const ItemRef icon{ItemRef::Kind::Icon, Side::Recipient, 0};
    QVERIFY(designer_->press(icon, QPoint(610, 210)).isEmpty());
    QVERIFY(designer_->moveTo(QPoint(600, 200)).isEmpty());
    designer_->release();
    QCOMPARE(layout_->icon().rect, QRect(590, 190, 40, 40));
    QCOMPARE(layout_->record().iconRect(), QRect(600, 200, 40, 40));
    QCOMPARE(designer_->history().count(), 2);

    // A click without a drag moves nothing and makes no step.
    designer_->press(note, QPoint(325, 285));
    QVERIFY(!designer_->release());
    QCOMPARE(designer_->history().count(), 2);
    // Changing a note's text is its own undo step, which makes three.
    designer_->setNoteText(1, {u"易碎"_s, u"轻放"_s});
    QCOMPARE(layout_->notes().at(0).lines, (QStringList{u"易碎"_s, u"轻放"_s}));
    QCOMPARE(designer_->history().count(), 3);
}

// Continuation lines can be pressed but not dragged. The press gives a read-out that includes the
// slot number, at the line's position: 189 / 3.78 = 50.00 mm and 378 / 3.78 = 100.00 mm. moveTo
// then returns nothing and leaves the line where it was.
void TestLayoutDesigner::continuationReadout()
{
    open(kLabel, [](LayoutRecord &) {});
    SlotItem &item = layout_->slotItems(Side::Recipient)[1];
    item.continuationText = u"海淀区ab"_s;
    item.continuationPos = QPoint(189, 378);
    const ItemRef line{ItemRef::Kind::Continuation, Side::Recipient, 2};
    QCOMPARE(designer_->press(line, QPoint(190, 380)), u"当前位置（ 折行内容 2 8 50.00mm, 100.00mm  ）"_s);
    // Continuation lines are not dragged.
    QVERIFY(!designer_->dragging());
    QVERIFY(designer_->moveTo(QPoint(250, 380)).isEmpty());
    QCOMPARE(item.continuationPos, QPoint(189, 378));
}

void TestLayoutDesigner::fonts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("slot") << int(ItemRef::Kind::Slot) << true;
    QTest::newRow("postal digit") << int(ItemRef::Kind::PostalDigit) << true;
    QTest::newRow("continuation line") << int(ItemRef::Kind::Continuation) << false;
    QTest::newRow("note") << int(ItemRef::Kind::Note) << false;
}

// Only slots and postal digits take a font. For continuation lines and notes, fontOf is empty and
// setFont returns false without adding a history step. Postal digit 3 is used to show that any
// digit sets the font of the whole postal group on that side.
void TestLayoutDesigner::fonts()
{
    QFETCH(int, kind);
    QFETCH(bool, accepted);
    open(kLabel, [](LayoutRecord &) {});
    const ItemRef item{ItemRef::Kind(kind), Side::Recipient, kind == int(ItemRef::Kind::PostalDigit) ? 3 : 1};
    QCOMPARE(designer_->fontOf(item).has_value(), accepted);
    FontEntry chosen{u"黑体"_s, 20, QColor(200, 0, 0)};
    chosen.bold = true;
    QCOMPARE(designer_->setFont(item, chosen), accepted);
    if (!accepted) {
        QCOMPARE(designer_->history().count(), 0);
        return;
    }
    QCOMPARE(*designer_->fontOf(item), chosen);
    if (kind == int(ItemRef::Kind::Slot)) {
        // The slot font in the record is compared with an entry built without bold.
        QCOMPARE(layout_->record().slotFont(Side::Recipient, 1), (FontEntry{u"黑体"_s, 20, QColor(200, 0, 0)}));
    } else {
        QCOMPARE(layout_->postal(Side::Recipient)->font, chosen);
        QCOMPARE(layout_->record().postalFont(Side::Recipient).pointSize, 20);
    }
    // Canvas size: round(20 × 3.78 / 3.78) points at 96 dpi, bold.
    QCOMPARE(layout_->canvasFont(chosen).pixelSize(), 27);
    QVERIFY(layout_->canvasFont(chosen).bold());
    // Undo returns the font to the sample's original name.
    designer_->history().undo();
    QCOMPARE(designer_->fontOf(item)->name, u"宋体"_s);
}

// A label is recalled when it lies off the canvas, or within 10 px of the right edge or 5 px of
// the bottom. Then an x off the canvas becomes 397 (794 / 2), and a y off the canvas becomes 209
// (378 / 2 + 20). Box 1 stands for postal digit 1, and box k ≥ 2 for slot k − 1.
void TestLayoutDesigner::recall_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("box");
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("shown");

    // Canvas 794 × 378: the middle is x 397, y round(189 + 20) = 209.
    QTest::newRow("inside stays") << int(Side::Recipient) << 2 << QPoint(100, 40) << QPoint(100, 40);
    QTest::newRow("past the right edge") << int(Side::Recipient) << 2 << QPoint(2000, 40) << QPoint(397, 40);
    // 785 is within 10 px of the 794 px width, so this label is recalled even though it lies on
    // the canvas.
    QTest::newRow("within 10 of the right edge") << int(Side::Recipient) << 4 << QPoint(785, 40) << QPoint(397, 40);
    QTest::newRow("below") << int(Side::Sender) << 3 << QPoint(100, 900) << QPoint(100, 209);
    // 374 is within 5 px of the 378 px height.
    QTest::newRow("within 5 of the bottom") << int(Side::Sender) << 2 << QPoint(100, 374) << QPoint(100, 209);
    QTest::newRow("postal digit 1 off") << int(Side::Recipient) << 1 << QPoint(-40, 500) << QPoint(397, 209);
}

// Recipients have 16 recall boxes and senders 8. Box 0 is enabled only for recipients. Box 4
// carries a numbered caption and is disabled, because the sample has no fourth slot. After the
// drag, recalling adds a history step only if it moves the label. When the postal group is
// recalled, each digit i sits roundHalfEven(i × 80 × 3.78 / 10) to the right of digit 1.
void TestLayoutDesigner::recall()
{
    QFETCH(int, side);
    QFETCH(int, box);
    QFETCH(QPoint, stored);
    QFETCH(QPoint, shown);
    open(kLabel, [](LayoutRecord &) {});
    const QList<RecallBox> boxes = designer_->recallBoxes(Side(side));
    QCOMPARE(boxes.size(), side == int(Side::Recipient) ? 16 : 8);
    QCOMPARE(boxes.at(0).enabled, side == int(Side::Recipient));
    QCOMPARE(boxes.at(1).caption, side == int(Side::Recipient) ? u"姓名"_s : u"联系人"_s);
    QCOMPARE(boxes.at(4).caption, u"内容05"_s);
    QVERIFY(!boxes.at(4).enabled);

    // A label dragged off the canvas and left there.
    const ItemRef item = box == 1 ? ItemRef{ItemRef::Kind::PostalDigit, Side(side), 1}
                                  : ItemRef{ItemRef::Kind::Slot, Side(side), box - 1};
    const QPoint at = designer_->itemPos(item);
    designer_->press(item, at);
    designer_->moveTo(stored);
    designer_->release();
    const int steps = designer_->history().count();
    designer_->recall(Side(side), box);
    QCOMPARE(designer_->itemPos(item), shown);
    QCOMPARE(designer_->history().count(), stored == shown ? steps : steps + 1);
    if (box == 1) {
        const PostalItem &digits = *layout_->postal(Side(side));
        for (int i = 1; i < 6; ++i)
            QCOMPARE(digits.digitPos[size_t(i)], shown + QPoint(roundHalfEven(i * 80 * 3.78 / 10), 0));
    }
}

// The distance from digit 1 to digit 6 is five spacings: round(5 × 80 × 3.78 / 10) = round(151.2)
// = 151, and with 90 tenths it is round(170.1) = 170. The reference is kept across the setter and
// the undo, so the same PostalItem is repositioned in place.
void TestLayoutDesigner::postalSpacing()
{
    open(kLabel, [](LayoutRecord &) {});
    const PostalItem &digits = *layout_->postal(Side::Recipient);
    QCOMPARE(digits.digitPos[5].x() - digits.digitPos[0].x(), 151);
    designer_->setPostalSpacing(Side::Recipient, Tenths(90));
    QCOMPARE(digits.digitPos[5].x() - digits.digitPos[0].x(), 170);
    QCOMPARE(layout_->record().postalSpacing(Side::Recipient), Tenths(90));
    designer_->history().undo();
    QCOMPARE(digits.digitPos[5].x() - digits.digitPos[0].x(), 151);
    QCOMPARE(layout_->record().postalSpacing(Side::Recipient), Tenths(80));
}

// The file is saved first so that original matches what an unmodified layout writes. Undoing the
// only step clears the modified flag, and saving then gives the same bytes. Redo restores the
// drag's end point (160, 70) and sets the flag again.
void TestLayoutDesigner::undoRedo()
{
    open(kLabel, [](LayoutRecord &) {});
    QVERIFY(designer_->save(u"0"_s, u"0"_s));
    const QByteArray original = savedBytes(kLabel);
    const ItemRef item{ItemRef::Kind::Slot, Side::Recipient, 1};
    designer_->press(item, QPoint(100, 40));
    designer_->moveTo(QPoint(150, 60));
    designer_->moveTo(QPoint(160, 70));
    designer_->release();
    QCOMPARE(designer_->history().count(), 1); // one step per drag
    designer_->history().undo();
    QVERIFY(!designer_->isModified());
    QVERIFY(designer_->save(u"0"_s, u"0"_s));
    QCOMPARE(savedBytes(kLabel), original);
    designer_->history().redo();
    QCOMPARE(designer_->itemPos(item), QPoint(160, 70));
    QVERIFY(designer_->isModified());

    // A layout opened starts the history anew.
    open(u"标签16"_s, [](LayoutRecord &) {});
    QCOMPARE(designer_->history().count(), 0);
    QVERIFY(!designer_->isModified());
}

// Length and height change the canvas: 250 mm × 3.78 = 945 px, and 110 mm × 3.78 = 415.8, which
// rounds to 416. Choosing a feed also turns on automatic printer setup within the same step. So
// three steps follow, and one undo takes back both the feed and the printer setting. Two more
// undos return the canvas to 794 × 378 and clear the modified flag.
void TestLayoutDesigner::lengthHeightFeed()
{
    open(kLabel, [](LayoutRecord &r) { r.setAutoPrinterSetup(false); });
    designer_->setLength(Tenths(2500));
    QCOMPARE(layout_->canvasSize().width(), 945);
    QCOMPARE(layout_->record().length(), Tenths(2500));
    designer_->setHeight(Tenths(1100));
    QCOMPARE(layout_->canvasSize().height(), 416);
    designer_->chooseFeed(Feed::Vertical);
    QCOMPARE(layout_->record().feed(), Feed::Vertical);
    QVERIFY(layout_->record().autoPrinterSetup());
    QCOMPARE(designer_->history().count(), 3);
    designer_->history().undo();
    QVERIFY(!layout_->record().autoPrinterSetup());
    designer_->history().undo();
    designer_->history().undo();
    QCOMPARE(layout_->canvasSize(), QSize(794, 378));
    QVERIFY(!designer_->isModified());
}

void TestLayoutDesigner::findLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");

    QTest::newRow("EMS") << u"EMS"_s << u"EMS特惠箱单"_s;
    QTest::newRow("part of a name") << u"DL"_s << u"国内DL信封"_s;
    QTest::newRow("nothing") << u"顺丰"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

// The tree's find matches part of a node's text and returns a negative index when nothing matches,
// including for an empty search. Neither layout name found here is written by these tests.
void TestLayoutDesigner::findLayout()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    const int node = layout_->tree().find(text);
    QCOMPARE(node < 0 ? QString() : layout_->tree().text(node), found);
}

// keepPositions() runs before the rebuilds, and the slot's dragged position and the note's text
// both survive them. Only the slot's column comes from the record's new value. After this sequence
// the history holds no steps, yet the layout still counts as modified.
void TestLayoutDesigner::rebuildKeepsWhatWasTyped()
{
    open(kLabel, [](LayoutRecord &) {});
    const ItemRef item{ItemRef::Kind::Slot, Side::Recipient, 1};
    designer_->press(item, QPoint(100, 40));
    designer_->moveTo(QPoint(120, 45));
    designer_->release();
    designer_->setNoteText(1, {u"当面签收"_s});

    designer_->keepPositions();
    layout_->record().setSlotColumn(Side::Recipient, 1, u"单位"_s);
    designer_->rebuildSide(Side::Recipient);
    designer_->rebuildNotes();
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).pos, QPoint(120, 45));
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).column, u"单位"_s);
    QCOMPARE(layout_->notes().at(0).lines, QStringList{u"当面签收"_s});
    QCOMPARE(designer_->history().count(), 0);
    QVERIFY(designer_->isModified());
}

QTEST_MAIN(TestLayoutDesigner)
#include "tst_layout_designer.moc"
