/*
 * Builds the layout designer page: a canvas in a scroll area beside a searchable tree of layout
 * nodes, above a row of groups for paper size, offsets, feed direction, recipient and sender
 * recall boxes, and spacing boxes. Each control forwards its change to the shared LayoutDesigner.
 * The designer's changed signal, undo and redo included, comes back through showValues, which
 * redraws the boxes with their signals blocked. showLayout refreshes everything after a layout is
 * loaded. The offsets in Edit1 and Edit2 are handed over only at save, so isModified compares
 * their text as well.
 */
#include "waybill/designer_page.h"

#include "core/prompt_service.h"
#include "print/layout_canvas.h"
#include "waybill/field_selection_dialog.h"
#include "waybill/note_dialogs.h"
#include "waybill/tbw.h"
#include "waybill/zhehangw.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace waybill {
namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <class W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// An up-down with its text box: the value takes effect at an arrow click, Enter or leaving the
// box, so what the box shows is what is saved.
QSpinBox *upDown(const QString &name, const QString &editName, int minimum, int maximum, int step, QWidget *parent)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    // With keyboard tracking off, valueChanged does not fire on each keystroke, so typing 1234
    // makes one change, not four.
    box->setKeyboardTracking(false);
    // The spin box's inner line edit gets a name of its own; if none is found, it stays unnamed.
    if (auto *edit = box->findChild<QLineEdit *>())
        edit->setObjectName(editName);
    return box;
}

// Sets a box without it counting as the user's change: a value the box clamps stays in the
// record as stored.
void showValue(QSpinBox *box, int value)
{
    // Without the blocker, the setters connected in createPanel10 would run on every refresh, and
    // each undo would send a fresh edit back to the designer.
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

// Runs the font dialog seeded from the entry, then the colour dialog. Cancelling either returns
// nullopt, so a font is never applied without a colour.
std::optional<FontEntry> fontAndColourDialogs(const FontEntry &current)
{
    QFont seed(current.name);
    seed.setPointSize(current.shownPointSize());
    seed.setBold(current.bold);
    seed.setItalic(current.italic);
    seed.setUnderline(current.underline);
    seed.setStrikeOut(current.strikeOut);
    bool accepted = false;
    const QFont font = QFontDialog::getFont(&accepted, seed, nullptr, QStringLiteral("字体"));
    if (!accepted)
        return std::nullopt;
    const QColor colour = QColorDialog::getColor(current.colour, nullptr, QStringLiteral("字体颜色"));
    if (!colour.isValid())
        return std::nullopt;
    FontEntry chosen{font.family(), font.pointSize(), colour};
    // The constructor takes the family, size and colour; the style flags are copied separately.
    chosen.bold = font.bold();
    chosen.italic = font.italic();
    chosen.underline = font.underline();
    chosen.strikeOut = font.strikeOut();
    return chosen;
}

const QString kRecallHint = QStringLiteral("内容无法显示时，单击这里");
// Long column names in the check boxes are cut, so that the page never outgrows the window.
constexpr int kRecallWidth = 96;

} // namespace

