/*
 * Drives WaybillLayout against a fresh temporary program folder for every test row: records are
 * written with LayoutRecord into the layouts folder, a tree node is clicked to open one, and the
 * shown items, the scale and the files written by save are then checked. Each _data function feeds
 * table rows to the test of the same name. ScopedPrompts collects the notices raised while it
 * lives, so refusals are compared as text. Nodes are looked up by their text through nodeOf, and
 * tests that never call Load_TreeView_List still find their layout names in the tree right after
 * construction.
 */
#include "waybill/waybill_layout.h"

#include "core/list_file.h"
#include "core/prompt_service.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace waybill;
using namespace Qt::StringLiterals;

class TestWaybillLayout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void units_data();
    void units();
    void scaleAndCanvas_data();
    void scaleAndCanvas();
    void undecodableBackgroundRefused();
    void slotsClampedAtLoad_data();
    void slotsClampedAtLoad();
    void rightAlignedSlot2SavesRightEdge_data();
    void rightAlignedSlot2SavesRightEdge();
    void noteFiles_data();
    void noteFiles();
    void refusedRecordKeepsLoadedLayout_data();
    void refusedRecordKeepsLoadedLayout();
    void saveNeedsNumericOffsets_data();
    void saveNeedsNumericOffsets();
    void newLayoutSavesCopyOfShown();
    void duplicateDefaultNameLoadsLast();
    void feedAtLoad_data();
    void feedAtLoad();
    void treeFile_data();
    void treeFile();
    void addAndDeleteNodes();
    void lowerNodeKeepsOpenedLayout();

private:
    void writeRecord(const QString &name, const std::function<void(LayoutRecord &)> &edit);
    int nodeOf(const QString &name) const;
    QByteArray bytesOf(const QString &path) const;

    // Replaced in init, so no file written by one row is seen by the next; folder_ points into it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<core::ProgramFolder> folder_;
    // Constructed from *folder_ and declared after it, so it is destroyed before the folder it was
    // built on.
    std::unique_ptr<WaybillLayout> layout_;
};

void TestWaybillLayout::init()
{
    // QTest calls init before every row of every test function, so each row starts with an empty
    // temporary folder.
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = std::make_unique<core::ProgramFolder>(dir_->path());
    // A failing ensure ends the row here, before any layout is built on the folder.
    QVERIFY(folder_->ensure());
    layout_ = std::make_unique<WaybillLayout>(*folder_);
}

void TestWaybillLayout::writeRecord(const QString &name, const std::function<void(LayoutRecord &)> &edit)
{
    LayoutRecord record;
    // The default 2100 × 1000 tenths is 210 × 100 mm, which at the plain scale of 2 px/mm gives
    // the 420 × 200 canvas that slotsClampedAtLoad relies on.
    record.setLength(Tenths(2100));
    record.setHeight(Tenths(1000));
    // The edit runs after the defaults, so a row may override the length or height.
    edit(record);
    QString error;
    // A failed QVERIFY2 returns from this helper only; the calling test continues but is already
    // marked as failed.
    QVERIFY2(record.writeFile(folder_->layouts() + name + u".cs"_s, &error), qPrintable(error));
}

// Returns the first node with that text, or -1 when none has it; duplicateDefaultNameLoadsLast
// indexes the tree directly because this would return the earlier duplicate.
int TestWaybillLayout::nodeOf(const QString &name) const
{
    const QList<TreeNode> &nodes = layout_->tree().nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes[i].text == name)
            return i;
    }
    return -1;
}

