/*
 * Tests DesignerPage, its canvas and its undo history over a 标签14 layout filled from a table on a
 * live test server. initTestCase creates the tables once. Each init writes a fresh layout file,
 * builds the layout, designer and page in that order, opens the layout, and fills it from the
 * current record before showing the page; some tests call open and fill again with their own
 * changes. Tests drive the canvas with synthetic mouse and key events and read the position
 * readout it sends. Results are checked in the layout, in the saved file's bytes, in pixels of the
 * painted canvas and in word boxes of a PDF printed at 600 dpi. File-permission tests drop root's
 * filesystem rights through AsOrdinaryUser so that write failures happen for any user.
 */
#include "waybill/designer_page.h"

#include "core/font_table.h"
#include "core/list_file.h"
#include "core/prompt_service.h"
#include "data/client_dataset.h"
#include "print/layout_canvas.h"
#include "print/print_job.h"
#include "print/waybill_painter.h"
#include "support/pdf_text.h"
#include "support/server_fixture.h"
#include "waybill/waybill_fill.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

#include <memory>

using namespace waybill;
using namespace Qt::StringLiterals;

namespace {

// Canvas pixels at scale 3.78 to PDF points: the printer scale makes every length
// 25.4 / 25.352 of what it stands for.
double printedPoints(double canvasPx) { return canvasPx / 3.78 * 25.4 / 25.352 / 25.4 * 72.0; }

// The designer canvas of the layout as the page paints it.
QImage drawnCanvas(const WaybillLayout &layout)
{
    // Paints into an image of the layout's canvas size. The painter ends with its inner scope
    // before the image is returned, so all drawing has reached the image.
    QImage canvas(layout.canvasSize(), QImage::Format_RGB32);
    {
        QPainter painter(&canvas);
        print::drawDesignerCanvas(painter, layout);
    }
    return canvas;
}

// How many pixels of the box are not white.
int inkIn(const QImage &canvas, const QRect &box)
{
    // Both edges count, since QRect's right() and bottom() are the last pixels inside the box.
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ink += canvas.pixelColor(x, y) != Qt::white;
    }
    return ink;
}

// One waybill of the filled layout printed to a PDF file at 600 dpi, as the print command does.
QList<testing::PdfWord> printedWords(WaybillLayout &layout, const QStringList &searchFields, const QString &pdf)
{
    // Returns an empty list when the printer can't be set to the layout's paper or the job reports
    // an error, so a failed print shows up as a missing word rather than a crash in the caller.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    if (!print::setPrinter1(printer, print::paperFor(layout)))
        return {};
    const print::JobResult result = print::printWaybills(printer, layout, searchFields,
                                                         print::printfblvp(printer, Tenths(0), Tenths(0)), 1,
                                                         [](int) { return std::optional<QString>(); });
    return result.error.isEmpty() ? testing::pdfPages(pdf).value(0) : QList<testing::PdfWord>();
}

// Root writes into any folder: while one of these lives, this thread's file access has the
// rights of an ordinary user.
class AsOrdinaryUser {
public:
    // Switches only when running as root, and only the thread's filesystem user id, so file
    // permission checks behave as for that user; the destructor switches back to 0.
    AsOrdinaryUser() : root_(geteuid() == 0)
    {
        if (root_)
            setfsuid(65534);
    }
    ~AsOrdinaryUser()
    {
        if (root_)
            setfsuid(0);
    }

private:
    // Remembers whether the constructor switched, so the destructor undoes only what was done.
    bool root_;
};

} // namespace

// The page over a 标签14 layout (3.78 pixels per millimetre, a 794 × 378 canvas) filled from the
// current record of a table on a real server.
class TestDesignerPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dragOnTheCanvas();
    void draggedLabelPrintsWhereItLies();
    void postalDigitDragAndSpacing();
    void recallCheckBox();
    void valuesTakeEffectOnEnter();
    void clampedSpacingStaysAsStored();
    void feedButtons();
    void fontDialogAndUndo();
    void noteClickEditsInPlace();
    void findLayout();
    void unsavedChangesAsk_data();
    void unsavedChangesAsk();
    void emptyTableShowsColumns();
    void badLayoutInput_data();
    void badLayoutInput();
    void readOnlyLayoutFolder();

