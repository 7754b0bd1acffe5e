/*
 * Dialog that edits the ordered field list the tree search uses as its levels. The left list is
 * loaded from the tree's list file; the right list shows every field passed in. Edits stay in the
 * left list until 保存 writes it back. 重生列表 rebuilds the tree from the list as shown and emits
 * treeBuilt with the result.
 */
#include "khlbw.h"

#include "core/list_file.h"
#include "core/prompt_service.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace search {

namespace {
// Shown when removing or moving finds no usable row, including moving row 0 up.
const QString chooseLevel = QStringLiteral("请在左边的列表中选择一个字段！");
}

Tkhlbw::Tkhlbw(TreeSearch &tree, const QStringList &fields, bool directoryView, QWidget *parent)
    : QDialog(parent), tree_(tree), fields_(fields)
{
    setWindowTitle(QStringLiteral("客户列表窗口设置"));
    ListBox1 = new QListWidget(this);
    ListBox2 = new QListWidget(this);
    ListBox1->addItems(core::readListFile(tree.listFile()));
    ListBox2->addItems(fields);
    auto button = [this](const QString &caption) { return new QPushButton(caption, this); };
    AddButton = button(QStringLiteral("←"));
    RemoveButton = button(QStringLiteral("→"));
    UpButton = button(QStringLiteral("↑"));
    DownButton = button(QStringLiteral("↓"));
    ClearButton = button(QStringLiteral("清空"));
    SaveButton = button(QStringLiteral("保存"));
    RebuildButton = button(QStringLiteral("重生列表"));
    ReturnButton = button(QStringLiteral("返回"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("列表窗口检索顺序"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("名录数据库所有字段"), this), 0, 2);
    layout->addWidget(ListBox1, 1, 0);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {AddButton, RemoveButton, UpButton, DownButton, ClearButton, SaveButton, RebuildButton, ReturnButton})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons, 1, 1);
    layout->addWidget(ListBox2, 1, 2);
    resize(420, 360);
    core::centreOnScreen(this);

    connect(AddButton, &QPushButton::clicked, this, &Tkhlbw::addField);
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, &Tkhlbw::addField);
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        if (ListBox1->currentRow() < 0)
            core::prompts().message(chooseLevel);
        else
            delete ListBox1->takeItem(ListBox1->currentRow());
    });
    connect(UpButton, &QPushButton::clicked, this, [this] { moveLevel(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { moveLevel(1); });
    connect(ClearButton, &QPushButton::clicked, ListBox1, &QListWidget::clear);
    connect(SaveButton, &QPushButton::clicked, this, [this] { core::writeListFile(tree_.listFile(), levels()); });
    // Nothing happens unless the level list is empty or the dialog was opened in directory view.
    // Only a tree that rebuild actually returns is emitted.
    connect(RebuildButton, &QPushButton::clicked, this, [this, directoryView] {
        if (levels().isEmpty() || directoryView) {
            if (const auto built = tree_.rebuild(levels(), fields_))
                Q_EMIT treeBuilt(*built);
        }
    });
    // Returns without writing the list file; only 保存 writes it.
    connect(ReturnButton, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList Tkhlbw::levels() const
{
    QStringList list;
    for (int i = 0; i < ListBox1->count(); ++i)
        list << ListBox1->item(i)->text();
    return list;
}

// Does nothing without a selection or when the field is already a level, so each field appears at
// most once.
void Tkhlbw::addField()
{
    const QListWidgetItem *field = ListBox2->currentItem();
    if (field && !levels().contains(field->text()))
        ListBox1->addItem(field->text());
}

// Moving down from the last row returns silently.
void Tkhlbw::moveLevel(int step)
{
    const int row = ListBox1->currentRow();
    if (row < 0 || (step < 0 && row == 0)) {
        core::prompts().message(chooseLevel);
        return;
    }
    if (row + step >= ListBox1->count())
        return;
    // takeItem shrinks the list first, so inserting at row + step puts the item one place over in
    // either direction. Row 1 of 3 moved down lands at 2, the end.
    ListBox1->insertItem(row + step, ListBox1->takeItem(row));
    ListBox1->setCurrentRow(row + step);
}

} // namespace search
