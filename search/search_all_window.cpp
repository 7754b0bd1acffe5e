/*
 * Builds the multi-condition search dialog: a scrollable grid with one row per field of the
 * current table, up to the first 60, plus two lists that choose which tables are searched. The
 * constructor lays out the widgets, reads the grid's starting state through conditions(), lets
 * restoreConditions fill it from the program folder, and writes it back with setConditions.
 * conditions() and setConditions() move the grid to and from ConditionRow values, as combo indexes
 * and the value text. The "查询" button hands the chosen tables, the field list and those rows to
 * CombinedSearch::run.
 */
#include "search_all_window.h"

#include "core/prompt_service.h"
#include "single_field_search.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>

namespace search {

namespace {
// A table with more fields gets rows only for its first 60, though every field still appears in
// each row's field box.
constexpr int maxRows = 60;
}

TsearchAll::TsearchAll(CombinedSearch &search, const QStringList &fields, const QStringList &tables,
                       const QString &currentTable, const core::ProgramFolder &folder, QWidget *parent)
    : QDialog(parent), search_(search), fields_(fields)
{
    setWindowTitle(QStringLiteral("多条件查询窗口"));
    // One line of the grid per row: bracket, field, operator, value, bracket, relation.
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // For example, 75 fields give 60 rows and 12 fields give 12.
    const int count = std::min(maxRows, int(fields.size()));
    for (int r = 0; r < count; ++r) {
        // Each box is a child of box, so the grid widget owns it and frees it. The fixed width
        // keeps the grid's columns lined up.
        auto pick = [box](const QStringList &items, int width) {
            auto *combo = new QComboBox(box);
            combo->addItems(items);
            combo->setFixedWidth(width);
            return combo;
        };
        // Made in the order of the line, which is the order of the Tab key.
        Row row{pick(leftBrackets(), 90), pick(fields, 90), pick(operators(), 90), nullptr, nullptr, nullptr, nullptr};
        QWidget *value = nullptr;
        // The values that valueList returns for field r decide row r's value column: none gives a
        // plain line edit, any gives an editable combo box. The list follows the field the row
        // starts on, even if the user later picks another field in that row.
        const QStringList values = search.valueList(currentTable, fields[r]);
        if (values.isEmpty()) {
            row.value = new QLineEdit(box);
            value = row.value;
        } else {
            row.valueList = pick(values, 150);
            // The box is editable with no current item, so it starts empty. row.value is its line
            // edit, so conditions() reads typed and picked text alike, while value keeps the combo
            // box, the widget placed in the grid.
            row.valueList->setEditable(true);
            row.valueList->setCurrentIndex(-1);
            row.value = row.valueList->lineEdit();
            value = row.valueList;
        }
        row.rightBracket = pick(rightBrackets(), 90);
        row.relation = pick(relations(), 90);
        // Index -1 means no bracket. The operator and relation boxes keep their first entry.
        row.leftBracket->setCurrentIndex(-1);
        row.rightBracket->setCurrentIndex(-1);
        // Row r starts on field r, so the rows first list the fields in table order.
        row.field->setCurrentIndex(r);
        value->setFixedWidth(150);
        grid->addWidget(new QLabel(QString::number(r + 1), box), r, 0);
        grid->addWidget(row.leftBracket, r, 1);
        grid->addWidget(row.field, r, 2);
        grid->addWidget(row.op, r, 3);
        grid->addWidget(value, r, 4);
        grid->addWidget(row.rightBracket, r, 5);
        grid->addWidget(row.relation, r, 6);
        rows.append(row);
    }
    // The column after the relation and the row after the last take the spare space, which keeps
    // the grid at the top-left of the scroll area.
    grid->setColumnStretch(7, 1);
    grid->setRowStretch(count, 1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(box);

    ListBox1 = new QListWidget(this);
    ListBox2 = new QListWidget(this);
    // With no current table nothing is added, so the chosen list may start empty.
    if (!currentTable.isEmpty())
        ListBox1->addItem(currentTable);
    ListBox2->addItems(tables);
    // A double-click removes a chosen table unless it is the only one left, so a search list that
    // had one table never becomes empty.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (ListBox1->count() > 1)
            delete item;
    });
    // A double-click adds the table unless it is already chosen, so searchTables() holds no
    // duplicate names.
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (!searchTables().contains(item->text()))
            ListBox1->addItem(item->text());
    });
    ClearButton = new QPushButton(QStringLiteral("清空查询条件"), this);
    SearchButton = new QPushButton(QStringLiteral("查询"), this);
    ReturnButton = new QPushButton(QStringLiteral("返回"), this);
    // No button is auto-default, so Enter in a value box presses none of them.
    for (QPushButton *b : {ClearButton, SearchButton, ReturnButton})
        b->setAutoDefault(false);
    // Clearing empties the rows. "查询" reads the grid, the chosen tables and the constructor's
    // field list at the moment of the click; each row's field index points into that list.
    connect(ClearButton, &QPushButton::clicked, this, &TsearchAll::clearConditions);
    connect(SearchButton, &QPushButton::clicked, this,
            [this] { search_.run(searchTables(), fields_, conditions()); });
    connect(ReturnButton, &QPushButton::clicked, this, &QDialog::accept);
    // CombinedSearch's caption changes become this window's title.
    connect(&search, &CombinedSearch::captionChanged, this, &QWidget::setWindowTitle);

    auto *range = new QGroupBox(QStringLiteral("查询表范围"), this);
    auto *rangeLayout = new QHBoxLayout(range);
    auto *chosen = new QVBoxLayout;
    chosen->addWidget(new QLabel(QStringLiteral("查询表文件"), range));
    chosen->addWidget(ListBox1);
    auto *all = new QVBoxLayout;
    all->addWidget(new QLabel(QStringLiteral("数据库中所有表文件"), range));
    all->addWidget(ListBox2);
    rangeLayout->addLayout(chosen);
    rangeLayout->addLayout(all);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("输入查询内容，模糊查询多项"), this));
    for (QPushButton *b : {ClearButton, SearchButton, ReturnButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(range, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("请在下面设定查询条件"), this));
    layout->addWidget(scroll, 1);
    setFixedSize(915, 730);
    core::centreOnScreen(this);

    // Restored once, when the window opens, so that nothing typed later is overwritten.
    QList<ConditionRow> saved = conditions();
    restoreConditions(folder, saved, int(fields.size()));
    setConditions(saved);
}

