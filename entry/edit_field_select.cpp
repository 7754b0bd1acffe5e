/*
 * A dialog in which the user picks the fields an entry form shows, their order, and which of them
 * get a list of values. FieldSelection holds three lists: left holds the table's fields, right
 * holds the chosen fields in display order, and lower holds the chosen fields that get a value
 * list. Each button or double-click changes the selection, which returns a message when nothing
 * suitable is selected. showLists then rebuilds all three list widgets from the selection. Nothing
 * reaches the list files until Save.
 */
#include "edit_field_select.h"

#include "core/list_file.h"
#include "core/prompt_service.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace entry {

namespace {
const QString LeftMissing = QStringLiteral("请在左边列表中选择一个字段！");
const QString RightMissing = QStringLiteral("请在右边的列表中选择一个字段！");
} // namespace

QString FieldSelection::add(int leftIndex)
{
    // An out-of-range index, including the -1 of no selection, returns a prompt. A field already
    // in right is not added a second time.
    if (leftIndex < 0 || leftIndex >= left.size())
        return LeftMissing;
    if (!right.contains(left[leftIndex]))
        right << left[leftIndex];
    return {};
}

QString FieldSelection::moveUp(int &rightIndex)
{
    // The first row cannot move up and returns the same message as no selection. Row 2 swaps with
    // row 1, and the index becomes 1 so that the highlight follows the field.
    if (rightIndex <= 0 || rightIndex >= right.size())
        return RightMissing;
    right.swapItemsAt(rightIndex, rightIndex - 1);
    --rightIndex;
    return {};
}

QString FieldSelection::moveDown(int &rightIndex)
{
    if (rightIndex < 0 || rightIndex >= right.size())
        return RightMissing;
    // The last row stays where it is, and no message is returned.
    if (rightIndex + 1 < right.size()) {
        right.swapItemsAt(rightIndex, rightIndex + 1);
        ++rightIndex;
    }
    return {};
}

QString FieldSelection::remove(int rightIndex)
{
    if (rightIndex < 0 || rightIndex >= right.size())
        return RightMissing;
    right.removeAt(rightIndex);
    return {};
}

void FieldSelection::addLower(int rightIndex)
{
    // lower only takes fields from right and never holds one twice. Removing a field from right
    // leaves lower as it is.
    if (rightIndex >= 0 && rightIndex < right.size() && !lower.contains(right[rightIndex]))
        lower << right[rightIndex];
}

void FieldSelection::removeLower(int lowerIndex)
{
    if (lowerIndex >= 0 && lowerIndex < lower.size())
        lower.removeAt(lowerIndex);
}

TEditFieldSelect::TEditFieldSelect(Mode mode, const QStringList &fields, FieldListFiles files, QWidget *parent)
    : QDialog(parent), mode_(mode), files_(std::move(files))
{
    setObjectName(QStringLiteral("EditFieldSelect"));
    setWindowTitle(QStringLiteral("定义显示的编辑字段数量和顺序"));
    resize(560, 480);

    // Only SenderMode lists the system fields. The other mode leaves them out of left. The files
    // may still name fields that are not in left.
    for (const QString &f : fields)
        if (mode_ == SenderMode || !systemFields().contains(f))
            selection_.left << f;
    // A missing file leaves its list empty, and no template is copied here.
    if (QFile::exists(files_.list))
        selection_.right = core::readListFile(files_.list);
    if (QFile::exists(files_.select))
        selection_.lower = core::readListFile(files_.select);

    auto *grid = new QGridLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox2 = new QListWidget(this);
    ListBox3 = new QListWidget(this);
    grid->addWidget(new QLabel(QStringLiteral("当前数据文件字段"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("编辑字段列表"), this), 0, 2);
    grid->addWidget(ListBox1, 1, 0, 3, 1);
    grid->addWidget(ListBox2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("需要选择内容的字段"), this), 2, 2);
    grid->addWidget(ListBox3, 3, 2);

    auto *buttons = new QVBoxLayout;
    auto button = [this, buttons](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        buttons->addWidget(b);
        return b;
    };
    addButton = button(QStringLiteral("添加"));
    allButton = button(QStringLiteral("全选"));
    upButton = button(QStringLiteral("上移"));
    downButton = button(QStringLiteral("下移"));
    deleteButton = button(QStringLiteral("删除"));
    deleteAllButton = button(QStringLiteral("全删除"));
    buttons->addStretch(1);
    saveButton = button(QStringLiteral("保存"));
    returnButton = button(QStringLiteral("返回"));
    grid->addLayout(buttons, 1, 1, 3, 1);
    StatusText = new QLabel(QStringLiteral("在这里您可以调整编辑窗口显示的字段内容和顺序"), this);
    grid->addWidget(StatusText, 4, 0, 1, 3);

    auto addSelected = [this] {
        report(selection_.add(ListBox1->currentRow()));
        showLists(ListBox2->currentRow());
    };
    connect(addButton, &QPushButton::clicked, this, addSelected);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, addSelected);
    connect(allButton, &QPushButton::clicked, this, [this] {
        selection_.selectAll();
        showLists();
    });
    connect(upButton, &QPushButton::clicked, this, [this] {
        // The row is passed by reference so that the list can highlight the moved field at its new
        // place.
        int row = ListBox2->currentRow();
        report(selection_.moveUp(row));
        showLists(row);
    });
    connect(downButton, &QPushButton::clicked, this, [this] {
        int row = ListBox2->currentRow();
        report(selection_.moveDown(row));
        showLists(row);
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        report(selection_.remove(ListBox2->currentRow()));
        showLists();
    });
    connect(deleteAllButton, &QPushButton::clicked, this, [this] {
        selection_.removeAll();
        showLists();
    });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Double-clicking a chosen field adds it to the fields that get a value list.
        selection_.addLower(ListBox2->row(item));
        showLists(ListBox2->row(item));
    });
    connect(ListBox3, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Double-clicking in the lower list removes that field from it.
        selection_.removeLower(ListBox3->row(item));
        showLists(ListBox2->currentRow());
    });
    connect(saveButton, &QPushButton::clicked, this, &TEditFieldSelect::save);
    connect(returnButton, &QPushButton::clicked, this, &QDialog::reject);
    showLists();
    core::centreOnScreen(this);
}

void TEditFieldSelect::showLists(int rightRow)
{
    // The left row is kept because clear resets the current row.
    const int leftRow = ListBox1->currentRow();
    ListBox1->clear();
    ListBox1->addItems(selection_.left);
    ListBox1->setCurrentRow(leftRow);
    ListBox2->clear();
    ListBox2->addItems(selection_.right);
    ListBox2->setCurrentRow(rightRow);
    ListBox3->clear();
    ListBox3->addItems(selection_.lower);
}

void TEditFieldSelect::report(const QString &message)
{
    if (!message.isEmpty())
        core::prompts().notice(message);
}

void TEditFieldSelect::save()
{
    // When the first write fails, the second is not attempted and one notice is shown. The dialog
    // stays open after saving.
    if (!core::writeListFile(files_.list, selection_.right) || !core::writeListFile(files_.select, selection_.lower))
        core::prompts().notice(QStringLiteral("无法保存字段列表！"));
}

} // namespace entry
