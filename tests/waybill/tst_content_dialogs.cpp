/*
 * Tests the waybill content dialogs, and the FieldSelection model behind the field dialogs,
 * against a layout written fresh into a temporary program folder before every test. Each init
 * writes 国内DL信封.cs with three recipient slots, a postal column, one note and an icon, then opens
 * it through the layout tree, so every test starts from the same record and the same file.
 * FieldSelection keeps its changes away from the record until store is called, and the tests check
 * the record before and after that call. The dialogs are driven by setting their widgets and
 * clicking their buttons. core::ScopedPrompts collects notices, and replaceable choosers take the
 * place of the font and picture dialogs. Results are then read back from the layout, its record
 * and the file on disk.
 */
#include "waybill/field_selection_dialog.h"
#include "waybill/note_dialogs.h"
#include "waybill/tbw.h"
#include "waybill/zhehangw.h"

#include "core/list_file.h"
#include "core/prompt_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace waybill;
using namespace Qt::StringLiterals;

namespace {

// Builds the column list a data set would offer, 列1 to 列count, numbered from 1; a count of 0 or
// less gives an empty list. With count 5 the list is 列1 to 列5, so the three slots of the test
// layout match its first three entries.
QStringList columnNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << u"列%1"_s.arg(i);
    return names;
}

} // namespace

// Every test gets a fresh temporary folder and layout from init, so changes a test makes to the
// record or the layout file never reach the next test.
class TestContentDialogs : public QObject {
    Q_OBJECT

private slots:
    void init();
    void fieldSelection_data();
    void fieldSelection();
    void alignmentStaysWithPosition();
    void fieldDialogButtons();
    void noteCount_data();
    void noteCount();
    void noteProperties();
    void icon();
    void iconFileUnwritable();
    void wrapSettings();

private:
    // Made first in init because the program folder and layout are built on its path; assigning a
    // new one drops the previous test's folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<core::ProgramFolder> folder_;
    std::unique_ptr<WaybillLayout> layout_;
};

void TestContentDialogs::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = std::make_unique<core::ProgramFolder>(dir_->path());
    QVERIFY(folder_->ensure());
    LayoutRecord r;
    r.setLength(Tenths(2100));
    r.setHeight(Tenths(1000));
    r.setSlotCount(Side::Recipient, 3);
    for (int k = 1; k <= 3; ++k) {
        r.setSlotColumn(Side::Recipient, k, u"列%1"_s.arg(k));
        r.setSlotPos(Side::Recipient, k, QPoint(30 * k, 40 * k));
        r.setSlotFont(Side::Recipient, k, {k == 1 ? u"黑体"_s : u"宋体"_s, 9 + k, QColor(10 * k, 0, 0)});
    }
    r.setPostalColumn(Side::Recipient, u"邮政编码"_s);
    r.setNoteCount(1);
    r.setNotePos(1, QPoint(50, 60));
    r.setNoteSize(1, QSize(100, 40));
    r.setNoteFont(1, {u"宋体"_s, 9, QColor(0, 0, 0)});
    r.setIconRect(QRect(10, 20, 5, 30));
    r.setIconShown(true);
    QString error;
    QVERIFY(r.writeFile(folder_->layouts() + u"国内DL信封.cs"_s, &error));
    // The layout reads from the folder, so the file must be written before it is built;
    // TreeView3Click then opens that file through the node the tree lists under its name.
    layout_ = std::make_unique<WaybillLayout>(*folder_);
    layout_->TreeView3Click(layout_->tree().find(u"国内DL信封"_s));
    // The one note proves the record was read: the count of 1 written above must come back as one
    // note.
    QCOMPARE(layout_->notes().size(), 1);
}