QByteArray TestWaybillLayout::bytesOf(const QString &path) const
{
    QFile file(path);
    // The marker keeps a missing file from comparing equal to an existing empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestWaybillLayout::units_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("dots"); // at 600 dpi

    // 100 px at 2 px/mm is 50 mm; at 600 dpi that is 50 × 600 ÷ 180 × 7.1 ≈ 1183.3 dots, giving
    // 1183.
    QTest::newRow("100 px at 2.0") << 2.0 << 100 << 0 << 50.0 << 1183;
    // 100 ÷ 3.78 ≈ 26.455 mm, and 26.455 × 23.667 ≈ 626.1 dots, giving 626.
    QTest::newRow("100 px at 3.78") << 3.78 << 100 << 0 << 26.455 << 626;
    QTest::newRow("378 px at 3.78") << 3.78 << 378 << 0 << 100.0 << 2367;
    // The offset of -15 tenths moves 100 mm to 98.5 mm, and 98.5 × 23.667 ≈ 2331.2 dots, giving
    // 2331.
    QTest::newRow("offset 1.5 mm left") << 3.78 << 378 << -15 << 100.0 << 2331;
}

void TestWaybillLayout::units()
{
    QFETCH(double, scale);
    QFETCH(int, pixels);
    QFETCH(int, offset);
    QFETCH(double, mm);
    QFETCH(int, dots);

    const Millimetres onPaper = DesignerScale(scale).toMm(CanvasPx(pixels));
    // A tolerance is used because 100 ÷ 3.78 has more digits than the table gives.
    QVERIFY(qAbs(onPaper.value() - mm) < 0.001);
    // dpi ÷ 180 × 7.1 dots per millimetre, not dpi ÷ 25.4.
    QCOMPARE(PrinterScale::forDpi(600).toDots(onPaper + Tenths(offset).mm()), dots);
}

void TestWaybillLayout::scaleAndCanvas_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("width");

    // 2100 tenths is 210 mm, and at 2.0 px/mm that is 420 px.
    QTest::newRow("plain") << u"国内DL信封"_s << false << 2100 << 2.0 << 420;
    // Only the name differs from the plain row, yet the scale becomes 3.78, so 210 × 3.78 = 793.8
    // rounds to 794.
    QTest::newRow("label name") << u"标签14"_s << false << 2100 << 3.78 << 794;
    QTest::newRow("picture") << u"国内DL信封"_s << true << 2100 << 3.78 << 794;
    // A length of 0 still yields 20 px, which is 10 mm at 2 px/mm, so the length is raised to a
    // lower limit when it is shown.
    QTest::newRow("below the box's range") << u"国内DL信封"_s << false << 0 << 2.0 << 20;
    // 20000 tenths would be 4000 px; the expected 2000 px is 1000 mm, so the length is capped when
    // it is shown.
    QTest::newRow("above the box's range") << u"国内DL信封"_s << false << 20000 << 2.0 << 2000;
}

void TestWaybillLayout::scaleAndCanvas()
{
    QFETCH(QString, name);
    QFETCH(bool, picture);
    QFETCH(int, length);
    QFETCH(double, scale);
    QFETCH(int, width);

    writeRecord(name, [&](LayoutRecord &r) { r.setLength(Tenths(length)); });
    layout_->TreeView3Click(nodeOf(name));
    QCOMPARE(layout_->name(), name);
    if (picture) {
        const QString source = dir_->filePath(u"scan.jpg"_s);
        QImage scan(40, 30, QImage::Format_RGB32);
        scan.fill(Qt::gray);
        QVERIFY(scan.save(source, "JPG"));
        // The picture is copied next to the record as <name>.jpg, and the row expects the 3.78
        // scale from then on.
        QVERIFY(layout_->chooseBackground(source));
        QVERIFY(QFile::exists(folder_->layouts() + name + u".jpg"_s));
    }

    QCOMPARE(layout_->scale().pixelsPerMm(), scale);
    // The height is taken from the same scale's conversion of 1000 tenths, so only the width is
    // fixed by the table.
    QCOMPARE(layout_->canvasSize(), QSize(width, layout_->scale().toCanvas(Tenths(1000)).value()));
    QCOMPARE(layout_->background().size(), picture ? QSize(40, 30) : QSize(0, 0));
    // Opening a layout records its name as the first line of moren_xinfeng in the settings folder.
    QCOMPARE(core::readFirstLine(folder_->settings() + u"moren_xinfeng"_s), std::optional<QString>(name));
}

