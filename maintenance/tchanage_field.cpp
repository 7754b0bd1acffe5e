/*
 * Builds the "批量修改名录数据" dialog: a column picked from the given field list, its old and new values,
 * whether the old value is ignored, and whether the current query result is used. The dialog keeps
 * no state of its own. Each press of "更改" packs the widgets' state at that moment into a
 * ColumnChange through change() and hands it to BulkCommands::changeColumn. "返回" closes the dialog
 * with accept.
 */
#include "tchanage_field.h"

#include "core/prompt_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace maintenance {

Tchanage_field::Tchanage_field(BulkCommands &commands, const QStringList &fields, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("批量修改名录数据"));
    field = new QComboBox(this);
    field->addItems(fields);
    oldValue = new QLineEdit(this);
    newValue = new QLineEdit(this);
    ignoreOld = new QCheckBox(QStringLiteral("忽略"), this);
    useQuery = new QRadioButton(QStringLiteral("使用当前查询结果"), this);
    noQuery = new QRadioButton(QStringLiteral("不使用当前查询结果"), this);
    // Both radio buttons have this dialog as parent, so Qt makes them exclusive. Because
    // "使用当前查询结果" starts checked, change() passes true as its last value until the other button is
    // chosen.
    useQuery->setChecked(true);
    changeButton = new QPushButton(QStringLiteral("更改"), this);
    returnButton = new QPushButton(QStringLiteral("返回"), this);
    // With auto-default off, Enter in a line edit does not press "更改", whose change cannot be
    // undone, or "返回".
    for (QPushButton *b : {changeButton, returnButton})
        b->setAutoDefault(false);
    auto *warning = new QLabel(QStringLiteral("数据修改后，不可恢复！"), this);
    warning->setStyleSheet(QStringLiteral("color: red"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("更改字段："), this), 0, 0);
    grid->addWidget(field, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("原 内 容："), this), 1, 0);
    grid->addWidget(oldValue, 1, 1);
    grid->addWidget(ignoreOld, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("新 内 容："), this), 2, 0);
    grid->addWidget(newValue, 2, 1);
    grid->addWidget(useQuery, 3, 1);
    grid->addWidget(noQuery, 4, 1);
    grid->addWidget(warning, 5, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(changeButton);
    buttons->addWidget(returnButton);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 6, 1);
    core::centreOnScreen(this);

    // `commands` is captured by reference, so the BulkCommands object must outlive this dialog.
    // change() is read on every click, so each press uses the texts as they are then.
    connect(changeButton, &QPushButton::clicked, this, [this, &commands] { commands.changeColumn(change()); });
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
}

ColumnChange Tchanage_field::change() const
{
    // The values are given in the order ColumnChange expects: column, old text, new text, the "忽略"
    // state, the "使用当前查询结果" state.
    return {field->currentText(), oldValue->text(), newValue->text(), ignoreOld->isChecked(), useQuery->isChecked()};
}

} // namespace maintenance
