/*
 * Connects each main-window maintenance command to its right and its dialog. The run functions
 * check the user's right on dm, or leave that check to createTable, then show a modal dialog or
 * call BulkCommands directly. The two table-file commands read the browser's table list again
 * afterwards, so tables that were made or dropped show up.
 */
#include "maintenance_commands.h"

#include "tchanage_field.h"
#include "tcreatenew.h"
#include "tdelete_cf.h"
#include "thebinw.h"
#include "tntablename.h"

namespace maintenance {

void runTableFiles(data::TDataModule1 &dm, browse::TableBrowser &browser, QWidget *parent)
{
    {
        TcreateNew dialog(dm, parent);
        dialog.exec();
    }
    browser.refreshTables();
}

void runNewTable(data::TDataModule1 &dm, browse::TableBrowser &browser, QWidget *parent)
{
    // createTable checks the 创建新表 right itself. The table list is read again even when the user
    // cancels or the create step fails.
    createTable(dm, [parent] { return TntableName::ask(parent); }, selectIntoLine);
    browser.refreshTables();
}

void runChangeColumn(data::TDataModule1 &dm, BulkCommands &commands, const QStringList &fields, QWidget *parent)
{
    if (!dm.right(QStringLiteral("修改一列字段内容")))
        return;
    Tchanage_field dialog(commands, fields, parent);
    dialog.exec();
}

void runDeleteDuplicates(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent)
{
    if (!dm.right(MergeRight))
        return;
    Tdelete_cf dialog(dm, commands, parent);
    dialog.exec();
}

void runAppendTables(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent)
{
    if (!dm.right(MergeRight))
        return;
    Thebinw dialog(dm, commands, parent);
    dialog.exec();
}

void runEmptyTable(data::TDataModule1 &dm, BulkCommands &commands, bool tableSelected)
{
    if (!dm.right(QStringLiteral("清空数据")))
        return;
    // emptyTable asks for its own confirmation and also checks tableSelected.
    commands.emptyTable(tableSelected);
}

} // namespace maintenance
