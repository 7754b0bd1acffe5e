#pragma once
// The bulk commands on a directory table, without their dialogs: change one column, delete
// duplicates, append a table to another and empty the current table. Each sends one batch, so it
// changes all its rows or none.

#include "browse/table_browser.h"
#include "data/data_module.h"

#include <functional>

namespace maintenance {

// What "批量修改名录数据" asks for.
struct ColumnChange {
    QString field;
    QString oldValue;
    QString newValue;
    bool ignoreOld = false; // "忽略"
    bool useQuery = true;   // "使用当前查询结果"
};

// conditionLines: the current query's lines after its select line, without an "order by" line.
QString changeColumnStatement(const QString &table, const QStringList &conditionLines, const ColumnChange &change);
QString deleteDuplicatesStatement(const QString &table, const QString &field1, const QString &field2);
QString appendStatement(const QString &destination, const QStringList &columns, const QString &source);
// The current query with its select line made a delete and a last "order by" line blanked.
QString emptyStatement(const QString &table, QStringList queryText);

class BulkCommands {
public:
    // saveGrid sends the grid's unsaved changes; false (its notice shown) stops a command that
    // would close the grid over them.
    BulkCommands(data::TDataModule1 &dm, browse::TableBrowser &browser, std::function<bool()> saveGrid);

    // "更改" of "批量修改名录数据" on the current table.
    void changeColumn(const ColumnChange &change);
    // "删除重复" of "删除重复记录".
    void deleteDuplicates(const QString &table, const QString &field1, const QString &field2);
    // "合并" of "合并数据表文件"; true when the rows were appended.
    bool appendTable(const QString &destination, const QString &source);
    // "删除所有数据": the rows the current query selects; only when a table is selected.
    void emptyTable(bool tableSelected);

private:
    void reopenGrid();

    data::TDataModule1 &dm_;
    browse::TableBrowser &browser_;
    std::function<bool()> saveGrid_;
};

} // namespace maintenance