private:
    void open(const std::function<void(LayoutRecord &)> &edit = {});
    void fill(const QString &table);
    QByteArray saved() const;
    QPoint centreOf(const ItemRef &item) const;
    QPoint drag(const ItemRef &item, QPoint by);

    // Runs the database server every test reads from; connection_ is opened once, in initTestCase.
    testing::ServerFixture server_;
    std::unique_ptr<wire::ClientConnection> connection_;
    // khzl_ reads the directory table the page shows and me_ the sender record; each fill replaces
    // both.
    std::unique_ptr<data::ClientDataSet> khzl_;
    std::unique_ptr<data::ClientDataSet> me_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<core::ProgramFolder> folder_;
    std::unique_ptr<WaybillLayout> layout_;
    std::unique_ptr<LayoutDesigner> designer_;
    std::unique_ptr<DesignerPage> page_;
    // The last text the canvas sent through readout, the position line shown while pressing and
    // dragging.
    QString statusText_;
};

void TestDesignerPage::initTestCase()
{
    core::installFontTable();
    QVERIFY(server_.isRunning());
    connection_ = server_.connect();
    // select top 0 * into copies the structure of 默认表结构 with no rows: 名录 then gets one record, and
    // 新表 stays empty for emptyTableShowsColumns.
    connection_->execute("runsql_dp", "select top 0 *  into 名录 from  默认表结构");
    connection_->execute("runsql_dp", "insert into 名录 (联系人, 公司地址, 邮政编码) values ('张三', '北京市海淀区', '100080')");
    connection_->execute("runsql_dp", "select top 0 *  into 新表 from  默认表结构");
}

void TestDesignerPage::init()
{
    open();
    fill(u"名录"_s);
}

// Writes 标签14.cs, changed by `edit`, and opens it on a new page.
void TestDesignerPage::open(const std::function<void(LayoutRecord &)> &edit)
{
    // The old page goes first, before the folder, layout and designer it was built over are
    // replaced.
    page_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = std::make_unique<core::ProgramFolder>(dir_->path());
    QVERIFY(folder_->ensure());
    LayoutRecord r;
    r.setLength(Tenths(2100));
    r.setHeight(Tenths(1000));
    // Slot positions are canvas pixels at 3.78 per millimetre, so slot 1 at (100, 100) reads as
    // 26.46 mm on both axes.
    r.setSlotCount(Side::Recipient, 2);
    r.setSlotColumn(Side::Recipient, 1, u"联系人"_s);
    r.setSlotPos(Side::Recipient, 1, QPoint(100, 100));
    r.setSlotColumn(Side::Recipient, 2, u"公司地址"_s);
    r.setSlotPos(Side::Recipient, 2, QPoint(100, 200));
    for (int k = 1; k <= 2; ++k)
        r.setSlotFont(Side::Recipient, k, {u"宋体"_s, 12, QColor(0, 0, 0)});
    r.setPostalColumn(Side::Recipient, u"邮政编码"_s);
    r.setPostalPos(Side::Recipient, QPoint(40, 30));
    r.setPostalSpacing(Side::Recipient, Tenths(80));
    r.setPostalFont(Side::Recipient, {u"宋体"_s, 14, QColor(0, 0, 0)});
    r.setSlotCount(Side::Sender, 1);
    r.setSlotColumn(Side::Sender, 1, u"公司名称"_s);
    r.setSlotPos(Side::Sender, 1, QPoint(400, 300));
    r.setSlotFont(Side::Sender, 1, {u"宋体"_s, 10, QColor(0, 0, 0)});
    r.setAmountSpacing(Tenths(4)); // below what UpDown6 shows
    // The note at (500, 40), 150 × 60 in size, covers the canvas point (520, 60) that
    // noteClickEditsInPlace clicks.
    r.setNoteCount(1);
    r.setNotePos(1, QPoint(500, 40));
    r.setNoteSize(1, QSize(150, 60));
    r.setNoteFont(1, {u"宋体"_s, 9, QColor(0, 0, 0)});
    if (edit)
        edit(r);
    QString error;
    QVERIFY(r.writeFile(folder_->layouts() + u"标签14.cs"_s, &error));

    // Each object takes the one before it by reference. The layout is opened through its tree node
    // only once the page exists, and layoutOpened follows that open.
    layout_ = std::make_unique<WaybillLayout>(*folder_);
    designer_ = std::make_unique<LayoutDesigner>(*layout_);
    page_ = std::make_unique<DesignerPage>(*designer_);
    page_->resize(1200, 800);
    layout_->TreeView3Click(layout_->tree().find(u"标签14"_s));
    designer_->layoutOpened();
    connect(page_->Panel_xf, &print::LayoutCanvas::readout, this, [this](const QString &text) { statusText_ = text; });
}

