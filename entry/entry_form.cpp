/*
 * Lays out the dialog that the customer and sender forms share, and leaves the form-specific steps
 * to virtual methods. While a form exists it sets the data module's suppressEntryForms and keeps a
 * NumberGuard on its dataset; both are undone when the form is destroyed. Each show runs
 * FormActivate, Enter walks down the boxes through boxEnter, and dataset steps run inside guarded.
 */
#include "entry_form.h"

#include "core/prompt_service.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace entry {

namespace {
constexpr int FormWidth = 720;
constexpr int FormHeight = 640;
constexpr int ScrollWidth = 670;
constexpr int FontPointSize = 10;
} // namespace

EntryForm::EntryForm(EntryContext &context, data::ClientDataSet &dataSet, const QString &caption, QWidget *parent)
    : QDialog(parent), context_(context), dataSet_(dataSet)
{
    setWindowTitle(caption);
    setFont(QFont(QStringLiteral("宋体"), FontPointSize));
    resize(FormWidth, FormHeight);
    // No append while the form is open opens a second form.
    suppressedBefore_ = context_.dm.suppressEntryForms;
    context_.dm.suppressEntryForms = true;

    auto *layout = new QVBoxLayout(this);
    topRow = new QHBoxLayout;
    topRow->addWidget(new QLabel(QStringLiteral("查找"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMinimumWidth(110);
    Edit3 = new QLineEdit(this);
    DBNavigator1 = new data::DBNavigator(this);
    DBNavigator1->setDataSet(&dataSet_);
    topRow->addWidget(ComboBox1);
    topRow->addWidget(Edit3, 1);
    topRow->addWidget(DBNavigator1);
    layout->addLayout(topRow);

    Panel2 = new QWidget(this);
    Panel2->setAutoFillBackground(true);
    QPalette yellow = Panel2->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 160));
    Panel2->setPalette(yellow);
    auto *lookup = new QHBoxLayout(Panel2);
    lookup->addWidget(new QLabel(QStringLiteral("查询项目"), Panel2));
    ComboBox2 = new QComboBox(Panel2);
    ComboBox2->setMinimumWidth(110);
    Edit4 = new QLineEdit(Panel2);
    Edit4->setEnabled(false);
    CheckBox2 = new QCheckBox(QStringLiteral("使用查询输入"), Panel2);
    lookup->addWidget(ComboBox2);
    lookup->addWidget(Edit4, 1);
    lookup->addWidget(CheckBox2);
    layout->addWidget(Panel2);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents widget has no layout; EntryBoxes places its children by absolute position and
    // resizes it.
    auto *contents = new QWidget;
    contents->resize(ScrollWidth, 100);
    ScrollBox1->setWidget(contents);
    layout->addWidget(ScrollBox1, 1);
    boxes = new EntryBoxes(contents, ScrollWidth, this);

    fixedArea = new QVBoxLayout;
    layout->addLayout(fixedArea);
    buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    SaveButton = new QPushButton(QStringLiteral("保存"), this);
    SelectButton = new QPushButton(QStringLiteral("选择项目编辑"), this);
    ReturnButton = new QPushButton(QStringLiteral("返回"), this);
    for (QPushButton *b : {SaveButton, SelectButton, ReturnButton})
        buttonRow->addWidget(b);
    layout->addLayout(buttonRow);

    connect(boxes, &EntryBoxes::enterPressed, this, &EntryForm::boxEnter);
    connect(Edit3, &QLineEdit::returnPressed, this, [this] { Edit3Enter(); });
    connect(Edit4, &QLineEdit::returnPressed, this, [this] { Edit4Enter(); });
    connect(CheckBox2, &QCheckBox::clicked, this, &EntryForm::CheckBox2Click);
    connect(SaveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(ReturnButton, &QPushButton::clicked, this, &QDialog::accept);
    // The first box gets the focus only when the click leaves the dataset in Insert, ready for the
    // new record.
    connect(DBNavigator1, &data::DBNavigator::clicked, this, [this] {
        if (dataSet_.state() == data::ClientDataSet::State::Insert)
            boxes->focusBox(0);
    });
    // From here on, every post of the dataset, including one from the navigator, is refused while
    // a number box holds text; the guard goes away with the form.
    numberGuard_ = std::make_unique<NumberGuard>(dataSet_, [this] { return numbersFit(); });
    core::centreOnScreen(this);
}

EntryForm::~EntryForm() { context_.dm.suppressEntryForms = suppressedBefore_; }

void EntryForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Enter belongs to the boxes and the search rows, never to a button.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    FormActivate();
}

// data::Abort ends the step without a message, a wire::ServerError shows its text, and any other
// exception still escapes.
void EntryForm::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const data::Abort &) {
    } catch (const wire::ServerError &e) {
        context_.dm.ShowMessage_jd(e.message());
    }
}

// The message is shown once, and the focus moves to the first mismatching box with its text
// selected.
bool EntryForm::numbersFit()
{
    const int mismatch = boxes->firstNumberMismatch();
    if (mismatch < 0)
        return true;
    context_.dm.ShowMessage_jd(QStringLiteral("请输入数字！"));
    boxes->focusBox(mismatch);
    return false;
}

// Numbers are checked first, so enterAction never sees bad text; then the focus moves down one
// box. From the last box, with 使用查询输入 ticked, the record is saved and Edit4 is cleared for the
// next lookup; otherwise a record is appended and the first box is focused. With 3 boxes, Enter in
// box 1 focuses box 2, and Enter in box 2 saves or appends.
void EntryForm::boxEnter(int index)
{
    if (!numbersFit())
        return;
    enterAction(index);
    if (index + 1 < boxes->count()) {
        boxes->focusBox(index + 1);
        return;
    }
    if (CheckBox2->isChecked()) {
        save();
        Edit4->clear();
        if (Edit4->isEnabled())
            Edit4->setFocus();
        return;
    }
    guarded([this] {
        if (dataSet_.isActive())
            dataSet_.append();
    });
    boxes->focusBox(0);
}

// Edit4 is enabled only when the box is ticked and lookupInput_ allows it, so on the sender form,
// which turns lookupInput_ off, it stays disabled.
void EntryForm::CheckBox2Click(bool checked)
{
    Edit4->setEnabled(checked && lookupInput_);
    if (Edit4->isEnabled())
        Edit4->setFocus();
    data::ClientDataSet &zh = context_.dm.zh;
    // The choice is stored only when zh is open, has a record and has the 查询输入 field.
    if (zh.isActive() && !zh.isEmpty() && zh.hasField(QStringLiteral("查询输入"))) {
        // Kept for the rest of the run, never sent.
        guarded([&] {
            zh.setValue(QStringLiteral("查询输入"), checked);
            zh.post();
        });
    }
}

// setChecked does not emit clicked, so a ticked state runs CheckBox2Click by hand, which also
// writes it to zh and focuses Edit4. A cleared state only disables Edit4 and writes nothing.
void EntryForm::showLookupInput()
{
    const bool on = context_.dm.right(QStringLiteral("查询输入"));
    CheckBox2->setChecked(on);
    if (on)
        CheckBox2Click(true);
    else
        Edit4->setEnabled(false);
}

} // namespace entry
