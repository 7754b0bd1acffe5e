#include "waybill/designer_page.h"

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "print/layout_canvas.h"
#include "print/waybill_painter.h"
#include "waybill/waybill_fill.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace waybill;
using namespace Qt::StringLiterals;

// The page over a filled 标签14 layout: 3.78 pixels per millimetre, a 794 × 378 canvas.
class TestDesignerPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void dragOnTheCanvas();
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

private:
    QByteArray saved() const;
    QPoint centreOf(const ItemRef &item) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<core::ProgramFolder> folder_;
    std::unique_ptr<WaybillLayout> layout_;
    std::unique_ptr<LayoutDesigner> designer_;
    std::unique_ptr<DesignerPage> page_;
    std::unique_ptr<MapRecord> khzl_;
    QString statusText_;
};

void TestDesignerPage::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = std::make_unique<core::ProgramFolder>(dir_->path());
    QVERIFY(folder_->ensure());
    LayoutRecord r;
    r.setLength(Tenths(2100));
    r.setHeight(Tenths(1000));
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
    r.setAmountSpacing(Tenths(4)); // below what UpDown6 shows
    r.setNoteCount(1);
    r.setNotePos(1, QPoint(500, 40));
    r.setNoteSize(1, QSize(150, 60));
    r.setNoteFont(1, {u"宋体"_s, 9, QColor(0, 0, 0)});
    QString error;
    QVERIFY(r.writeFile(folder_->layouts() + u"标签14.cs"_s, &error));

    layout_ = std::make_unique<WaybillLayout>(*folder_);
    designer_ = std::make_unique<LayoutDesigner>(*layout_);
    page_ = std::make_unique<DesignerPage>(*designer_);
    page_->resize(1200, 800);
    layout_->TreeView3Click(layout_->tree().find(u"标签14"_s));
    designer_->layoutOpened();
    khzl_ = std::make_unique<MapRecord>(QVariantMap{
        {u"联系人"_s, u"张三"_s}, {u"公司地址"_s, u"北京市海淀区"_s}, {u"邮政编码"_s, u"100080"_s}});
    QVERIFY(!SetKhZl_To_TongXunDanJu(*layout_, FillInput{khzl_.get(), nullptr, khzl_->fieldNames(), {}}));
    page_->showLayout();
    page_->show();
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    connect(page_->Panel_xf, &print::LayoutCanvas::readout, this, [this](const QString &text) { statusText_ = text; });
}

QByteArray TestDesignerPage::saved() const
{
    QFile file(folder_->layouts() + u"标签14.cs"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPoint TestDesignerPage::centreOf(const ItemRef &item) const
{
    for (const print::CanvasHit &hit : print::designerHitAreas(*layout_)) {
        if (hit.item == item)
            return hit.box.center();
    }
    return {-1, -1};
}

void TestDesignerPage::dragOnTheCanvas()
{
    QVERIFY(page_->save());
    const QByteArray before = saved();
    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint grab = centreOf({ItemRef::Kind::Slot, Side::Recipient, 1});
    QCOMPARE(canvas->itemAt(grab), (ItemRef{ItemRef::Kind::Slot, Side::Recipient, 1}));
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    QCOMPARE(statusText_, u"当前位置（  26.46mm, 26.46mm  ）"_s);
    QTest::mouseMove(canvas, grab + QPoint(20, 0));
    // Moves outside the canvas still belong to the drag.
    QTest::mouseMove(canvas, grab + QPoint(38, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grab + QPoint(38, 0));
    QCOMPARE(statusText_, u"当前位置（  36.51mm, 26.46mm  ）"_s); // 10.05 mm further
    QVERIFY(page_->isModified());
    QVERIFY(page_->save());
    QVERIFY(!page_->isModified());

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
    print::LayoutCanvas *canvas = page_->Panel_xf;
    const std::array<QPoint, 6> before = layout_->postal(Side::Recipient)->digitPos;
    const QPoint grab = centreOf({ItemRef::Kind::PostalDigit, Side::Recipient, 4});
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(canvas, grab + QPoint(5, 7));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grab + QPoint(5, 7));
    for (size_t i = 0; i < 6; ++i)
        QCOMPARE(layout_->postal(Side::Recipient)->digitPos[i], before[i] + QPoint(5, 7));

    QCOMPARE(page_->UpDown5->value(), 80);
    page_->UpDown5->setValue(90);
    const auto &digits = layout_->postal(Side::Recipient)->digitPos;
    QCOMPARE(digits[5].x() - digits[0].x(), 170);
}

void TestDesignerPage::recallCheckBox()
{
    QCOMPARE(page_->sxrcheckbox[1]->text(), u"联系人"_s);
    QVERIFY(page_->sxrcheckbox[1]->isEnabled());
    QVERIFY(!page_->sxrcheckbox[3]->isEnabled());
    QCOMPARE(page_->sxrcheckbox[0]->text(), u"邮政编码"_s);
    QVERIFY(!page_->fxrcheck[0]->isEnabled());

    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint grab = centreOf({ItemRef::Kind::Slot, Side::Recipient, 2});
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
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
    page_->chooseFont = [&](const FontEntry &current) {
        ++asked;
        // Seeded with the stored size, not the canvas one.
        if (current.pointSize != 12 && current.pointSize != 14)
            return std::optional<FontEntry>();
        return answer;
    };
    print::LayoutCanvas *canvas = page_->Panel_xf;
    const QPoint label = centreOf({ItemRef::Kind::Slot, Side::Recipient, 1});
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, label);
    QCOMPARE(asked, 1);
    QCOMPARE(designer_->history().count(), 0); // cancelled: nothing changes

    answer = FontEntry{u"黑体"_s, 16, QColor(0, 0, 255)};
    answer->italic = true;
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, label);
    QCOMPARE(layout_->slotItems(Side::Recipient).at(0).font, *answer);
    QCOMPARE(layout_->record().slotFont(Side::Recipient, 1).name, u"黑体"_s);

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
    QTRY_VERIFY(canvas->noteEditor() && canvas->noteEditor()->isVisible());
    QCOMPARE(canvas->noteEditor()->toPlainText(), u"留言1"_s);
    canvas->noteEditor()->setPlainText(u"易碎品\n轻放"_s);
    canvas->finishNoteEdit();
    QCOMPARE(layout_->notes().at(0).lines, (QStringList{u"易碎品"_s, u"轻放"_s}));
    QVERIFY(page_->save());
    QCOMPARE(core::readListFile(folder_->layouts() + u"标签14-1.留言"_s), (QStringList{u"易碎品"_s, u"轻放"_s}));
}

void TestDesignerPage::findLayout()
{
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
        designer_->press({ItemRef::Kind::Slot, Side::Recipient, 1}, QPoint(100, 100));
        designer_->moveTo(QPoint(110, 100));
        designer_->release();
    }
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

QTEST_MAIN(TestDesignerPage)
#include "tst_designer_page.moc"
