/*
 * Edits the values of one data dictionary field. editDictionary points zidian at that field's
 * rows, runs the Tzidianw dialog modally and closes zidian again afterwards. In between, the
 * dialog's grid and its add, delete and save buttons all act on that one open data set. Rows reach
 * the server only through save, and any rows saveLookupRows refuses are shown together in one
 * notice.
 */
#include "zidianw.h"

#include "core/prompt_service.h"
#include "entry_statements.h"
#include "lookup_grid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace entry {

Tzidianw::Tzidianw(data::TDataModule1 &dm, QWidget *parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("zidianw"));
    setWindowTitle(QStringLiteral("字典管理"));
    resize(320, 400);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("字典列表"), this);
    auto *groupLayout = new QVBoxLayout(group);
    DBGrid1 = createLookupGrid(dm.zidian, {{QStringLiteral("字段名称"), 80}, {QStringLiteral("字典内容"), 120}}, group);
    groupLayout->addWidget(DBGrid1);
    layout->addWidget(group, 1);
    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        buttons->addWidget(b);
        return b;
    };
    addButton = button(QStringLiteral("添加"));
    deleteButton = button(QStringLiteral("删除"));
    saveButton = button(QStringLiteral("保存"));
    returnButton = button(QStringLiteral("返回"));
    layout->addLayout(buttons);
    connect(addButton, &QPushButton::clicked, this, &Tzidianw::add);
    connect(deleteButton, &QPushButton::clicked, this, &Tzidianw::remove);
    connect(saveButton, &QPushButton::clicked, this, &Tzidianw::save);
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
    core::centreOnScreen(this);
}

void Tzidianw::add()
{
    // zidian is open only between editDictionary's open and close, so a closed set is left alone.
    if (dm_.zidian.isActive())
        dm_.zidian.append();
}

void Tzidianw::remove()
{
    // An empty set has no current row, so there is nothing to remove.
    if (dm_.zidian.isActive() && !dm_.zidian.isEmpty())
        dm_.zidian.remove();
}

void Tzidianw::save()
{
    // Each refused row comes back as one entry, and the entries are shown one per line.
    const QStringList refused = saveLookupRows(dm_.zidian);
    if (!refused.isEmpty())
        core::prompts().notice(refused.join(u'\n'));
}

void editDictionary(data::TDataModule1 &dm, const QString &field, QWidget *parent)
{
    // This is set before zidian opens, so it names the field for any rows added while the dialog
    // is showing.
    dm.dictionaryField = field;
    // The set is closed first so that the new command text takes effect on the next open.
    dm.zidian.close();
    dm.zidian.setCommandText(dictionaryStatement(field).text());
    dm.zidian.open();
    Tzidianw editor(dm, parent);
    editor.exec();
    // The set is closed once exec returns, whichever button ended the dialog.
    dm.zidian.close();
}

} // namespace entry