void TestContentDialogs::fieldSelection_data()
{
    // row is the list row the action works on, with -1 meaning no row chosen; message is the
    // notice the action must return, empty for none; count, slot1 and postal are what the record
    // holds after store.
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("slot1");
    QTest::addColumn<QString>("postal");

    // addAll caps the slots: 35 recipient columns store 30 and 70 sender columns store 60, with
    // slot 1 still 列1; the sender side has no postal column, so its postal stays empty.
    QTest::newRow("35 columns keep 30") << int(Side::Recipient) << 35 << u"全选"_s << -1 << QString() << 30 << u"列1"_s
                                       << u"邮政编码"_s;
    QTest::newRow("sender keeps 60 of 70") << int(Side::Sender) << 70 << u"全选"_s << -1 << QString() << 60 << u"列1"_s
                                          << QString();
    // These rows keep the layout's three recipient slots over 5 columns. Moving the last row down
    // raises no notice and changes nothing, while moving up with no row chosen gets the same
    // notice as moving the first row up.
    QTest::newRow("add with nothing chosen") << int(Side::Recipient) << 5 << u"添加"_s << -1
                                            << u"请在左边列表中选择一个字段！"_s << 3 << u"列1"_s << u"邮政编码"_s;
    QTest::newRow("add") << int(Side::Recipient) << 5 << u"添加"_s << 4 << QString() << 4 << u"列1"_s << u"邮政编码"_s;
    QTest::newRow("up the first") << int(Side::Recipient) << 5 << u"上移"_s << 0 << u"已经到达最前边！"_s << 3
                                  << u"列1"_s << u"邮政编码"_s;
    QTest::newRow("up with nothing chosen") << int(Side::Recipient) << 5 << u"上移"_s << -1 << u"已经到达最前边！"_s
                                           << 3 << u"列1"_s << u"邮政编码"_s;
    QTest::newRow("up the second") << int(Side::Recipient) << 5 << u"上移"_s << 1 << QString() << 3 << u"列2"_s
                                   << u"邮政编码"_s;
    QTest::newRow("down the last") << int(Side::Recipient) << 5 << u"下移"_s << 2 << QString() << 3 << u"列1"_s
                                   << u"邮政编码"_s;
    QTest::newRow("down with nothing chosen") << int(Side::Recipient) << 5 << u"下移"_s << -1
                                             << u"请在右边的列表中选择一个字段！"_s << 3 << u"列1"_s << u"邮政编码"_s;
    QTest::newRow("remove the first") << int(Side::Recipient) << 5 << u"删除"_s << 0 << QString() << 2 << u"列2"_s
                                      << u"邮政编码"_s;
    QTest::newRow("remove with nothing chosen") << int(Side::Recipient) << 5 << u"删除"_s << -1
                                               << u"请在右边的列表中选择一个字段！"_s << 3 << u"列1"_s << u"邮政编码"_s;
    // clearPostal empties the postal column and leaves the slots alone; choosePostal(4) makes the
    // fifth column, 列5, the postal column.
    QTest::newRow("↑ drops the postal column") << int(Side::Recipient) << 5 << u"↑"_s << -1 << QString() << 3
                                              << u"列1"_s << QString();
    QTest::newRow("↓ takes the left column") << int(Side::Recipient) << 5 << u"↓"_s << 4 << QString() << 3 << u"列1"_s
                                            << u"列5"_s;
}

