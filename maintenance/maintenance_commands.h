#pragma once
// The main window's table maintenance commands: their rights, dialogs and the table list after them.

#include "bulk_commands.h"

class QWidget;

namespace maintenance {

// "表文件管理" and "删除表": the dialog "创建/删除表文件", then the table list read again.
void runTableFiles(data::TDataModule1 &dm, browse::TableBrowser &browser, QWidget *parent);
// "新建表": the create step alone, then the table list read again.
void runNewTable(data::TDataModule1 &dm, browse::TableBrowser &browser, QWidget *parent);
// "修改一列字段内容", behind its right; fields: the main window's search field list.
void runChangeColumn(data::TDataModule1 &dm, BulkCommands &commands, const QStringList &fields, QWidget *parent);
// "重复记录删除" and "表文件合并", behind 合并去重.
void runDeleteDuplicates(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent);
void runAppendTables(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent);
// "删除所有数据", behind 清空数据.
void runEmptyTable(data::TDataModule1 &dm, BulkCommands &commands, bool tableSelected);

// The right behind "重复记录删除" and "表文件合并".
inline const QString MergeRight = QStringLiteral("合并去重");

} // namespace maintenance
