/*
 * Lets the user pick the fields to export and a rows-per-file limit. The constructor fills the
 * left list with the given fields and wires the buttons and double-clicks. The add functions copy
 * names from the left list to the right one, and the remove functions delete from the right one.
 * The caller reads the right list and the limit after exec returns.
 */
#include "outfieldw.h"

#include "core/prompt_service.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace transfer {

Toutfieldw::Toutfieldw(const QStringList &fields, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择导出字段"));
    allFields = new QListWidget(this);
    allFields->addItems(fields);
    outFields = new QListWidget(this);
    addButton = new QPushButton(QStringLiteral("添加"), this);
    allButton = new QPushButton(QStringLiteral("全选"), this);
    removeButton = new QPushButton(QStringLiteral("删除"), this);
    removeAllButton = new QPushButton(QStringLiteral("全删除"), this);
    returnButton = new QPushButton(QStringLiteral("返回"), this);
    limitBox = new QCheckBox(QStringLiteral("限制单个文件记录数"), this);
    limitNumber = new QSpinBox(this);
    // Counted in units of 10 000 rows, so 9999 allows 99 990 000 rows per file.
    limitNumber->setRange(0, 9999);
    // Enabled only while the check box is ticked, through the toggled connection below.
    limitNumber->setEnabled(false);

    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {addButton, allButton, removeButton, removeAllButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(limitBox);
    limitRow->addWidget(limitNumber);
    limitRow->addWidget(new QLabel(QStringLiteral("数量单位：万"), this));
    limitRow->addStretch();
    limitRow->addWidget(returnButton);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("数据库所有字段"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("导出字段"), this), 0, 2);
    grid->addWidget(allFields, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(outFields, 1, 2);
    grid->addLayout(limitRow, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("0代表不限制单个文件记录数量"), this), 3, 0, 1, 3);
    setFixedSize(460, 420);
    core::centreOnScreen(this);

    connect(addButton, &QPushButton::clicked, this, &Toutfieldw::addSelected);
    connect(allFields, &QListWidget::itemDoubleClicked, this, &Toutfieldw::addSelected);
    connect(allButton, &QPushButton::clicked, this, &Toutfieldw::selectAll);
    connect(removeButton, &QPushButton::clicked, this, &Toutfieldw::removeSelected);
    // A double-click on the right list deletes that item at once, with no notice.
    connect(outFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) { delete item; });
    connect(removeAllButton, &QPushButton::clicked, this, &Toutfieldw::removeAll);
    connect(limitBox, &QCheckBox::toggled, limitNumber, &QWidget::setEnabled);
    // There is no cancel button; "返回" closes the dialog as accepted.
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList Toutfieldw::out_fieldName() const
{
    QStringList names;
    // Names come out in the right list's order, which is the order they were added.
    for (int i = 0; i < outFields->count(); ++i)
        names << outFields->item(i)->text();
    return names;
}

// An unticked box gives 0 whatever the spin box holds.
int Toutfieldw::limit() const { return limitBox->isChecked() ? limitNumber->value() : 0; }

void Toutfieldw::addSelected()
{
    QListWidgetItem *item = allFields->currentItem();
    // The current item must also be selected, so with no selection the notice is shown instead of
    // adding a stale item.
    if (!item || !item->isSelected()) {
        core::prompts().notice(QStringLiteral("请在左边列表中选择一个字段！"));
        return;
    }
    // A name already in the right list is not added a second time.
    if (outFields->findItems(item->text(), Qt::MatchExactly).isEmpty())
        outFields->addItem(item->text());
}

void Toutfieldw::selectAll()
{
    // Replaces the right list rather than extending it, so any earlier order is lost and every
    // field appears in the left list's order.
    outFields->clear();
    for (int i = 0; i < allFields->count(); ++i)
        outFields->addItem(allFields->item(i)->text());
}

void Toutfieldw::removeSelected()
{
    QListWidgetItem *item = outFields->currentItem();
    if (!item || !item->isSelected()) {
        core::prompts().notice(QStringLiteral("请在右边的列表中选择一个字段！"));
        return;
    }
    delete item;
}

void Toutfieldw::removeAll() { outFields->clear(); }

} // namespace transfer