// The directory shows `table`, the sender record is the account set's 用户基本资料: the page shows
// their current records.
void TestDesignerPage::fill(const QString &table)
{
    // khzl_ reads `table` through the khzl_dp provider and me_ reads every row of 用户基本资料; both
    // must be active before the layout is filled.
    khzl_ = std::make_unique<data::ClientDataSet>("khzl", "khzl_dp", 500);
    khzl_->setConnection(connection_.get());
    khzl_->setCommandText(u"select * from "_s + table);
    khzl_->open();
    me_ = std::make_unique<data::ClientDataSet>("me", "me_dp", wire::AllRows);
    me_->setConnection(connection_.get());
    me_->setCommandText(u"Select * from 用户基本资料"_s);
    me_->open();
    QVERIFY(khzl_->isActive() && me_->isActive());
    // A false result means the layout filled without error. The page must be exposed before
    // synthetic mouse events reach its canvas.
    QVERIFY(!SetKhZl_To_TongXunDanJu(*layout_, *khzl_, *me_, khzl_->fieldNames()));
    page_->showLayout();
    page_->show();
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
}

QByteArray TestDesignerPage::saved() const
{
    QFile file(folder_->layouts() + u"标签14.cs"_s);
    // An unreadable file gives empty bytes, which no saved layout equals.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPoint TestDesignerPage::centreOf(const ItemRef &item) const
{
    // Searches the same hit areas the designer canvas uses; an item with no area gives (-1, -1), a
    // point outside the canvas.
    for (const print::CanvasHit &hit : print::designerHitAreas(*layout_)) {
        if (hit.item == item)
            return hit.box.center();
    }
    return {-1, -1};
}

// Drags an item on the canvas by mouse; returns the point where it was taken.
QPoint TestDesignerPage::drag(const ItemRef &item, QPoint by)
{
    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint grab = centreOf(item);
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(canvas, grab + by);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grab + by);
    return grab;
}

