/*
 * Shows the "合并数据表文件" dialog. The destination and source tables are chosen from the GetAllTables
 * list. "合并" passes the two current names to BulkCommands::appendTable. "新建" makes a table from
 * the template through createTable and makes it the destination. Both lists are read on the first
 * show and read again after each successful create.
 */
#include "thebinw.h"

#include "core/prompt_service.h"
#include "table_structure.h"
#include "tntablename.h"
#include "wire/sql_names.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace maintenance {

Thebinw::Thebinw(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent)
    : QDialog(parent), askName([this] { return TntableName::ask(this); }), dm_(dm)
{
    setWindowTitle(QStringLiteral("合并数据表文件"));
    destination = new QComboBox(this);
    source = new QComboBox(this);
    appendButton = new QPushButton(QStringLiteral("合并"), this);
    newButton = new QPushButton(QStringLiteral("新建"), this);
    returnButton = new QPushButton(QStringLiteral("返回"), this);
    for (QPushButton *b : {appendButton, newButton, returnButton})
        b->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("目的表名称"), this), 0, 0);
    grid->addWidget(destination, 0, 1);
    grid->addWidget(newButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("源表名称"), this), 1, 0);
    grid->addWidget(source, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(appendButton);
    buttons->addWidget(returnButton);
    grid->addLayout(buttons, 2, 0, 1, 3);
    core::centreOnScreen(this);

    connect(appendButton, &QPushButton::clicked, this,
            [this, &commands] { commands.appendTable(destination->currentText(), source->currentText()); });
    connect(newButton, &QPushButton::clicked, this, &Thebinw::newTable);
    connect(returnButton, &QPushButton::clicked, this, &QDialog::accept);
}

void Thebinw::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    fillTables();
}

void Thebinw::fillTables()
{
    destination->clear();
    source->clear();
    try {
        const QStringList tables = serverTables(dm_, QStringLiteral("GetAllTables"));
        destination->addItems(tables);
        source->addItems(tables);
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
    }
    // Index -1 leaves both boxes unselected, so the user must choose both tables before "合并" has
    // names to pass.
    destination->setCurrentIndex(-1);
    source->setCurrentIndex(-1);
}

void Thebinw::newTable()
{
    // createTable runs the right, name and duplicate checks before this line is used. The line
    // puts the entered name between "into" and "from", with the template table as the source.
    const QString name = createTable(dm_, askName, [](const QString &name) {
        return QStringLiteral("select top 0 *  into ") + name + QStringLiteral(" from ") + wire::TemplateTable;
    });
    // An empty name means none was made: the user cancelled, or a check or the server refused.
    if (name.isEmpty())
        return;
    fillTables();
    // findText gives -1 when the new name is not in the list read again, which leaves the
    // destination unselected.
    destination->setCurrentIndex(destination->findText(name));
}

} // namespace maintenance
