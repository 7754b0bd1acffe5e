/*
 * Shows the "创建/删除表文件" dialog as a view over TableStructure. Widget signals either write into the
 * structure's fields or call its steps, and the show functions copy the structure's state back
 * into the widgets. The tables are read from the server once, on the first show. After each table
 * step that changed something, and after every column step, the table list, its selection and the
 * column list are redrawn from the structure.
 */
#include "tcreatenew.h"

#include "core/prompt_service.h"
#include "tntablename.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace maintenance {

TcreateNew::TcreateNew(data::TDataModule1 &dm, QWidget *parent)
    : QDialog(parent), structure(dm), askName([this] { return TntableName::ask(this); })
{
    setWindowTitle(QStringLiteral("创建/删除表文件"));
    lbTables = new QListWidget(this);
    ListBox2 = new QListWidget(this);
    // The two edits start from the structure's initial texts, "0" and "60", so the widgets and the
    // structure agree before any edit.
    Edit1 = new QLineEdit(structure.nameText, this);
    Edit2 = new QLineEdit(structure.lengthText, this);
    ComboBox1 = new QComboBox(this);
    // The items follow ColumnKind's order, so a box index converts straight to ColumnKind at the
    // activated handler and back in showGroup.
    ComboBox1->addItems(columnKindNames());
    BitBtn1 = new QPushButton(QStringLiteral("增加"), this);
    BitBtn2 = new QPushButton(QStringLiteral("删除"), this);
    BitBtn3 = new QPushButton(QStringLiteral("修改"), this);
    BitBtn5 = new QPushButton(QStringLiteral("增加"), this);
    BitBtn7 = new QPushButton(QStringLiteral("删除"), this);
    BitBtn10 = new QPushButton(QStringLiteral("返回"), this);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn5, BitBtn7, BitBtn10})
        b->setAutoDefault(false);

    auto *tables = new QGroupBox(QStringLiteral("数据表文件列表"), this);
    auto *tableLayout = new QVBoxLayout(tables);
    tableLayout->addWidget(lbTables);
    auto *tableButtons = new QHBoxLayout;
    tableButtons->addWidget(BitBtn5);
    tableButtons->addWidget(BitBtn7);
    tableLayout->addLayout(tableButtons);

    auto *columns = new QGroupBox(QStringLiteral("字段列表"), this);
    (new QVBoxLayout(columns))->addWidget(ListBox2);

    auto *group = new QGroupBox(QStringLiteral("字段属性"), this);
    auto *groupLayout = new QGridLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("名称"), group), 0, 0);
    groupLayout->addWidget(Edit1, 0, 1);
    groupLayout->addWidget(new QLabel(QStringLiteral("字数"), group), 1, 0);
    groupLayout->addWidget(Edit2, 1, 1);
    groupLayout->addWidget(new QLabel(QStringLiteral("类型"), group), 2, 0);
    groupLayout->addWidget(ComboBox1, 2, 1);
    auto *columnButtons = new QHBoxLayout;
    columnButtons->addWidget(BitBtn1);
    columnButtons->addWidget(BitBtn2);
    columnButtons->addWidget(BitBtn3);
    groupLayout->addLayout(columnButtons, 3, 0, 1, 2);

    auto *side = new QVBoxLayout;
    side->addWidget(group);
    side->addWidget(new QLabel(QStringLiteral("提示："), this));
    for (const QString &line : {QStringLiteral("字段操作针对所有表文件，可能会造成"), QStringLiteral("数据丢失，请谨慎操作！")}) {
        auto *warning = new QLabel(line, this);
        warning->setStyleSheet(QStringLiteral("color: red"));
        side->addWidget(warning);
    }
    side->addStretch();
    side->addWidget(BitBtn10);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(tables);
    layout->addWidget(columns);
    layout->addLayout(side);
    core::centreOnScreen(this);

    // selectTable reads the clicked table's columns from the server, and showColumns then lists
    // them by name.
    connect(lbTables, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        structure.selectTable(item->text());
        showColumns();
    });
    // selectColumn puts the column's name, size, type and protection into the structure's group
    // fields, and showGroup copies them into the widgets and the two buttons.
    connect(ListBox2, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        structure.selectColumn(item->text());
        showGroup();
    });
    // textEdited fires only on user edits and not on setText, so showGroup filling the edits does
    // not echo back into the structure.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &text) { structure.nameText = text; });
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString &text) { structure.lengthText = text; });
    // activated, unlike currentIndexChanged, fires only when the user picks an item, so showGroup
    // setting the index writes nothing back.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { structure.kind = ColumnKind(index); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { run(&TableStructure::addColumn); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { run(&TableStructure::dropColumn); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { run(&TableStructure::changeColumn); });
    // The lists are redrawn only when a name comes back, that is, only when a table was made.
    connect(BitBtn5, &QPushButton::clicked, this, [this] {
        if (!structure.createTable(askName).isEmpty())
            showTables();
    });
    // The lists are redrawn after a drop whether or not the drop took place.
    connect(BitBtn7, &QPushButton::clicked, this, [this] {
        structure.dropTable();
        showTables();
    });
    connect(BitBtn10, &QPushButton::clicked, this, &QDialog::accept);
}

void TcreateNew::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show. activated_ limits the server read to the first show, so
    // reopening the dialog keeps the current selection.
    if (activated_)
        return;
    activated_ = true;
    structure.loadTables();
    showTables();
}

void TcreateNew::showTables()
{
    lbTables->clear();
    lbTables->addItems(structure.tables);
    // indexOf gives -1 when the selected table is not in the list, and setCurrentRow(-1) then
    // clears the selection.
    lbTables->setCurrentRow(int(structure.tables.indexOf(structure.table)));
    showColumns();
}

void TcreateNew::showColumns()
{
    ListBox2->clear();
    for (const wire::Column &c : structure.columns)
        ListBox2->addItem(c.name);
}

void TcreateNew::showGroup()
{
    Edit1->setText(structure.nameText);
    Edit2->setText(structure.lengthText);
    // The kind's value is its index in the box. For example, Unknown is 4, the last name, "未知类型".
    ComboBox1->setCurrentIndex(int(structure.kind));
    BitBtn2->setEnabled(structure.columnButtonsEnabled);
    BitBtn3->setEnabled(structure.columnButtonsEnabled);
}

// The group widgets are not refreshed here, so the texts the user typed stay in 名称 and 字数 after
// the step.
void TcreateNew::run(void (TableStructure::*step)())
{
    (structure.*step)();
    showTables();
}

} // namespace maintenance