void TestDesignerPage::dragOnTheCanvas()
{
    // Saving first makes the file on disk the baseline, so any byte that differs afterwards comes
    // from the drag.
    QVERIFY(page_->save());
    const QByteArray before = saved();
    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint grab = centreOf({ItemRef::Kind::Slot, Side::Recipient, 1});
    QCOMPARE(canvas->itemAt(grab), (ItemRef{ItemRef::Kind::Slot, Side::Recipient, 1}));
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    // At the press the readout shows slot 1's stored place: 100 / 3.78 = 26.46 mm on both axes.
    QCOMPARE(statusText_, u"当前位置（  26.46mm, 26.46mm  ）"_s);
    QTest::mouseMove(canvas, grab + QPoint(20, 0));
    // Moves outside the canvas still belong to the drag.
    QTest::mouseMove(canvas, grab + QPoint(38, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grab + QPoint(38, 0));
    QCOMPARE(statusText_, u"当前位置（  36.51mm, 26.46mm  ）"_s); // 10.05 mm further
    QVERIFY(page_->isModified());
    QVERIFY(page_->save());
    QVERIFY(!page_->isModified());

    // Only byte 0 may differ: the drag changes slot 1's x and nothing else in the file.
    const QByteArray after = saved();
    QList<int> changed;
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            changed << i;
    }
    QCOMPARE(changed, QList<int>{0}); // slot 1's x: 100 → 138

    // Ctrl+Z on the canvas just clicked brings the bytes back.
    QVERIFY(canvas->hasFocus());
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(page_->save());
    QCOMPARE(saved(), before);
}

void TestDesignerPage::postalDigitDragAndSpacing()
{
    // A layout that shows the postal-code frames.
    open([](LayoutRecord &r) {
        // The edit goes through the record's raw bytes and fromBytes, and the layout is then
        // filled again over the new file.
        QByteArray bytes = r.bytes();
        bytes[15964] = 1;
        QString error;
        r = *LayoutRecord::fromBytes(bytes, &error);
    });
    fill(u"名录"_s);
    // Dragging digit 4 must move all six digits by the same (5, 7).
    const std::array<QPoint, 6> before = layout_->postal(Side::Recipient)->digitPos;
    drag({ItemRef::Kind::PostalDigit, Side::Recipient, 4}, QPoint(5, 7));
    // digits refers into the layout's postal item, so it shows the new positions after each
    // change.
    const auto &digits = layout_->postal(Side::Recipient)->digitPos;
    for (size_t i = 0; i < 6; ++i)
        QCOMPARE(digits[i], before[i] + QPoint(5, 7));
    // The six frames follow: 4 pixels left of each digit, 3 above digit 1.
    const QImage canvas = drawnCanvas(*layout_);
    for (size_t i = 0; i < 6; ++i) {
        QCOMPARE(canvas.pixelColor(digits[i] - QPoint(4, 3)), QColor(Qt::red));
        QVERIFY(canvas.pixelColor(before[i] - QPoint(4, 3)) != QColor(Qt::red));
    }

    // UpDown5 shows the stored 80 tenths. At 90 tenths, 9 mm is 34.02 pixels, so five gaps put the
    // sixth digit 170 pixels right of the first.
    QCOMPARE(page_->UpDown5->value(), 80);
    page_->UpDown5->setValue(90);
    QCOMPARE(digits[5].x() - digits[0].x(), 170);
}