void TestWaybillLayout::undecodableBackgroundRefused()
{
    core::ScopedPrompts prompts;
    writeRecord(u"国内DL信封"_s, [](LayoutRecord &) {});
    layout_->TreeView3Click(nodeOf(u"国内DL信封"_s));
    const QString source = dir_->filePath(u"scan.jpg"_s);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xff\xd8 no picture");
    file.close();
    // The bytes written above cannot be read as a picture, so chooseBackground must refuse them
    // and raise one notice naming the source.
    QVERIFY(!layout_->chooseBackground(source));
    QCOMPARE(prompts->notices, QStringList{u"不能读取图片文件“%1”！"_s.arg(source)});
    // The layout keeps its scale, so its items stay where they print.
    QVERIFY(!QFile::exists(folder_->layouts() + u"国内DL信封.jpg"_s));
    // kPlain is the scale the layout had before the refused picture.
    QCOMPARE(layout_->scale().pixelsPerMm(), DesignerScale::kPlain);
}

void TestWaybillLayout::slotsClampedAtLoad_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("shown");

    // Canvas 420 × 200 pixels.
    QTest::newRow("inside") << QPoint(100, 50) << QPoint(100, 50);
    QTest::newRow("left of the canvas") << QPoint(-5, 50) << QPoint(0, 50);
    // A point past the right edge comes back 8 px inside it (412 of 420), while a point exactly on
    // the edge stays at 420.
    QTest::newRow("past the right edge") << QPoint(421, 50) << QPoint(412, 50);
    QTest::newRow("on the right edge") << QPoint(420, 50) << QPoint(420, 50);
    QTest::newRow("above and below") << QPoint(10, -1) << QPoint(10, 0);
    // Below the 200 px canvas height, y is pulled to 192, again 8 px inside.
    QTest::newRow("below the canvas") << QPoint(10, 900) << QPoint(10, 192);
}

void TestWaybillLayout::slotsClampedAtLoad()
{
    QFETCH(QPoint, stored);
    QFETCH(QPoint, shown);

    writeRecord(u"特快专递"_s, [&](LayoutRecord &r) {
        r.setSlotCount(Side::Recipient, 1);
        r.setSlotColumn(Side::Recipient, 1, u"姓名"_s);
        r.setSlotPos(Side::Recipient, 1, stored);
        r.setSlotCount(Side::Sender, 1);
        r.setSlotPos(Side::Sender, 1, stored);
    });
    layout_->TreeView3Click(nodeOf(u"特快专递"_s));

    for (Side side : {Side::Recipient, Side::Sender}) {
        // Both sides are clamped in the same way, and each slot's continuation sits below it with
        // the same x and starts hidden.
        const SlotItem &item = layout_->slotItems(side).at(0);
        QCOMPARE(item.pos, shown);
        QCOMPARE(item.continuationPos.x(), shown.x());
        QVERIFY(item.continuationPos.y() > shown.y());
        QVERIFY(!item.continuationVisible);
    }
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).text, u"姓名"_s);
    // The stored place changes only when the layout is saved.
    QCOMPARE(layout_->record().slotPos(Side::Recipient, 1), stored);
    QVERIFY(layout_->save(u"0"_s, u"0"_s));
    // save writes the clamped position back into the record.
    QCOMPARE(layout_->record().slotPos(Side::Recipient, 1), shown);
}

void TestWaybillLayout::rightAlignedSlot2SavesRightEdge_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("savedX");

    // The right edge stays as stored however wide the text filled in is.
    QTest::newRow("slot 2 right") << 2 << int(Alignment::Right) << 200;
    // Centred, the same move is saved as 210, the shown position.
    QTest::newRow("slot 2 centred") << 2 << int(Alignment::Centre) << 210;
    // Right alignment on slot 3 saves the shown position too, so only slot 2 keeps its stored
    // edge.
    QTest::newRow("slot 3 right") << 3 << int(Alignment::Right) << 210;
}