void TestContentDialogs::fieldSelection()
{
    QFETCH(int, side);
    QFETCH(int, columns);
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(QString, message);
    QFETCH(int, count);
    QFETCH(QString, slot1);
    QFETCH(QString, postal);

    LayoutRecord &record = layout_->record();
    const LayoutRecord before = record;
    // The selection is built over the record, but the record must stay equal to the copy taken
    // just above until store is called.
    FieldSelection selection(Side(side), record, columnNames(columns));
    // Stays empty for addAll and clearPostal, which return no notice, so those rows expect an
    // empty message.
    std::optional<QString> shown;
    if (action == u"全选"_s)
        selection.addAll();
    else if (action == u"添加"_s)
        shown = selection.add(row);
    else if (action == u"上移"_s)
        shown = selection.moveUp(row);
    else if (action == u"下移"_s)
        shown = selection.moveDown(row);
    else if (action == u"删除"_s)
        shown = selection.remove(row);
    else if (action == u"↑"_s)
        selection.clearPostal();
    else if (action == u"↓"_s)
        shown = selection.choosePostal(row);
    QCOMPARE(shown.value_or(QString()), message);
    // Nothing reaches the record before "保存".
    QCOMPARE(record, before);
    selection.store(record);
    // The test layout has no sender slots, so any sender action other than addAll leaves 0; the
    // only sender row in the table uses addAll.
    QCOMPARE(record.slotCount(Side(side)), side == int(Side::Sender) && action != u"全选"_s ? 0 : count);
    // Slot 1 is read only when a slot exists, since a record with 0 slots has no slot 1 to
    // compare.
    if (record.slotCount(Side(side)) > 0)
        QCOMPARE(record.slotColumn(Side(side), 1), slot1);
    QCOMPARE(record.postalColumn(Side(side)), postal);

    // Places and fonts belong to slot numbers: a column moved to slot k shows at slot k's
    // position in slot k's font.
    layout_->buildSlots(Side(side));
    const QList<SlotItem> &items = layout_->slotItems(Side(side));
    QCOMPARE(items.size(), record.slotCount(Side(side)));
    // Only slot numbers up to the original count have a stored position and font. After add, four
    // items are checked against three stored slots, so k runs 1 to 3. After removing the first, k
    // runs 1 to 2, and slot 1 must show 列2 at (30, 40) in 黑体 10.
    for (int k = 1; k <= std::min(int(items.size()), before.slotCount(Side(side))); ++k) {
        QCOMPARE(items[k - 1].column, record.slotColumn(Side(side), k));
        QCOMPARE(items[k - 1].pos, before.slotPos(Side(side), k));
        QCOMPARE(items[k - 1].font, before.slotFont(Side(side), k));
    }
}

// Alignment belongs to the list position, not the column. Row 1 set to Right stays Right after 列2
// moves up out of it, and moveUp returns no notice. store writes selection row 1 to record slot 2,
// while slot 1 keeps Left.
void TestContentDialogs::alignmentStaysWithPosition()
{
    LayoutRecord &record = layout_->record();
    FieldSelection selection(Side::Recipient, record, columnNames(5));
    selection.setAlignment(1, Alignment::Right);
    QVERIFY(!selection.moveUp(1));
    QCOMPARE(selection.chosen().at(0), u"列2"_s);
    QCOMPARE(selection.alignment(1), Alignment::Right);
    selection.store(record);
    QCOMPARE(record.alignment(2), Alignment::Right);
    QCOMPARE(record.alignment(1), Alignment::Left);
}

void TestContentDialogs::fieldDialogButtons()
{
    // Records the notices raised while it lives, so a click that warns can be checked through
    // prompts->notices.
    core::ScopedPrompts prompts;
    FieldSelection selection(Side::Recipient, layout_->record(), columnNames(4));
    Tselectfield_dj dialog(selection);
    QCOMPARE(dialog.windowTitle(), u"单据打印字段选择"_s);
    // ListBox2 lists the chosen slots, three from the layout; with no row chosen in ListBox1, the
    // add button only warns.
    QCOMPARE(dialog.ListBox2->count(), 3);
    dialog.addButton->click();
    QCOMPARE(prompts->notices, QStringList{u"请在左边列表中选择一个字段！"_s});
    // Row 3 of ListBox1 becomes the fourth chosen field and the current row, so ComboBox1 index 2
    // sets that row's alignment to Right in the selection.
    dialog.ListBox1->setCurrentRow(3);
    dialog.addButton->click();
    QCOMPARE(dialog.ListBox2->count(), 4);
    QCOMPARE(dialog.ListBox2->currentRow(), 3);
    dialog.ComboBox1->setCurrentIndex(2);
    QCOMPARE(selection.alignment(3), Alignment::Right);
    // noPostalButton empties the postal list ListBox3, and UpDown1 writes the spacing straight
    // into the selection.
    dialog.noPostalButton->click();
    QCOMPARE(dialog.ListBox3->count(), 0);
    dialog.UpDown1->setValue(90);
    QCOMPARE(selection.spacing(), 90);
    // "返回" stores nothing: the caller stores only after "保存".
    dialog.backButton->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(layout_->record().slotCount(Side::Recipient), 3);

    // The sender dialog works over a sender-side selection and has no alignment box, so its
    // ComboBox1 pointer is null.
    FieldSelection senders(Side::Sender, layout_->record(), columnNames(4));
    TfxrprintField sender(senders);
    QCOMPARE(sender.windowTitle(), u"发信人字段选择"_s);
    QVERIFY(!sender.ComboBox1);
}