void TestDesignerPage::recallCheckBox()
{
    // Checkbox 0 is the postal column and the slots start at 1. Boxes 1 and 2 are enabled for the
    // two recipient slots, 3 is not, and the sender side, with no postal column, has box 0
    // disabled.
    QCOMPARE(page_->sxrcheckbox[1]->text(), u"联系人"_s);
    QVERIFY(page_->sxrcheckbox[1]->isEnabled());
    QVERIFY(!page_->sxrcheckbox[3]->isEnabled());
    QCOMPARE(page_->sxrcheckbox[0]->text(), u"邮政编码"_s);
    QVERIFY(!page_->fxrcheck[0]->isEnabled());

    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint grab = centreOf({ItemRef::Kind::Slot, Side::Recipient, 2});
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    // A drag of 900 pixels leaves the label past the 794-pixel canvas width. Clicking its checkbox
    // brings it back to x 397, half that width, and keeps y at 200: 397 / 3.78 = 105.03 mm and 200
    // / 3.78 = 52.91 mm.
    QTest::mouseMove(canvas, grab + QPoint(900, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grab + QPoint(900, 0));
    QVERIFY(layout_->slotItems(Side::Recipient).at(1).pos.x() > 794);
    QTest::mouseClick(page_->sxrcheckbox[2], Qt::LeftButton);
    QCOMPARE(layout_->slotItems(Side::Recipient).at(1).pos, QPoint(397, 200));
    // "内容03" shows where the label now is, with its text.
    QCOMPARE(statusText_, u"当前位置（  105.03mm, 52.91mm  ）北京市海淀区"_s);
}

void TestDesignerPage::valuesTakeEffectOnEnter()
{
    // Edit3 is the line edit inside UpDown1, the length box. 2500 tenths is 250 mm, and 250 × 3.78
    // gives the 945-pixel canvas width.
    QLineEdit *edit3 = page_->UpDown1->findChild<QLineEdit *>(u"Edit3"_s);
    QVERIFY(edit3);
    edit3->setFocus();
    edit3->selectAll();
    QTest::keyClicks(edit3, u"2500"_s);
    // Typing alone changes nothing yet.
    QCOMPARE(layout_->record().length(), Tenths(2100));
    QTest::keyClick(edit3, Qt::Key_Return);
    QCOMPARE(layout_->record().length(), Tenths(2500));
    QCOMPARE(page_->Panel_xf->width(), 945);

    QLineEdit *edit5 = page_->UpDown2->findChild<QLineEdit *>(u"Edit5"_s);
    edit5->setFocus();
    edit5->selectAll();
    QTest::keyClicks(edit5, u"1200"_s);
    page_->Edit1->setFocus(); // leaving the box takes the value
    QCOMPARE(layout_->record().height(), Tenths(1200));
    // Each value taken, length and then height, adds one step to the undo history.
    QCOMPARE(designer_->history().count(), 2);
}

void TestDesignerPage::clampedSpacingStaysAsStored()
{
    // The amount spacing 4 shows as 10 but stays 4 until the user changes it.
    QCOMPARE(page_->UpDown6->value(), 10);
    QVERIFY(page_->save());
    QCOMPARE(layout_->record().amountSpacing(), Tenths(4));
    QVERIFY(!page_->isModified());
}

void TestDesignerPage::feedButtons()
{
    // autoPrinterSetup is turned off first so the radio click can be seen turning it on; undo must
    // restore both the feed and the flag.
    layout_->record().setAutoPrinterSetup(false);
    QVERIFY(page_->RadioButton3->isChecked());
    QTest::mouseClick(page_->RadioButton4, Qt::LeftButton);
    QCOMPARE(layout_->record().feed(), Feed::Vertical);
    QVERIFY(layout_->record().autoPrinterSetup());
    page_->undoAction->trigger();
    QVERIFY(page_->RadioButton3->isChecked());
    QVERIFY(!layout_->record().autoPrinterSetup());
}

void TestDesignerPage::fontDialogAndUndo()
{
    int asked = 0;
    std::optional<FontEntry> answer;
    // Counts every call. Any seed size other than 12 or 14, the stored sizes of slot 1 and the
    // postal code, gets no font back, like a cancelled dialog, so a wrong seed shows as a missing
    // change.
    page_->chooseFont = [&](const FontEntry &current) {
        ++asked;
        // Seeded with the stored size, not the canvas one.
        if (current.pointSize != 12 && current.pointSize != 14)
            return std::optional<FontEntry>();
        return answer;
    };
    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint label = centreOf({ItemRef::Kind::Slot, Side::Recipient, 1});
    // The first double-click gets an empty answer, so no step enters the history.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, label);
    QCOMPARE(asked, 1);
    QCOMPARE(designer_->history().count(), 0); // cancelled: nothing changes

    answer = FontEntry{u"黑体"_s, 16, QColor(0, 0, 255)};
    answer->italic = true;
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, label);
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).font, *answer);
    QCOMPARE(layout_->record().slotFont(Side::Recipient, 1).name, u"黑体"_s);

    // The postal digit's dialog, seeded with 14, is the third call and takes the 16-point answer.
    // Two undos take back the postal font and then slot 1's, and one redo restores slot 1's.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, centreOf({ItemRef::Kind::PostalDigit, Side::Recipient, 2}));
    QCOMPARE(layout_->postal(Side::Recipient)->font.pointSize, 16);
    QCOMPARE(asked, 3);
    page_->undoAction->trigger();
    page_->undoAction->trigger();
    QCOMPARE(layout_->record().slotFont(Side::Recipient, 1).name, u"宋体"_s);
    page_->redoAction->trigger();
    QCOMPARE(layout_->record().slotFont(Side::Recipient, 1).name, u"黑体"_s);
}

