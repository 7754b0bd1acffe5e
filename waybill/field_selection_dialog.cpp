/*
 * Builds the selection window around a FieldSelection. The left list shows the available columns,
 * the right list the chosen ones in slot order, and the bottom row the postal-code column. Every
 * button calls one FieldSelection operation and hands its result to run(), which either prompts
 * with the returned message or rebuilds both lists through showLists() with the row to select
 * afterwards. The alignment box exists only for recipients. Save and back only close the window
 * with accept or reject; storing into the record is left to the caller.
 */
#include "waybill/field_selection_dialog.h"

#include "core/prompt_service.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace waybill {
namespace {

const QStringList kAlignments{QStringLiteral("左齐"), QStringLiteral("居中"), QStringLiteral("右齐")};

QPushButton *button(const QString &text, QWidget *parent, const QString &hint = {})
{
    auto *b = new QPushButton(text, parent);
    b->setToolTip(hint);
    // With auto-default off, a button that gets focus does not become the one Enter presses in the
    // dialog.
    b->setAutoDefault(false);
    return b;
}

} // namespace

FieldSelectionDialog::FieldSelectionDialog(FieldSelection &selection, const QString &caption,
                                           const QString &availableCaption, QWidget *parent)
    : QDialog(parent), selection_(selection)
{
    setWindowTitle(caption);
    auto *grid = new QGridLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->addItems(selection_.available());
    ListBox2 = new QListWidget(this);
    ListBox3 = new QListWidget(this);
    // Holds at most the single postal column, so it is kept short.
    ListBox3->setMaximumHeight(40);
    grid->addWidget(new QLabel(availableCaption, this), 0, 0);
    grid->addWidget(ListBox1, 1, 0, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("打印字段列表"), this), 0, 2);
    grid->addWidget(ListBox2, 1, 2, 3, 1);

    auto *middle = new QVBoxLayout;
    addButton = button(QStringLiteral("添加"), this);
    allButton = button(QStringLiteral("全选"), this);
    upButton = button(QStringLiteral("上移"), this);
    downButton = button(QStringLiteral("下移"), this);
    removeButton = button(QStringLiteral("删除"), this);
    clearButton = button(QStringLiteral("全删除"), this);
    for (QPushButton *b : {addButton, allButton, upButton, downButton, removeButton, clearButton})
        middle->addWidget(b);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1);

    auto *postal = new QHBoxLayout;
    postalButton = button(QStringLiteral("↓"), this, QStringLiteral("打印内容下移"));
    noPostalButton = button(QStringLiteral("↑"), this, QStringLiteral("打印内容上移"));
    postal->addWidget(postalButton);
    postal->addWidget(noPostalButton);
    postal->addWidget(new QLabel(QStringLiteral("邮政编码"), this));
    postal->addWidget(ListBox3, 1);
    grid->addLayout(postal, 4, 0, 1, 3);

    auto *bottom = new QHBoxLayout;
    UpDown1 = new QSpinBox(this);
    UpDown1->setRange(0, 1000);
    // Spacing is in tenths of a millimetre and moves two at a time, from 0 to 1000.
    UpDown1->setSingleStep(2);
    UpDown1->setValue(selection_.spacing());
    bottom->addWidget(new QLabel(QStringLiteral("邮编间距"), this));
    bottom->addWidget(UpDown1);
    bottom->addWidget(new QLabel(QStringLiteral("0.1mm"), this));
    if (selection_.side() == Side::Recipient) {
        ComboBox1 = new QComboBox(this);
        ComboBox1->addItems(kAlignments);
        bottom->addWidget(new QLabel(QStringLiteral("对齐方式"), this));
        bottom->addWidget(ComboBox1);
        // Alignment belongs to the list position, not to the column.
        connect(ListBox2, &QListWidget::currentRowChanged, this, [this](int row) {
            // Without the blocker, setting the box for the newly selected row would fire
            // currentIndexChanged and write that value back onto the row.
            const QSignalBlocker quiet(ComboBox1);
            // With no row selected the box shows its first entry, and nothing is stored.
            ComboBox1->setCurrentIndex(row < 0 ? 0 : int(selection_.alignment(row)));
        });
        connect(ComboBox1, &QComboBox::currentIndexChanged, this,
                [this](int index) { selection_.setAlignment(ListBox2->currentRow(), Alignment(index)); });
    }
    bottom->addStretch(1);
    saveButton = button(QStringLiteral("保存"), this);
    backButton = button(QStringLiteral("返回"), this);
    bottom->addWidget(saveButton);
    bottom->addWidget(backButton);
    grid->addLayout(bottom, 5, 0, 1, 3);

    connect(addButton, &QPushButton::clicked, this, [this] {
        // Taking the size before adding selects the appended entry: with 4 chosen, the new one is
        // row 4.
        const int last = int(selection_.chosen().size());
        run(selection_.add(ListBox1->currentRow()), last);
    });
    // A double-click on an available column works like "添加".
    connect(ListBox1, &QListWidget::itemDoubleClicked, addButton, &QPushButton::click);
    connect(allButton, &QPushButton::clicked, this, [this] {
        selection_.addAll();
        showLists(-1);
    });
    connect(upButton, &QPushButton::clicked, this, [this] {
        const int row = ListBox2->currentRow();
        // The moved entry stays selected at its new row.
        run(selection_.moveUp(row), row - 1);
    });
    connect(downButton, &QPushButton::clicked, this, [this] {
        const int row = ListBox2->currentRow();
        // Keeps the selection on the moved entry, clamped to the last row: with 3 entries, moving
        // row 2 leaves row 2 selected.
        const int below = qMin(row + 1, int(selection_.chosen().size()) - 1);
        run(selection_.moveDown(row), below);
    });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        const int row = ListBox2->currentRow();
        // Worked out before the removal: with 3 entries, removing row 2 selects row 1; removing
        // the only entry gives -1, so nothing is selected.
        const int next = qMin(row, int(selection_.chosen().size()) - 2);
        run(selection_.remove(row), next);
    });
    connect(clearButton, &QPushButton::clicked, this, [this] {
        selection_.removeAll();
        showLists(-1);
    });
    connect(postalButton, &QPushButton::clicked, this,
            [this] { run(selection_.choosePostal(ListBox1->currentRow()), ListBox2->currentRow()); });
    connect(noPostalButton, &QPushButton::clicked, this, [this] {
        selection_.clearPostal();
        showLists(ListBox2->currentRow());
    });
    // The spacing goes into the selection at once; only the caller's store() puts it in the
    // record.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int value) { selection_.setSpacing(value); });
    connect(saveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);
    // First fill, with no chosen row selected.
    showLists(-1);
    resize(560, 460);
    core::centreOnScreen(this);
}

void FieldSelectionDialog::showLists(int chosenRow)
{
    // Clearing drops the selection, so the row is set again after the refill; -1 leaves none.
    ListBox2->clear();
    ListBox2->addItems(selection_.chosen());
    ListBox2->setCurrentRow(chosenRow);
    ListBox3->clear();
    if (!selection_.postal().isEmpty())
        ListBox3->addItem(selection_.postal());
}

void FieldSelectionDialog::run(const std::optional<QString> &message, int chosenRow)
{
    // On a message nothing changed, so the lists are left untouched.
    if (message) {
        core::prompts().notice(*message);
        return;
    }
    showLists(chosenRow);
}

Tselectfield_dj::Tselectfield_dj(FieldSelection &selection, QWidget *parent)
    : FieldSelectionDialog(selection, QStringLiteral("单据打印字段选择"), QStringLiteral("客户资料字段列表"), parent)
{
}

TfxrprintField::TfxrprintField(FieldSelection &selection, QWidget *parent)
    : FieldSelectionDialog(selection, QStringLiteral("发信人字段选择"), QStringLiteral("发信人字段列表"), parent)
{
}

} // namespace waybill