void TestWaybillLayout::rightAlignedSlot2SavesRightEdge()
{
    QFETCH(int, slot);
    QFETCH(int, alignment);
    QFETCH(int, savedX);

    writeRecord(u"京城快递"_s, [&](LayoutRecord &r) {
        r.setSlotCount(Side::Recipient, 3);
        r.setSlotPos(Side::Recipient, slot, QPoint(200, 40));
        r.setSlotFont(Side::Recipient, slot, {u"宋体"_s, 12, QColor(0, 0, 0)});
        r.setAlignment(slot, Alignment(alignment));
    });
    layout_->TreeView3Click(nodeOf(u"京城快递"_s));
    SlotItem &item = layout_->slotItems(Side::Recipient)[slot - 1];
    item.text = u"北京市海淀区"_s;
    item.font.colour = QColor(1, 2, 3);
    item.pos.rx() += 10;

    QVERIFY(layout_->save(u"0"_s, u"0"_s));
    QString error;
    const LayoutRecord saved = *LayoutRecord::readFile(folder_->layouts() + u"京城快递.cs"_s, &error);
    QCOMPARE(saved.slotPos(Side::Recipient, slot), QPoint(savedX, 40));
    // The font colour set on the canvas is saved in every row, whatever the alignment.
    QCOMPARE(saved.slotFont(Side::Recipient, slot).colour, QColor(1, 2, 3));
}

void TestWaybillLayout::noteFiles_data()
{
    QTest::addColumn<QStringList>("inSet");
    QTest::addColumn<QStringList>("inDanju");
    QTest::addColumn<QStringList>("shown");

    // Without a note file, the note shows a default line that ends in its own number; note 1 shows
    // the same kind of line.
    QTest::newRow("no file") << QStringList() << QStringList() << QStringList{u"留言2"_s};
    QTest::newRow("older place only") << QStringList{u"旧"_s} << QStringList() << QStringList{u"旧"_s};
    QTest::newRow("layout folder only") << QStringList() << QStringList{u"新"_s, u"二"_s}
                                        << QStringList{u"新"_s, u"二"_s};
    // When both folders hold the file, the one in the layouts folder is read.
    QTest::newRow("both: layout folder wins") << QStringList{u"旧"_s} << QStringList{u"新"_s} << QStringList{u"新"_s};
}

void TestWaybillLayout::noteFiles()
{
    QFETCH(QStringList, inSet);
    QFETCH(QStringList, inDanju);
    QFETCH(QStringList, shown);

    writeRecord(u"包裹单新"_s, [](LayoutRecord &r) {
        r.setNoteCount(2);
        r.setNotePos(2, QPoint(-7, -2));
        // The negative position and the 10 px width are corrected when the layout opens.
        r.setNoteSize(2, QSize(10, 100));
    });
    if (!inSet.isEmpty())
        QVERIFY(core::writeListFile(folder_->settings() + u"包裹单新-2.留言"_s, inSet));
    if (!inDanju.isEmpty())
        QVERIFY(core::writeListFile(folder_->layouts() + u"包裹单新-2.留言"_s, inDanju));
    layout_->TreeView3Click(nodeOf(u"包裹单新"_s));

    QCOMPARE(layout_->notes().size(), 2);
    QCOMPARE(layout_->notes().at(0).lines, QStringList{u"留言1"_s});
    const NoteArea &note = layout_->notes().at(1);
    QCOMPARE(note.lines, shown);
    QCOMPARE(note.pos, QPoint(0, 0));
    // The width is raised to 30 while the height of 100 is kept.
    QCOMPARE(note.size, QSize(30, 100));

    // Saving writes every note to the layout folder only.
    QVERIFY(layout_->save(u"0"_s, u"0"_s));
    QCOMPARE(core::readListFile(folder_->layouts() + u"包裹单新-2.留言"_s), shown);
    // The settings folder copy keeps what the row wrote there, or stays absent.
    QCOMPARE(core::readListFile(folder_->settings() + u"包裹单新-2.留言"_s), inSet);
}

void TestWaybillLayout::refusedRecordKeepsLoadedLayout_data()
{
    QTest::addColumn<int>("size");
    // Any size other than LayoutRecord::kSize is refused: 19000 bytes is too short, kSize + 4 too
    // long.
    QTest::newRow("truncated") << 19000;
    QTest::newRow("oversized") << LayoutRecord::kSize + 4;
}