void TestDesignerPage::noteClickEditsInPlace()
{
    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint inside(520, 60);
    QCOMPARE(canvas->itemAt(inside), (ItemRef{ItemRef::Kind::Note, Side::Recipient, 1}));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, inside);
    // QTRY_VERIFY retries until the editor is shown; it opens holding the note's text 留言1.
    QTRY_VERIFY(canvas->noteEditor() && canvas->noteEditor()->isVisible());
    QCOMPARE(canvas->noteEditor()->toPlainText(), u"留言1"_s);
    canvas->noteEditor()->setPlainText(u"易碎品\n轻放"_s);
    // finishNoteEdit splits the text at line breaks into the note's lines, and save writes them to
    // the list file 标签14-1.留言.
    canvas->finishNoteEdit();
    QCOMPARE(layout_->notes().at(0).lines, (QStringList{u"易碎品"_s, u"轻放"_s}));
    QVERIFY(page_->save());
    QCOMPARE(core::readListFile(folder_->layouts() + u"标签14-1.留言"_s), (QStringList{u"易碎品"_s, u"轻放"_s}));
}

void TestDesignerPage::findLayout()
{
    // nodeChosen carries the index of the tree node found, which tree().text turns back into the
    // node's name.
    QSignalSpy chosen(page_.get(), &DesignerPage::nodeChosen);
    QTest::keyClick(page_->Edit11, Qt::Key_Return); // empty: nothing
    QCOMPARE(chosen.count(), 0);
    QTest::keyClicks(page_->Edit11, u"EMS"_s);
    QTest::keyClick(page_->Edit11, Qt::Key_Return);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(layout_->tree().text(chosen.at(0).at(0).toInt()), u"EMS特惠箱单"_s);
}

void TestDesignerPage::unsavedChangesAsk_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("savedX");

    // savedX is slot 1's x in the file after confirmLeave: 110 only when the answer 是 saves the
    // 10-pixel move first.
    QTest::newRow("nothing changed") << false << false << false << 100;
    QTest::newRow("是 saves first") << true << true << true << 110;
    QTest::newRow("否 goes on") << true << false << true << 100;
}

void TestDesignerPage::unsavedChangesAsk()
{
    QFETCH(bool, change);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, savedX);
    core::ScopedPrompts prompts;
    if (change) {
        // Moves slot 1 from (100, 100) to (110, 100) through the designer, the calls a drag makes.
        designer_->press({ItemRef::Kind::Slot, Side::Recipient, 1}, QPoint(100, 100));
        designer_->moveTo(QPoint(110, 100));
        designer_->release();
    }
    // The queued answer is used only if a question is asked; confirmLeave returns true for every
    // row.
    prompts->answers << answer;
    QVERIFY(page_->confirmLeave());
    QCOMPARE(prompts->questions, asked ? QStringList{u"单据设置已经修改，是否保存再继续?"_s} : QStringList{});
    QString error;
    const std::optional<LayoutRecord> stored = LayoutRecord::readFile(folder_->layouts() + u"标签14.cs"_s, &error);
    QCOMPARE(stored->slotPos(Side::Recipient, 1).x(), savedX);

    // Offsets typed count as a change too.
    page_->Edit1->setText(u"15"_s);
    QVERIFY(page_->isModified());
}

