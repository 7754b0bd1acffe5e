/*
 * Builds and runs the bulk statements on a directory table. The free functions turn their inputs
 * into SQL text. BulkCommands checks each command's inputs, asks for confirmation where needed,
 * sends the grid's pending changes through saveGrid, runs the one statement on runsql through
 * execute, writes the access record and shows khzl again. saveGrid must succeed before khzl is
 * closed or reopened; otherwise the command stops and the grid stays as it was.
 */
#include "bulk_commands.h"

#include "data/sql_text.h"
#include "table_structure.h"

namespace maintenance {

namespace {

// Puts single quotes around the result of data::sqlValue so it can be used as a string literal.
QString quoted(const QString &value) { return QStringLiteral("'") + data::sqlValue(value) + QStringLiteral("'"); }

// Only Float and Integer count as numbers. Text, date and other columns accept any text.
bool isNumberColumn(const wire::Column &column)
{
    return column.type == wire::FieldType::Float || column.type == wire::FieldType::Integer;
}

} // namespace

// For table T, field 省市, old value A, new value B and condition lines {"where 县市='X'"}, the
// statement is "update T set 省市 ='B'", then "where 县市='X'", then "and 省市='A'". Without useQuery
// the old-value test opens with "where". With ignoreOld and without useQuery, nothing limits the
// update.
QString changeColumnStatement(const QString &table, const QStringList &conditionLines, const ColumnChange &change)
{
    data::SqlText sql{QStringLiteral("update ") + table + QStringLiteral(" set ") + change.field + QStringLiteral(" =") +
                      quoted(change.newValue)};
    bool where = false;
    if (change.useQuery) {
        for (const QString &line : conditionLines) {
            sql.add(line);
            where = where || line.contains(QStringLiteral("where"), Qt::CaseInsensitive);
        }
    }
    if (!change.ignoreOld)
        sql.add((where ? QStringLiteral("and ") : QStringLiteral("where ")) + change.field + QStringLiteral("=") +
                quoted(change.oldValue));
    return sql.text();
}

QString deleteDuplicatesStatement(const QString &table, const QString &field1, const QString &field2)
{
    // An empty field2 groups by field1 alone.
    const QString groups = field2.isEmpty() ? field1 : field1 + QStringLiteral(",") + field2;
    // For T grouped by 省市,县市, the statement keeps the row with the highest ID in each group and
    // deletes every other row.
    return data::SqlText{QStringLiteral("delete ") + table, QStringLiteral("where ID not in"),
                         QStringLiteral("(select max(ID)  from ") + table + QStringLiteral(" group by ") + groups +
                             QStringLiteral(")")}
        .text();
}

QString appendStatement(const QString &destination, const QStringList &columns, const QString &source)
{
    // The same list names both the destination and the source columns, so the source needs a
    // column of each name.
    const QString list = columns.join(QStringLiteral(","));
    return data::SqlText{QStringLiteral("insert into ") + destination + QStringLiteral(" ") + QStringLiteral("(") + list +
                         QStringLiteral(")") + QStringLiteral(" select ") + list + QStringLiteral(" from ") + source}
        .text();
}

QString emptyStatement(const QString &table, QStringList queryText)
{
    // An empty query still gets one line, so there is a first line to replace.
    if (queryText.isEmpty())
        queryText << QString();
    // Only the select line is replaced, so the following lines keep the filter. For example,
    // {"select * from T","where a=1","order by ID"} becomes "DELETE   FROM T", "where a=1" and an
    // empty line.
    queryText.first() = QStringLiteral("DELETE   FROM ") + table;
    // Only the last line is checked, and only when there is more than one line, so the delete line
    // just written is never cleared.
    if (queryText.size() > 1 && queryText.last().contains(QStringLiteral("order by"), Qt::CaseInsensitive))
        queryText.last().clear();
    data::SqlText sql;
    sql.lines() = queryText;
    return sql.text();
}

BulkCommands::BulkCommands(data::TDataModule1 &dm, browse::TableBrowser &browser, std::function<bool()> saveGrid)
    : dm_(dm), browser_(browser), saveGrid_(std::move(saveGrid))
{
}

void BulkCommands::reopenGrid()
{
    data::ClientDataSet &khzl = dm_.khzl;
    // No command text means nothing has been shown yet, so there is nothing to reopen.
    if (khzl.commandText().isEmpty())
        return;
    // The scroll handler is detached while the set closes and opens, and it is put back afterwards
    // even when opening fails, because the catch does not rethrow.
    const auto afterScroll = std::exchange(khzl.afterScroll, nullptr);
    try {
        khzl.close();
        khzl.open();
    } catch (const wire::ServerError &) {
        dm_.ShowMessage_jd(QStringLiteral("数据打开失败!"));
    }
    khzl.afterScroll = afterScroll;
}

void BulkCommands::changeColumn(const ColumnChange &change)
{
    const QString table = dm_.currentTable;
    if (table.isEmpty() || change.field.isEmpty())
        return;
    // The field must be a column of the table, and a number column takes only a number.
    bool fits = false;
    try {
        // Names are matched without regard to case. A number column fits only when the trimmed new
        // value parses as a double: " 12.5 " fits and "abc" does not. If the columns cannot be
        // read, fits stays false.
        for (const wire::Column &c : readColumns(dm_, table))
            if (c.name.compare(change.field, Qt::CaseInsensitive) == 0) {
                bool number = true;
                if (isNumberColumn(c))
                    change.newValue.trimmed().toDouble(&number);
                fits = number;
            }
    } catch (const wire::ServerError &) {
    }
    if (!fits) {
        dm_.ShowMessage_jd(QStringLiteral("修改失败！"));
        return;
    }
    // Pending grid edits are sent before the update, so reopening the grid afterwards does not
    // drop them.
    if (!saveGrid_())
        return;
    const QString sql = changeColumnStatement(table, browser_.conditionLines(), change);
    if (execute(dm_.runsql, sql)) {
        // The success notice appears only for the query case, but the access record is written
        // either way.
        if (change.useQuery)
            dm_.ShowMessage_jd(QStringLiteral("修改成功！"));
        dm_.writeAccessRecord(QStringLiteral("修改一列字段内容:原内容 ") + change.oldValue + QStringLiteral(" 新内容 ") +
                                  change.newValue,
                              sql);
    } else {
        dm_.ShowMessage_jd(QStringLiteral("修改失败！"));
    }
    // The grid is reopened whether or not the update succeeded.
    reopenGrid();
}

void BulkCommands::deleteDuplicates(const QString &table, const QString &field1, const QString &field2)
{
    if (field1.isEmpty()) {
        dm_.ShowMessage_jd(QStringLiteral("未设定重复删除条件！"));
        return;
    }
    // An empty table name returns silently; only a missing field1 is reported.
    if (table.isEmpty() || !dm_.confirm(QStringLiteral("请注意重复条件，删除数据不能恢复，继续吗?")))
        return;
    if (!saveGrid_())
        return;
    const QString sql = deleteDuplicatesStatement(table, field1, field2);
    // The grid is closed before the delete, and reopenGrid opens it again afterwards.
    dm_.khzl.close();
    if (execute(dm_.runsql, sql))
        dm_.writeAccessRecord(QStringLiteral("删除重复记录: ") + table + QStringLiteral(" ") + field1 + QStringLiteral(" ") +
                                  field2 + QStringLiteral(" 成功！"),
                              sql);
    else
        dm_.ShowMessage_jd(QStringLiteral("删除重复记录失败！"));
    reopenGrid();
}

bool BulkCommands::appendTable(const QString &destination, const QString &source)
{
    if (destination.isEmpty()) {
        dm_.ShowMessage_jd(QStringLiteral("请先选择目的表文件名称！"));
        return false;
    }
    if (source.isEmpty()) {
        dm_.ShowMessage_jd(QStringLiteral("请先选择源表文件名称！"));
        return false;
    }
    if (destination.compare(source, Qt::CaseInsensitive) == 0) {
        dm_.ShowMessage_jd(QStringLiteral("源表文件名称目的表名称不能相同！"));
        return false;
    }
    const QString record = QStringLiteral("合并数据表文件: ") + source + QStringLiteral(" 到 ") + destination;
    QString sql;
    try {
        QStringList columns;
        // ID is left out of both lists, so the source's ID values are not copied.
        for (const wire::Column &c : readColumns(dm_, destination))
            if (c.name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0)
                columns << c.name;
        sql = appendStatement(destination, columns, source);
    } catch (const wire::ServerError &) {
    }
    // sql stays empty when the destination's columns could not be read. That case fails here, and
    // its record carries an empty statement.
    if (!sql.isEmpty() && execute(dm_.runsql, sql)) {
        dm_.writeAccessRecord(record + QStringLiteral(" 成功！"), sql);
        return true;
    }
    dm_.ShowMessage_jd(QStringLiteral("合并表失败！"));
    dm_.writeAccessRecord(record + QStringLiteral(" 失败！"), sql);
    return false;
}

void BulkCommands::emptyTable(bool tableSelected)
{
    dm_.Get_Date_Time();
    const QString table = dm_.currentTable;
    // Without a selected table nothing happens, not even a confirmation.
    if (!tableSelected || table.isEmpty())
        return;
    if (!dm_.confirm(QStringLiteral("删除当前表所有数据吗?")))
        return;
    if (!saveGrid_())
        return;
    const QString sql = emptyStatement(table, browser_.currentQueryText);
    dm_.khzl.close();
    if (execute(dm_.runsql, sql))
        dm_.writeAccessRecord(QStringLiteral("清空数据:") + table, sql);
    else
        dm_.ShowMessage_jd(QStringLiteral("删除所有数据失败！"));
    // The grid is shown again through the browser whether or not the delete succeeded.
    browser_.Open_Khzl_Data();
}

} // namespace maintenance