void TestWaybillLayout::refusedRecordKeepsLoadedLayout()
{
    QFETCH(int, size);

    writeRecord(u"中铁快运"_s, [](LayoutRecord &r) {
        r.setSlotCount(Side::Recipient, 2);
        r.setSlotColumn(Side::Recipient, 2, u"地址"_s);
    });
    QFile bad(folder_->layouts() + u"宅急送.cs"_s);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The content does not matter; the size alone makes the file unreadable as a record.
    bad.write(QByteArray(size, '\x7f'));
    bad.close();

    core::ScopedPrompts prompts;
    layout_->TreeView3Click(nodeOf(u"中铁快运"_s));
    // Snapshot of the good record, compared after the refused click.
    const QByteArray before = layout_->record().bytes();
    layout_->TreeView3Click(nodeOf(u"宅急送"_s));

    QCOMPARE(prompts->notices.size(), 1);
    QVERIFY(prompts->notices.first().contains(u"宅急送.cs"_s));
    // The refused click leaves the record, the name, the slots and the stored default name as they
    // were, and gives one notice naming the file.
    QCOMPARE(layout_->record().bytes(), before);
    QCOMPARE(layout_->name(), u"中铁快运"_s);
    QCOMPARE(layout_->slotItems(Side::Recipient).size(), 2);
    QCOMPARE(layout_->slotItems(Side::Recipient).at(1).column, u"地址"_s);
    QCOMPARE(core::readFirstLine(folder_->settings() + u"moren_xinfeng"_s), std::optional<QString>(u"中铁快运"_s));
}

void TestWaybillLayout::saveNeedsNumericOffsets_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<bool>("saved");

    // Spaces around a whole number are accepted; -15 and 25 are saved as tenths.
    QTest::newRow("integers") << u"-15"_s << u" 25 "_s << true;
    QTest::newRow("letters") << u"abc"_s << u"0"_s << false;
    // A decimal is refused even though it is a number.
    QTest::newRow("decimal") << u"0"_s << u"1.5"_s << false;
    QTest::newRow("empty") << QString() << u"0"_s << false;
}

void TestWaybillLayout::saveNeedsNumericOffsets()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(bool, saved);

    core::ScopedPrompts prompts;
    // No record file is written for this name beforehand, so the file exists afterwards only if
    // save wrote it.
    layout_->TreeView3Click(nodeOf(u"大田快递"_s));
    QCOMPARE(layout_->save(x, y), saved);

    const QString file = folder_->layouts() + u"大田快递.cs"_s;
    QCOMPARE(QFile::exists(file), saved);
    QCOMPARE(prompts->notices, saved ? QStringList() : QStringList{u"位置校正应该填写数字!"_s});
    if (saved) {
        QCOMPARE(layout_->record().offsetX(), Tenths(-15));
        QCOMPARE(layout_->record().offsetY(), Tenths(25));
        // A successful save also writes the tree file.
        QVERIFY(QFile::exists(folder_->settings() + u"xinfeng_TreeView.List"_s));
    }
}

void TestWaybillLayout::newLayoutSavesCopyOfShown()
{
    writeRecord(u"圆通快递"_s, [](LayoutRecord &r) {
        r.setOffsetX(Tenths(12));
        r.setOffsetY(Tenths(-3));
        r.setSlotCount(Side::Recipient, 1);
        r.setSlotPos(Side::Recipient, 1, QPoint(30, 40));
        r.setIconRect(QRect(5, 6, 70, 80));
        r.setPostalColumn(Side::Sender, u"邮编"_s);
        r.setPostalPos(Side::Sender, QPoint(9, 9));
    });
    layout_->TreeView3Click(nodeOf(u"圆通快递"_s));

    // addLayout appends a node named 新单据 at the end of the tree and returns its index.
    const int added = layout_->addLayout();
    QCOMPARE(layout_->tree().text(added), u"新单据"_s);
    QCOMPARE(added, layout_->tree().size() - 1);
    // The user names the new node in the tree and saves: the shown layout's record under that name.
    layout_->tree().select(added);
    layout_->tree().setText(added, u"顺丰"_s);
    // Passing the stored offsets 12 and -3 leaves the record unchanged, so the copy can match the
    // original byte for byte.
    QVERIFY(layout_->save(u"12"_s, u"-3"_s));

    // The file name comes from the selected node's text, while the record saved is the one already
    // shown.
    QCOMPARE(bytesOf(folder_->layouts() + u"顺丰.cs"_s), bytesOf(folder_->layouts() + u"圆通快递.cs"_s));
    QCOMPARE(core::readListFile(folder_->settings() + u"xinfeng_TreeView.List"_s).last(), u"顺丰"_s);
}