void TestDesignerPage::draggedLabelPrintsWhereItLies()
{
    // A move of (38, 19) takes slot 1 from (100, 100) to (138, 119); printedPoints turns these
    // into about 103.68 and 89.41 PDF points.
    drag({ItemRef::Kind::Slot, Side::Recipient, 1}, QPoint(38, 19));
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).pos, QPoint(138, 119));
    QVERIFY(page_->save());

    // Printed as the print command does: the saved layout, filled from the current record.
    WaybillLayout printed(*folder_);
    QVERIFY(printed.openByName(u"标签14"_s));
    QVERIFY(!SetKhZl_To_TongXunDanJu(printed, *khzl_, *me_, khzl_->fieldNames()));
    const QList<testing::PdfWord> words = printedWords(printed, khzl_->fieldNames(), dir_->filePath(u"waybill.pdf"_s));
    const std::optional<testing::PdfWord> name = testing::findWord(words, u"张三"_s);
    QVERIFY(name);
    // One device dot at 600 dpi is 0.12 points. x must match within that, and y within 1.5 points.
    const double dot = 72.0 / 600;
    QVERIFY2(std::abs(name->xMin - printedPoints(138)) <= dot + 0.01, qPrintable(QString::number(name->xMin)));
    QVERIFY2(std::abs(name->yMin - printedPoints(119)) <= 1.5, qPrintable(QString::number(name->yMin)));
}

void TestDesignerPage::emptyTableShowsColumns()
{
    // A new user: no directory record and no sender record yet.
    fill(u"新表"_s);
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).text, QString());
    QVERIFY(layout_->showsNoRecord(Side::Recipient) && layout_->showsNoRecord(Side::Sender));
    // The canvas shows, and takes hold of, the column names and numbered postal boxes.
    QRect box;
    QRect digit;
    // Collects the hit boxes of the sender slot and of postal digit 1; with no record they must
    // still have a size.
    for (const print::CanvasHit &hit : print::designerHitAreas(*layout_)) {
        if (hit.item == ItemRef{ItemRef::Kind::Slot, Side::Sender, 1})
            box = hit.box;
        if (hit.item == ItemRef{ItemRef::Kind::PostalDigit, Side::Recipient, 1})
            digit = hit.box;
    }
    QVERIFY(std::abs(box.width() - QFontMetrics(layout_->canvasFont(layout_->slotItems(Side::Sender).at(0).font))
                                       .horizontalAdvance(u"公司名称"_s))
            <= 1);
    QVERIFY(digit.width() > 8);
    QVERIFY(inkIn(drawnCanvas(*layout_), box) > 0);

    // Never printed: the page holds only the note.
    QStringList words;
    // Printing the empty record writes no slot or postal text, only the note's default text.
    for (const testing::PdfWord &word : printedWords(*layout_, khzl_->fieldNames(), dir_->filePath(u"blank.pdf"_s)))
        words << word.text;
    QCOMPARE(words, QStringList{u"留言1"_s});

    // Once the directory has a record, its values show.
    fill(u"名录"_s);
    QVERIFY(!layout_->showsNoRecord(Side::Recipient));
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).text, u"张三"_s);
}

void TestDesignerPage::badLayoutInput_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("noteSize");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("noteShown");

    // Each row breaks one stored value: an unknown font name, a point size of 0 or below, a
    // negative note size that must show as 30 × 20, or a background picture that doesn't decode.
    QTest::newRow("missing font") << u"没有这种字体"_s << 12 << QSize(150, 60) << QByteArray() << QSize(150, 60);
    QTest::newRow("font size 0") << u"宋体"_s << 0 << QSize(150, 60) << QByteArray() << QSize(150, 60);
    QTest::newRow("negative font size") << u"宋体"_s << -12 << QSize(150, 60) << QByteArray() << QSize(150, 60);
    QTest::newRow("negative note size") << u"宋体"_s << 12 << QSize(-40, -5) << QByteArray() << QSize(30, 20);
    QTest::newRow("undecodable picture") << u"宋体"_s << 12 << QSize(150, 60) << QByteArray("\xff\xd8 not a picture")
                                         << QSize(150, 60);
}