void TestContentDialogs::noteCount_data()
{
    // typed goes into Edit1 before upButton is pressed clicks times; save picks 保存 over 返回; count
    // is the note count left in the record, and written says whether that count reaches the file.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("written");

    // Clicks change the record at once, so 0 plus three clicks leaves 3 notes in the record even
    // after 返回, while the file keeps 1. Saving clamps to 30, so 45 stores 30, and 29 plus four
    // clicks stops at 30. Text that is not a number warns and leaves 1.
    QTest::newRow("three clicks, 返回") << u"0"_s << 3 << false << QString() << 3 << false;
    QTest::newRow("saved") << u"4"_s << 0 << true << QString() << 4 << true;
    QTest::newRow("not a number") << u"四"_s << 0 << true << u"留言数量应该填写数字!"_s << 1 << false;
    QTest::newRow("above 30") << u"45"_s << 0 << true << QString() << 30 << true;
    QTest::newRow("clicks stop at 30") << u"29"_s << 4 << false << QString() << 30 << false;
}

void TestContentDialogs::noteCount()
{
    QFETCH(QString, typed);
    QFETCH(int, clicks);
    QFETCH(bool, save);
    QFETCH(QString, message);
    QFETCH(int, count);
    QFETCH(bool, written);
    core::ScopedPrompts prompts;
    const QString file = folder_->layouts() + u"国内DL信封.cs"_s;
    // Built over the layout opened in init, whose record and file both hold one note.
    Tliuyanw dialog(*layout_);
    QCOMPARE(dialog.windowTitle(), u"留言数量设置"_s);
    dialog.Edit1->setText(typed);
    for (int i = 0; i < clicks; ++i)
        dialog.upButton->click();
    if (save)
        dialog.saveButton->click();
    else
        dialog.backButton->click();
    QCOMPARE(prompts->notices, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(layout_->record().noteCount(), count);
    QString error;
    // Unwritten cases compare against 1, the note count init wrote to the file.
    QCOMPARE(LayoutRecord::readFile(file, &error)->noteCount(), written ? count : 1);
}

void TestContentDialogs::noteProperties()
{
    core::ScopedPrompts prompts;
    const QString file = folder_->layouts() + u"国内DL信封.cs"_s;
    {
        // The arrow buttons move the note by one unit each and UpDown1 sets its width, all shown
        // in the layout at once; 返回 then restores position (50, 60) and size 100 × 40.
        Tsetliuyan dialog(*layout_, 1);
        QCOMPARE(dialog.windowTitle(), u"留言内容调整"_s);
        dialog.rightButton->click();
        dialog.downButton->click();
        dialog.UpDown1->setValue(150);
        QCOMPARE(layout_->notes().at(0).size.width(), 150);
        QCOMPARE(layout_->notes().at(0).pos, QPoint(51, 61));
        // "返回" puts the note back.
        dialog.backButton->click();
        QCOMPARE(layout_->notes().at(0).pos, QPoint(50, 60));
        QCOMPARE(layout_->notes().at(0).size, QSize(100, 40));
    }
    {
        Tsetliuyan dialog(*layout_, 1);
        // leftButton moves x from 50 to 49. A size that is not a number makes 保存 warn and store
        // nothing, and a later 保存 in the same dialog still works.
        dialog.leftButton->click();
        dialog.Edit2->setText(u"大"_s);
        dialog.saveButton->click();
        QCOMPARE(prompts->notices, QStringList{u"尺寸应该填写数字!"_s});
        QCOMPARE(layout_->record().notePos(1), QPoint(50, 60)); // nothing stored
        // chooseFont replaces the font dialog: clicking Edit1 calls it, and the returned size 11
        // is written to Edit2, so the next 保存 finds a number and accepts.
        dialog.chooseFont = [](const FontEntry &) { return FontEntry{u"黑体"_s, 11, QColor(1, 2, 3)}; };
        QTest::mouseClick(dialog.Edit1, Qt::LeftButton);
        QCOMPARE(dialog.Edit2->text(), u"11"_s);
        dialog.saveButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QString error;
    // Read back from disk: the saved note keeps the left move, (49, 60), and the chosen font.
    const LayoutRecord saved = *LayoutRecord::readFile(file, &error);
    QCOMPARE(saved.notePos(1), QPoint(49, 60));
    QCOMPARE(saved.noteFont(1), (FontEntry{u"黑体"_s, 11, QColor(1, 2, 3)}));
}

void TestContentDialogs::icon()
{
    // The icon width 5 from init opens as 10 and is written back to the layout's icon rect.
    // upButton moves y from 20 to 19, and UpDown2 sets the height to 40.
    Ttbw dialog(*layout_);
    QCOMPARE(dialog.windowTitle(), u"图表调整"_s);
    // Width 5 opens as 10.
    QCOMPARE(dialog.UpDown1->value(), 10);
    QCOMPARE(layout_->icon().rect, QRect(10, 20, 10, 30));
    dialog.upButton->click();
    dialog.UpDown2->setValue(40);
    QCOMPARE(layout_->icon().rect, QRect(10, 19, 10, 40));
    // CheckBox1 hides the icon in both the layout and the record at once.
    dialog.CheckBox1->click();
    QVERIFY(!layout_->icon().shown);
    QVERIFY(!layout_->record().iconShown());
    const QString picture = dir_->filePath(u"icon.jpg"_s);
    // choosePicture replaces the file dialog; findButton puts its path in Edit1, and 返回 still
    // writes that path as the first line of the tubiaoName settings file.
    dialog.choosePicture = [&] { return picture; };
    dialog.findButton->click();
    QCOMPARE(dialog.Edit1->text(), picture);
    dialog.backButton->click();
    QCOMPARE(core::readFirstLine(folder_->settings() + u"tubiaoName"_s), std::optional<QString>(picture));
}

void TestContentDialogs::iconFileUnwritable()
{
    core::ScopedPrompts prompts;
    // A folder where the file should be: no user can write it, root included.
    const QString file = folder_->settings() + u"tubiaoName"_s;
    QVERIFY(QDir().mkpath(file));
    Ttbw dialog(*layout_);
    dialog.Edit1->setText(u"/new/picture.jpg"_s);
    // Leaving through 返回 must raise one notice naming the file and reject the dialog, and the
    // directory must stay where the file would have gone.
    dialog.backButton->click();
    QCOMPARE(prompts->notices, QStringList{u"不能写入图标文件“%1”！"_s.arg(file)});
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(QFileInfo(file).isDir());
}

void TestContentDialogs::wrapSettings()
{
    int fills = 0;
    // The callback counts refills; the dialog calls it once for each wrap value it stores.
    Tzhehangw dialog(*layout_, [&] { ++fills; });
    QCOMPARE(dialog.windowTitle(), u"设置自动折行内容"_s);
    dialog.UpDown1->setValue(100); // nothing chosen: nothing stored
    QCOMPARE(fills, 0);
    // Row 0 of ListBox1 fills ListBox2 with the three recipient slots; row 1 is slot 2, whose
    // position and line gap the two spin boxes then set.
    dialog.ListBox1->setCurrentRow(0);
    QCOMPARE(dialog.ListBox2->count(), 3);
    dialog.ListBox2->setCurrentRow(1);
    dialog.UpDown1->setValue(250);
    dialog.UpDown2->setValue(6);
    // Each change is stored and filled at once.
    QCOMPARE(fills, 2);
    QCOMPARE(layout_->record().wrap(Side::Recipient, 2).position, Tenths(250));
    QCOMPARE(layout_->record().wrap(Side::Recipient, 2).lineGap, 6);
    // 保存 writes the stored wrap values to the layout file, where slot 2's position reads back as
    // 250 tenths.
    dialog.saveButton->click();
    QString error;
    QCOMPARE(LayoutRecord::readFile(folder_->layouts() + u"国内DL信封.cs"_s, &error)->wrap(Side::Recipient, 2).position,
             Tenths(250));
}

QTEST_MAIN(TestContentDialogs)
#include "tst_content_dialogs.moc"