// chooseFont, columns and refill start as defaults (the stock dialogs, no column names, a no-op)
// and may be assigned other callables later.
DesignerPage::DesignerPage(LayoutDesigner &designer, QWidget *parent)
    : QWidget(parent), chooseFont(fontAndColourDialogs), columns([](Side) { return QStringList(); }), refill([] {}),
      designer_(designer)
{
    setObjectName(QStringLiteral("TabSheet2"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(2);

    auto *top = new QSplitter(Qt::Horizontal, this);
    ScrollBox2 = named(new QScrollArea(top), QStringLiteral("ScrollBox2"));
    // The canvas sits centred, at least 2 pixels from the box's edges (xinfenCenter).
    ScrollBox2->setAlignment(Qt::AlignCenter);
    ScrollBox2->setBackgroundRole(QPalette::Dark);
    Panel_xf = named(new print::LayoutCanvas, QStringLiteral("Panel_xf"));
    Panel_xf->setContentsMargins(2, 2, 2, 2);
    // The canvas is given the designer's layout object and the designer itself by pointer, not
    // copies.
    Panel_xf->setLayout(&designer_.layout());
    Panel_xf->setDesigner(&designer_);
    ScrollBox2->setWidget(Panel_xf);
    top->addWidget(ScrollBox2);
    top->addWidget(createPanel12());
    // Only the canvas side grows when the window widens; 900 and 190 are just the starting widths.
    top->setStretchFactor(0, 1);
    top->setSizes({900, 190});
    page->addWidget(top, 1);
    page->addWidget(createPanel10());

    undoAction = designer_.history().createUndoAction(this, QStringLiteral("撤销"));
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction = designer_.history().createRedoAction(this, QStringLiteral("重做"));
    redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    for (QAction *action : {undoAction, redoAction}) {
        // The shortcuts act only while focus is on this page or one of its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }

    connect(Panel_xf, &print::LayoutCanvas::fontRequested, this, &DesignerPage::SetFont_To_Label);
    connect(Panel_xf, &print::LayoutCanvas::iconDialogRequested, this, &DesignerPage::set_tbClick);
    connect(Panel_xf, &print::LayoutCanvas::noteDialogRequested, this, &DesignerPage::Memo2DblClick);
    // Undo and redo bring back sizes, spacings and the feed too.
    connect(&designer_, &LayoutDesigner::changed, this, &DesignerPage::showValues);
}

QWidget *DesignerPage::createPanel12()
{
    auto *panel = named(new QWidget(this), QStringLiteral("Panel12"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->addWidget(new QLabel(QStringLiteral("单据类型"), panel));
    auto *search = new QHBoxLayout;
    Edit11 = named(new QLineEdit(panel), QStringLiteral("Edit11"));
    BitBtn9 = named(new QToolButton(panel), QStringLiteral("BitBtn9"));
    BitBtn9->setText(QStringLiteral("查找"));
    search->addWidget(Edit11, 1);
    search->addWidget(BitBtn9);
    column->addLayout(search);
    TreeView3 = named(new QTreeWidget(panel), QStringLiteral("TreeView3"));
    TreeView3->setHeaderHidden(true);
    TreeView3->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(TreeView3, 1);

    connect(BitBtn9, &QToolButton::clicked, this, &DesignerPage::BitBtn9Click);
    connect(Edit11, &QLineEdit::returnPressed, this, &DesignerPage::BitBtn9Click);
    // Each tree item carries its node index in Qt::UserRole, set in fillTree. A click only emits
    // nodeChosen and leaves acting on it to the receiver.
    connect(TreeView3, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { emit nodeChosen(item->data(0, Qt::UserRole).toInt()); });
    return panel;
}

QWidget *DesignerPage::createPanel10()
{
    auto *panel = named(new QWidget(this), QStringLiteral("Panel10"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 0, 2, 2);

    auto *paper = new QGroupBox(QStringLiteral("信封参数调整(单位0.1mm)"), panel);
    auto *paperGrid = new QGridLayout(paper);
    // Length steps by 10 (1 mm) and height by 1 (0.1 mm), both within 100 to 9999 tenths.
    UpDown1 = upDown(QStringLiteral("UpDown1"), QStringLiteral("Edit3"), 100, 9999, 10, paper);
    UpDown2 = upDown(QStringLiteral("UpDown2"), QStringLiteral("Edit5"), 100, 9999, 1, paper);
    paperGrid->addWidget(new QLabel(QStringLiteral("长度"), paper), 0, 0);
    paperGrid->addWidget(UpDown1, 0, 1);
    paperGrid->addWidget(new QLabel(QStringLiteral("高度"), paper), 0, 2);
    paperGrid->addWidget(UpDown2, 0, 3);
    auto *note = new QLabel(QStringLiteral("打印内容整体偏移时 位置调整"), paper);
    note->setStyleSheet(QStringLiteral("color: red"));
    paperGrid->addWidget(note, 1, 0, 1, 4);
    // The offsets are plain text fields with no validator; their text goes to designer_.save
    // exactly as typed.
    Edit1 = named(new QLineEdit(QStringLiteral("0"), paper), QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("水平方向整体移动距离，向左移动数值变小，向右数值变大（单位为0.1毫米）"));
    Edit2 = named(new QLineEdit(QStringLiteral("0"), paper), QStringLiteral("Edit2"));
    Edit2->setToolTip(QStringLiteral("垂直方向整体移动距离，向上移动数值变小，向下数值变大（单位为0.1毫米）"));
    paperGrid->addWidget(new QLabel(QStringLiteral("左边距"), paper), 2, 0);
    paperGrid->addWidget(Edit1, 2, 1);
    paperGrid->addWidget(new QLabel(QStringLiteral("上边距"), paper), 2, 2);
    paperGrid->addWidget(Edit2, 2, 3);
    paperGrid->addWidget(new QLabel(QStringLiteral("进纸方向"), paper), 3, 0);
    RadioButton3 = named(new QRadioButton(QStringLiteral("水平"), paper), QStringLiteral("RadioButton3"));
    RadioButton4 = named(new QRadioButton(QStringLiteral("垂直"), paper), QStringLiteral("RadioButton4"));
    // Horizontal is only the initial choice; showValues later checks the button that matches the
    // layout's feed.
    RadioButton3->setChecked(true);
    paperGrid->addWidget(RadioButton3, 3, 1);
    paperGrid->addWidget(RadioButton4, 3, 2);
    row->addWidget(paper);

    auto *recipients = new QGroupBox(QStringLiteral("收信人选项"), panel);
    auto *recipientGrid = new QGridLayout(recipients);
    recipientGrid->setHorizontalSpacing(4);
    recipientGrid->setVerticalSpacing(1);
    for (int i = 0; i < LayoutDesigner::kRecipientBoxes; ++i) {
        // The boxes are named sxrcheckbox01, sxrcheckbox02 and so on, four to a grid row.
        auto *box = named(new QCheckBox(recipients), QStringLiteral("sxrcheckbox%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        box->setToolTip(kRecallHint);
        box->setMaximumWidth(kRecallWidth);
        recipientGrid->addWidget(box, i / 4, i % 4);
        sxrcheckbox[size_t(i)] = box;
        // i is captured by value, so each box recalls its own 1-based slot; a non-empty result is
        // emitted through the canvas's readout signal.
        connect(box, &QCheckBox::clicked, this, [this, i] {
            const QString text = designer_.recall(Side::Recipient, i + 1);
            if (!text.isEmpty())
                emit Panel_xf->readout(text);
        });
    }
    UpDown5 = upDown(QStringLiteral("UpDown5"), QStringLiteral("Edit8"), 10, 200, 2, recipients);
    UpDown6 = upDown(QStringLiteral("UpDown6"), QStringLiteral("Edit10"), 10, 200, 1, recipients);
    recipientGrid->addWidget(new QLabel(QStringLiteral("邮码间距"), recipients), 0, 4);
    recipientGrid->addWidget(UpDown5, 0, 5);
    recipientGrid->addWidget(new QLabel(QStringLiteral("金额间距"), recipients), 1, 4);
    recipientGrid->addWidget(UpDown6, 1, 5);
    set_tb = named(new QPushButton(QStringLiteral("设置图标"), recipients), QStringLiteral("set_tb"));
    Button6 = named(new QPushButton(QStringLiteral("设置留言"), recipients), QStringLiteral("Button6"));
    Button6->setToolTip(QStringLiteral("设置留言数量"));
    Button12 = named(new QPushButton(QStringLiteral("定义选项"), recipients), QStringLiteral("Button12"));
    Button12->setToolTip(QStringLiteral("定义收信人打印内容"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(set_tb);
    buttons->addWidget(Button6);
    recipientGrid->addLayout(buttons, 2, 4, 1, 2);
    recipientGrid->addWidget(Button12, 3, 4, 1, 2);
    row->addWidget(recipients, 1);

    auto *senders = new QGroupBox(QStringLiteral("发信人选项"), panel);
    auto *senderGrid = new QGridLayout(senders);
    senderGrid->setHorizontalSpacing(4);
    senderGrid->setVerticalSpacing(1);
    for (int i = 0; i < LayoutDesigner::kSenderBoxes; ++i) {
        auto *box = named(new QCheckBox(senders), QStringLiteral("fxrcheck%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        box->setToolTip(kRecallHint);
        box->setMaximumWidth(kRecallWidth);
        senderGrid->addWidget(box, i / 2, i % 2);
        fxrcheck[size_t(i)] = box;
        // Sender boxes call recall as well, but the returned text is not passed on, unlike on the
        // recipient side.
        connect(box, &QCheckBox::clicked, this, [this, i] { designer_.recall(Side::Sender, i + 1); });
    }
    UpDown7 = upDown(QStringLiteral("UpDown7"), QStringLiteral("Edit12"), 0, 100, 1, senders);
    senderGrid->addWidget(new QLabel(QStringLiteral("邮码间距"), senders), 0, 2);
    senderGrid->addWidget(UpDown7, 0, 3);
    Button1 = named(new QPushButton(QStringLiteral("定义选项"), senders), QStringLiteral("Button1"));
    Button1->setToolTip(QStringLiteral("定义发信人打印内容"));
    senderGrid->addWidget(Button1, 3, 2, 1, 2);
    row->addWidget(senders);

    connect(Button12, &QPushButton::clicked, this, [this] { defineFields(Side::Recipient); });
    connect(Button1, &QPushButton::clicked, this, [this] { defineFields(Side::Sender); });
    connect(Button6, &QPushButton::clicked, this, &DesignerPage::Button6Click);
    connect(set_tb, &QPushButton::clicked, this, &DesignerPage::set_tbClick);

    // Each box writes its value to the designer as Tenths whenever valueChanged fires.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int value) { designer_.setLength(Tenths(value)); });
    connect(UpDown2, &QSpinBox::valueChanged, this, [this](int value) { designer_.setHeight(Tenths(value)); });
    connect(UpDown5, &QSpinBox::valueChanged, this,
            [this](int value) { designer_.setPostalSpacing(Side::Recipient, Tenths(value)); });
    connect(UpDown6, &QSpinBox::valueChanged, this, [this](int value) { designer_.setAmountSpacing(Tenths(value)); });
    connect(UpDown7, &QSpinBox::valueChanged, this,
            [this](int value) { designer_.setPostalSpacing(Side::Sender, Tenths(value)); });
    // These use clicked rather than toggled, so the setChecked call in showValues never reaches
    // chooseFeed.
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { designer_.chooseFeed(Feed::Horizontal); });
    connect(RadioButton4, &QRadioButton::clicked, this, [this] { designer_.chooseFeed(Feed::Vertical); });
    return panel;
}

// Rebuilds the tree from the flat node list, where each node has a depth. parents is trimmed to
// the node's level, so its last entry is the parent. E.g. levels 0,1,1,0: nodes 1 and 2 go under
// node 0, and node 3 becomes a new top item. The item whose index matches the tree's selection
// becomes current.
void DesignerPage::fillTree()
{
    TreeView3->clear();
    QList<QTreeWidgetItem *> parents;
    const LayoutTree &tree = designer_.layout().tree();
    for (int node = 0; node < tree.size(); ++node) {
        const int level = tree.nodes()[node].level;
        parents.resize(level);
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(TreeView3) : new QTreeWidgetItem(parents.last());
        item->setText(0, tree.text(node));
        item->setData(0, Qt::UserRole, node);
        parents.append(item);
        if (node == tree.selected())
            TreeView3->setCurrentItem(item);
    }
    TreeView3->expandAll();
}

// Captions and enabled flags are read by slot index, so each list must hold at least as many
// entries as there are boxes.
void DesignerPage::showRecallBoxes()
{
    const QList<RecallBox> recipients = designer_.recallBoxes(Side::Recipient);
    for (size_t i = 0; i < sxrcheckbox.size(); ++i) {
        sxrcheckbox[i]->setText(recipients[qsizetype(i)].caption);
        sxrcheckbox[i]->setEnabled(recipients[qsizetype(i)].enabled);
    }
    const QList<RecallBox> senders = designer_.recallBoxes(Side::Sender);
    for (size_t i = 0; i < fxrcheck.size(); ++i) {
        fxrcheck[i]->setText(senders[qsizetype(i)].caption);
        fxrcheck[i]->setEnabled(senders[qsizetype(i)].enabled);
    }
}

void DesignerPage::showValues()
{
    const WaybillLayout &layout = designer_.layout();
    const LayoutRecord &record = layout.record();
    showValue(UpDown1, record.length().value());
    showValue(UpDown2, record.height().value());
    showValue(UpDown5, record.postalSpacing(Side::Recipient).value());
    showValue(UpDown6, record.amountSpacing().value());
    showValue(UpDown7, record.postalSpacing(Side::Sender).value());
    // Both buttons are blocked, so neither the checked button nor the one it unchecks sends a
    // signal.
    const QSignalBlocker horizontal(RadioButton3), vertical(RadioButton4);
    (layout.feed() == Feed::Vertical ? RadioButton4 : RadioButton3)->setChecked(true);
}

void DesignerPage::showLayout()
{
    const LayoutRecord &record = designer_.layout().record();
    // The canvas is refreshed first, then the boxes. The offsets are written only here, so a
    // showValues after undo leaves typed offsets alone.
    Panel_xf->layoutChanged();
    showValues();
    Edit1->setText(QString::number(record.offsetX().value()));
    Edit2->setText(QString::number(record.offsetY().value()));
    showRecallBoxes();
    fillTree();
}

bool DesignerPage::isModified() const
{
    // A layout with no name never counts as modified.
    if (designer_.layout().name().isEmpty())
        return false;
    const LayoutRecord &record = designer_.layout().record();
    // Offsets compare by text after trimming: with 5 stored, " 5 " counts as unchanged but "05"
    // counts as a change.
    return designer_.isModified() || Edit1->text().trimmed() != QString::number(record.offsetX().value())
        || Edit2->text().trimmed() != QString::number(record.offsetY().value());
}

bool DesignerPage::confirmLeave()
{
    // A note still being edited is committed first, so its text is counted by isModified.
    Panel_xf->finishNoteEdit();
    if (!isModified())
        return true;
    // Declining the prompt still returns true: the caller goes on and the edits are not saved.
    if (!core::prompts().confirm(QStringLiteral("单据设置已经修改，是否保存再继续?")))
        return true;
    return save();
}

bool DesignerPage::save()
{
    Panel_xf->finishNoteEdit();
    // The offsets are passed as raw text; on false, the tree is not refilled and the caller sees
    // the failure.
    if (!designer_.save(Edit1->text(), Edit2->text()))
        return false;
    fillTree();
    return true;
}

void DesignerPage::BitBtn9Click()
{
    // find gives a negative index when nothing matches, and then nothing is emitted.
    const int node = designer_.layout().tree().find(Edit11->text());
    if (node >= 0)
        emit nodeChosen(node);
}

void DesignerPage::SetFont_To_Label(const ItemRef &item)
{
    // Items with no font leave fontOf empty, and then no dialog is shown.
    const std::optional<FontEntry> current = designer_.fontOf(item);
    if (!current)
        return;
    if (const std::optional<FontEntry> chosen = chooseFont(*current))
        designer_.setFont(item, *chosen);
}

void DesignerPage::defineFields(Side side)
{
    if (designer_.layout().name().isEmpty())
        return;
    Panel_xf->finishNoteEdit();
    // Positions dragged so far survive the rebuild.
    designer_.keepPositions();
    // The selection is built from the record and from the column names the columns callback gives
    // for this side. The record is changed only if the dialog is accepted.
    FieldSelection selection(side, designer_.layout().record(), columns(side));
    // Each side has its own dialog class working over the same selection.
    const bool saved = side == Side::Recipient ? Tselectfield_dj(selection, this).exec() == QDialog::Accepted
                                               : TfxrprintField(selection, this).exec() == QDialog::Accepted;
    if (!saved)
        return;
    selection.store(designer_.layout().record());
    // After the selection is stored, the side is rebuilt and refill runs; the spin boxes and
    // recall captions are then redrawn from the updated record.
    designer_.rebuildSide(side);
    refill();
    showValues();
    showRecallBoxes();
}

void DesignerPage::Button6Click()
{
    if (designer_.layout().name().isEmpty())
        return;
    Panel_xf->finishNoteEdit();
    Tliuyanw(designer_.layout(), this).exec();
    // The count was stored at every click, "保存" or not; the texts typed so far stay.
    designer_.rebuildNotes();
    refill();
}

void DesignerPage::N20Click()
{
    if (designer_.layout().name().isEmpty())
        return;
    // The wrapping dialog receives refill to call itself; dialogApplied follows whatever exec
    // returns.
    Tzhehangw(designer_.layout(), refill, this).exec();
    designer_.dialogApplied();
}

void DesignerPage::set_tbClick()
{
    // Runs even when the layout has no name; the exec result is ignored and dialogApplied always
    // follows.
    Ttbw(designer_.layout(), this).exec();
    designer_.dialogApplied();
}

void DesignerPage::Memo2DblClick(int note)
{
    Tsetliuyan dialog(designer_.layout(), note, this);
    // The note dialog uses the page's chooseFont, so a chooser assigned to the page applies here
    // too.
    dialog.chooseFont = chooseFont;
    dialog.exec();
    designer_.dialogApplied();
}

} // namespace waybill