void TestWaybillLayout::duplicateDefaultNameLoadsLast()
{
    writeRecord(u"汇款单新"_s, [](LayoutRecord &r) { r.setSlotCount(Side::Recipient, 4); });
    QVERIFY(core::writeSingleValue(folder_->settings() + u"moren_xinfeng"_s, u"汇款单新"_s));

    // The tree must be loaded before the default name is opened, because opening looks the name up
    // among the nodes.
    layout_->Load_TreeView_List();
    layout_->Open_MoRen_Xinfeng_Name();

    const QList<TreeNode> &nodes = layout_->tree().nodes();
    QCOMPARE(nodes.at(18).text, u"汇款单新"_s);
    QCOMPARE(nodes.at(20).text, u"汇款单新"_s);
    // The name appears at 18 and at 20; the later node is selected and its record, with 4
    // recipient slots, is shown.
    QCOMPARE(layout_->tree().selected(), 20);
    QCOMPARE(layout_->slotItems(Side::Recipient).size(), 4);
}

void TestWaybillLayout::feedAtLoad_data()
{
    QTest::addColumn<int>("feed");
    QTest::addColumn<bool>("autoSetup");
    QTest::addColumn<bool>("switchedOn");

    QTest::newRow("same as the checked button") << int(Feed::Horizontal) << false << false;
    // Loading shows the stored feed; only a user's choice switches the setup on.
    QTest::newRow("other than the checked button") << int(Feed::Vertical) << false << false;
    QTest::newRow("already on") << int(Feed::Horizontal) << true << true;
}

void TestWaybillLayout::feedAtLoad()
{
    QFETCH(int, feed);
    QFETCH(bool, autoSetup);
    QFETCH(bool, switchedOn);

    writeRecord(u"快马"_s, [&](LayoutRecord &r) {
        r.setFeed(Feed(feed));
        r.setAutoPrinterSetup(autoSetup);
    });
    layout_->TreeView3Click(nodeOf(u"快马"_s));
    QCOMPARE(int(layout_->feed()), feed);
    QCOMPARE(layout_->record().feed(), Feed(feed));
    // Only the "already on" row expects true, because that is what it stored.
    QCOMPARE(layout_->record().autoPrinterSetup(), switchedOn);
}

void TestWaybillLayout::treeFile_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("loaded"); // as written back

    QTest::newRow("levels") << QStringList{u"快递"_s, u"\t顺丰"_s, u"\t\t南方"_s, u"信封"_s}
                            << QStringList{u"快递"_s, u"\t顺丰"_s, u"\t\t南方"_s, u"信封"_s};
    // A first line at depth two drops to depth zero, blank and whitespace-only lines vanish, and
    // each line is at most one level deeper than the line before: 丙 ends at depth one, and 丁, led
    // by two spaces, at depth two.
    QTest::newRow("odd indentation")
        << QStringList{u"\t\t甲"_s, u""_s, u"乙"_s, u"\t\t\t丙"_s, u"  丁"_s, u"\t \t"_s}
        << QStringList{u"甲"_s, u"乙"_s, u"\t丙"_s, u"\t\t丁"_s};
    // An empty tree file loads as an empty tree, not as the built-in names.
    QTest::newRow("empty file") << QStringList() << QStringList();
}