// Opens without a message, shows every text where it can be taken, and saves the same bytes.
void TestDesignerPage::badLayoutInput()
{
    QFETCH(QString, font);
    QFETCH(int, size);
    QFETCH(QSize, noteSize);
    QFETCH(QByteArray, picture);
    QFETCH(QSize, noteShown);
    core::ScopedPrompts prompts;
    open([&](LayoutRecord &r) {
        r.setSlotFont(Side::Recipient, 1, {font, size, QColor(0, 0, 0)});
        r.setNoteSize(1, noteSize);
        r.setNoteFont(1, {font, size, QColor(0, 0, 0)});
    });
    // The picture is written after open, so the layout is opened again and the designer told,
    // which makes the layout try to load it.
    if (!picture.isEmpty()) {
        QFile file(folder_->layouts() + u"标签14.jpg"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(picture);
        file.close();
        layout_->TreeView3Click(layout_->tree().find(u"标签14"_s));
        designer_->layoutOpened();
    }
    fill(u"名录"_s);
    QCOMPARE(prompts->notices, QStringList());
    // No row has a background: the fresh folder holds no picture, and the undecodable one must
    // give none.
    QVERIFY(layout_->background().isNull());
    QCOMPARE(layout_->notes().at(0).size, noteShown);

    // Slot 1 must still be drawn and hit where it is stored, in a box at least 10 pixels high
    // sized for 张三 in the font the layout uses for that slot.
    const QPoint label = centreOf({ItemRef::Kind::Slot, Side::Recipient, 1});
    const QRect expected(QPoint(100, 100), layout_->labelSize(u"张三"_s, layout_->slotItems(Side::Recipient).at(0).font));
    QVERIFY(expected.height() >= 10);
    QVERIFY(expected.contains(label));
    QVERIFY(inkIn(drawnCanvas(*layout_), expected) > 0);

    // Saving without changes must write the bad values back exactly as they were read.
    const QByteArray stored = saved();
    QVERIFY(page_->save());
    QCOMPARE(saved(), stored);
}

void TestDesignerPage::readOnlyLayoutFolder()
{
    core::ScopedPrompts prompts;
    const QByteArray before = saved();
    drag({ItemRef::Kind::Slot, Side::Recipient, 1}, QPoint(10, 0));
    const QString folder = folder_->layouts();
    // The temporary directory stays traversable, the layouts folder loses write permission and the
    // layout file becomes read-only, so no save can write there.
    QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(folder + u"标签14.cs"_s, QFile::ReadOwner | QFile::ReadOther));
    {
        // As an ordinary user both attempts fail, and each failure raises the same notice naming
        // the file.
        AsOrdinaryUser user;
        QVERIFY(!page_->save());
        prompts->answers << true; // "是": save first, which fails, so nothing goes on
        QVERIFY(!page_->confirmLeave());
    }
    const QString message = u"不能写入单据参数文件“%1标签14.cs”！"_s.arg(folder);
    QCOMPARE(prompts->notices, (QStringList{message, message}));
    QCOMPARE(saved(), before);
    // The failed saves keep the page modified and keep the dragged position, x 110.
    QVERIFY(page_->isModified());
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).pos, QPoint(110, 100));

    // Writable again: the change is still there to save.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Only the folder gets write permission back and the file itself stays read-only, yet the save
    // succeeds and the file reads back with x 110.
    QVERIFY(page_->save());
    QString error;
    QCOMPARE(LayoutRecord::readFile(folder + u"标签14.cs"_s, &error)->slotPos(Side::Recipient, 1), QPoint(110, 100));
}

QTEST_MAIN(TestDesignerPage)
#include "tst_designer_page.moc"
