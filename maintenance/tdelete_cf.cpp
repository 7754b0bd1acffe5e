/*
 * Shows the "删除重复记录" dialog. On the first show it lists the tables the user may work with.
 * Clicking a table fills both field boxes with that table's columns. "删除重复" passes the selected
 * table and the two field texts to BulkCommands::deleteDuplicates. Server errors while reading are
 * shown through ShowMessage_jd and leave the dialog open.
 */
#include "tdelete_cf.h"

#include "core/prompt_service.h"
#include "table_structure.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace maintenance {

Tdelete_cf::Tdelete_cf(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent) : QDialog(parent), dm_(dm)
{
    setWindowTitle(QStringLiteral("删除重复记录"));
    tables = new QListWidget(this);
    field1 = new QComboBox(this);
    field2 = new QComboBox(this);
    deleteButton = new QPushButton(QStringLiteral("删除重复"), this);
    returnButton = new QPushButton(QStringLiteral("返回"), this);
    for (QPushButton *b : {deleteButton, returnButton})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("所有数据表文件"), this), 0, 0);
    grid->addWidget(tables, 1, 0, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("字段1内容相同"), this), 0, 1);
    grid->addWidget(field1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("字段2内容相同"), this), 2, 1);
    grid->addWidget(field2, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("提示，进行此操作时，其他客户"), this), 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("需退出操作！"), this), 5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(deleteButton);
    buttons->addWidget(returnButton);
    grid->addLayout(buttons, 6, 1);
    core::centreOnScreen(this);

    connect(tables, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The boxes are cleared first, so a failed read leaves them empty rather than holding the
        // previous table's columns.
        field1->clear();
        field2->clear();
        try {
            QStringList names;
            // readColumns reads the columns with a "select top 0 *" query, so no rows are fetched;
            // the names come in the server's column order.
            for (const wire::Column &c : readColumns(dm_, item->text()))
                names << c.name;
            field1->addItems(names);
            // The second field may stay empty.
            field2->addItem(QString());
            field2->addItems(names);
        } catch (const wire::ServerError &e) {
            dm_.ShowMessage_jd(e.message());
        }
    });
    connect(deleteButton, &QPushButton::clicked, this, [this, &commands] {
        // currentItem is null when the list is empty, for example after a failed read; an empty
        // table name is then passed on.
        const QListWidgetItem *table = tables->currentItem();
        commands.deleteDuplicates(table ? table->text() : QString(), field1->currentText(), field2->currentText());
    });
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
}

void Tdelete_cf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    try {
        // GetAllTables gives only the tables the user may work with, not every directory table.
        tables->addItems(serverTables(dm_, QStringLiteral("GetAllTables")));
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
    }
    // setCurrentRow does not emit itemClicked, so the field boxes stay empty until a table is
    // clicked. On an empty list, row 0 is out of range and nothing is selected.
    tables->setCurrentRow(0);
}

} // namespace maintenance