void TestWaybillLayout::treeFile()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, loaded);

    QVERIFY(core::writeListFile(folder_->settings() + u"xinfeng_TreeView.List"_s, lines));
    layout_->Load_TreeView_List();
    QCOMPARE(layout_->tree().toLines(), loaded);
}

void TestWaybillLayout::addAndDeleteNodes()
{
    // Without the tree file: the built-in names.
    layout_->Load_TreeView_List();
    QCOMPARE(layout_->tree().toLines(), LayoutTree::builtInNames());
    // The built-in tree has 46 nodes.
    QCOMPARE(layout_->tree().size(), 46);

    LayoutTree tree = LayoutTree::fromLines({u"甲"_s, u"\t子"_s, u"\t丑"_s, u"\t\t孙"_s, u"乙"_s});
    tree.select(1);
    // With 子 selected, the new node goes at 子's depth after the last node under 甲, so it lands at
    // index 4 before 乙.
    QCOMPARE(tree.add(u"新单据"_s), 4);
    QCOMPARE(tree.toLines(), (QStringList{u"甲"_s, u"\t子"_s, u"\t丑"_s, u"\t\t孙"_s, u"\t新单据"_s, u"乙"_s}));
    tree.select(5);
    // Removing 丑 also removes 孙 beneath it, and the selection on 乙 moves from 5 to 3.
    tree.remove(2);
    QCOMPARE(tree.toLines(), (QStringList{u"甲"_s, u"\t子"_s, u"\t新单据"_s, u"乙"_s}));
    QCOMPARE(tree.selected(), 3);
    // Removing 甲 takes its children with it, leaving only 乙, which is now at index 0 and stays
    // selected.
    tree.remove(0);
    QCOMPARE(tree.selected(), 0);
    tree.remove(0);
    // Removing the last node leaves nothing selected.
    QCOMPARE(tree.selected(), -1);
    QCOMPARE(tree.size(), 0);

    // A deleted node returns when the tree file was not rewritten in between.
    layout_->tree().select(nodeOf(u"快马"_s));
    // Deleting takes the node from the tree in memory only.
    layout_->deleteSelectedLayout();
    QCOMPARE(nodeOf(u"快马"_s), -1);
    layout_->Load_TreeView_List();
    QVERIFY(nodeOf(u"快马"_s) >= 0);
}

void TestWaybillLayout::lowerNodeKeepsOpenedLayout()
{
    QVERIFY(core::writeListFile(folder_->settings() + u"xinfeng_TreeView.List"_s, {u"快递"_s, u"\t备用"_s, u"信封"_s}));
    layout_->Load_TreeView_List();
    writeRecord(u"快递"_s, [](LayoutRecord &r) { r.setSlotCount(Side::Recipient, 1); });
    layout_->TreeView3Click(0);
    // The second click selects the child node but does not open it.
    layout_->TreeView3Click(1);
    // The lower node is selected; the layout shown, and saved, stays 快递.
    QCOMPARE(layout_->tree().selected(), 1);
    QCOMPARE(layout_->name(), u"快递"_s);
    layout_->slotItems(Side::Recipient)[0].pos = QPoint(33, 44);
    QVERIFY(layout_->save(u"0"_s, u"0"_s));
    // No record is written under the selected node's name.
    QVERIFY(!QFile::exists(folder_->layouts() + u"备用.cs"_s));
    QString error;
    QCOMPARE(LayoutRecord::readFile(folder_->layouts() + u"快递.cs"_s, &error)->slotPos(Side::Recipient, 1), QPoint(33, 44));

    // Nodes added before it or removed keep it pointing at 快递.
    layout_->tree().select(-1);
    layout_->tree().add(u"新单据"_s);
    layout_->tree().select(2);
    // Deleting a node that is not the opened one keeps the name.
    layout_->deleteSelectedLayout();
    QCOMPARE(layout_->name(), u"快递"_s);
    layout_->tree().select(0);
    layout_->deleteSelectedLayout();
    // Deleting the opened layout's node clears the shown name.
    QCOMPARE(layout_->name(), QString());
}

QTEST_MAIN(TestWaybillLayout)
#include "tst_waybill_layout.moc"