// One entry per row, in grid order: the index of each combo box (-1 for no selection) and the
// value text.
QList<ConditionRow> TsearchAll::conditions() const
{
    QList<ConditionRow> list;
    for (const Row &row : rows)
        list.append({row.leftBracket->currentIndex(), row.field->currentIndex(), row.op->currentIndex(), row.value->text(),
                     row.rightBracket->currentIndex(), row.relation->currentIndex()});
    return list;
}

void TsearchAll::setConditions(const QList<ConditionRow> &conditions)
{
    // Entries apply pairwise up to the shorter list. Extra entries are ignored, and extra rows
    // keep what they hold.
    for (qsizetype r = 0; r < std::min(conditions.size(), rows.size()); ++r) {
        const ConditionRow &c = conditions[r];
        rows[r].leftBracket->setCurrentIndex(c.leftBracket);
        rows[r].field->setCurrentIndex(c.field);
        rows[r].op->setCurrentIndex(c.op);
        rows[r].value->setText(c.value);
        rows[r].rightBracket->setCurrentIndex(c.rightBracket);
        rows[r].relation->setCurrentIndex(c.relation);
    }
}

// The chosen tables in the list's order, read straight from the widget.
QStringList TsearchAll::searchTables() const
{
    QStringList tables;
    for (int i = 0; i < ListBox1->count(); ++i)
        tables << ListBox1->item(i)->text();
    return tables;
}

// Brackets go to none, operator and relation to their first entry, and the value is emptied. The
// field boxes are untouched, so each row keeps its field.
void TsearchAll::clearConditions()
{
    for (const Row &row : rows) {
        row.leftBracket->setCurrentIndex(-1);
        row.rightBracket->setCurrentIndex(-1);
        row.op->setCurrentIndex(0);
        row.value->clear();
        row.relation->setCurrentIndex(0);
    }
}

} // namespace search
