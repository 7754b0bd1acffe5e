/*
 * Reads and changes table structure on the server. The helpers list tables through a server call,
 * read a table's columns with "select top 0" on s4, and send statements through execute, which
 * turns a ServerError into false. TableStructure holds the dialog's state: the table list, the
 * selected table, its columns, and the kind, name and length being edited. Each structure command
 * checks its right, validates that state, runs one statement on s3, writes an access record and
 * reads the columns again. loadTables or selectTable must run before the column commands, because
 * those act on table and columns.
 */
#include "table_structure.h"

#include "data/sql_text.h"
#include "wire/sql_names.h"

#include <QRegularExpression>

namespace maintenance {

namespace {

// The length typed in "字数" goes into the statement only as digits; the server judges the value.
bool isDigits(const QString &text)
{
    // The length must be one to nine digits, so it always fits a 32-bit int. "20" passes, while
    // "", "-1", "2a" and "1234567890" fail.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return digits.match(text).hasMatch();
}

QStringList directoryTables(data::TDataModule1 &dm) { return serverTables(dm, QStringLiteral("GetAllTables1")); }

} // namespace

QStringList serverTables(data::TDataModule1 &dm, const QString &method)
{
    QStringList tables;
    // Each element is taken as text. A reply that is not an array yields an empty list.
    for (const QCborValue &v : dm.callServer(method).toArray())
        tables << v.toString();
    return tables;
}

// The indexed columns are the protected ones, matched without regard to case.
bool isProtected(const QString &column) { return wire::indexedColumns().contains(column, Qt::CaseInsensitive); }

const QStringList &columnKindNames()
{
    static const QStringList names{"字符串", "数字", "日期", "整数", "未知类型"};
    return names;
}

ColumnKind kindOf(wire::FieldType type)
{
    switch (type) {
    case wire::FieldType::String:
        return ColumnKind::Text;
    case wire::FieldType::Float:
        return ColumnKind::Number;
    case wire::FieldType::DateTime:
        return ColumnKind::Date;
    case wire::FieldType::Integer:
        return ColumnKind::Integer;
    default:
        // Any other field type maps to Unknown.
        return ColumnKind::Unknown;
    }
}

bool execute(data::ClientDataSet &dataSet, const QString &sql)
{
    // Closing first makes the new command text take effect. Only a ServerError is turned into
    // false; any other exception propagates.
    try {
        dataSet.close();
        dataSet.setCommandText(sql);
        dataSet.execute();
        return true;
    } catch (const wire::ServerError &) {
        return false;
    }
}

std::vector<wire::Column> readColumns(data::TDataModule1 &dm, const QString &table)
{
    dm.s4.close();
    // "top 0" returns no rows, only the column descriptions. A ServerError here reaches the
    // caller.
    dm.s4.setCommandText(QStringLiteral("select top 0 * from ") + table);
    dm.s4.open();
    std::vector<wire::Column> columns = dm.s4.fields();
    dm.s4.close();
    return columns;
}

QString selectIntoLine(const QString &name)
{
    // For the name T, this gives "select top 0 *  into T from  " followed by TemplateTable, an
    // empty table with the template's columns.
    return QStringLiteral("select top 0 *  into ") + name + QStringLiteral(" from  ") + wire::TemplateTable;
}

QString createTable(data::TDataModule1 &dm, const std::function<QString()> &askName,
                    const std::function<QString(const QString &)> &intoLine)
{
    // The right is checked before the user is asked for a name.
    if (!dm.right(QStringLiteral("创建新表"))) {
        dm.ShowMessage_jd(QStringLiteral("无权新建表文件！"));
        return {};
    }
    const QString name = askName();
    if (name.isEmpty())
        return {};
    if (!data::isPlainName(name)) {
        dm.ShowMessage_jd(InvalidNameMessage);
        return {};
    }
    const QString into = intoLine(name);
    data::SqlText batch{into};
    bool read = false;
    try {
        // A name clashes with a directory table or a system table, matched without regard to case.
        if ((directoryTables(dm) + wire::systemTables()).contains(name, Qt::CaseInsensitive)) {
            dm.ShowMessage_jd(QStringLiteral("表名称重复！"));
            return {};
        }
        const std::vector<wire::Column> columns = readColumns(dm, wire::TemplateTable);
        // Each indexed column that the template has gets an index named after it. For column 省市 on
        // T, the line is "create index 省市索引 on T(省市)".
        for (const QString &column : wire::indexedColumns())
            if (std::any_of(columns.begin(), columns.end(), [&](const wire::Column &c) {
                    return c.name.compare(column, Qt::CaseInsensitive) == 0;
                }))
                batch.add(QStringLiteral("create index ") + column + QStringLiteral("索引 on ") + name +
                          QStringLiteral("(") + column + QStringLiteral(")"));
        // read is set only after both server reads succeed; otherwise the batch is not sent.
        read = true;
    } catch (const wire::ServerError &) {
    }
    // The table and its indexes in one batch: made whole or not at all.
    if (!read || !execute(dm.runsql, batch.text())) {
        dm.ShowMessage_jd(QStringLiteral("生成新表文件失败！"));
        return {};
    }
    // The record holds only the into line, not the index lines.
    dm.writeAccessRecord(QStringLiteral("创建新数据表文件: ") + name + QStringLiteral(" 成功！"), data::SqlText{into}.text());
    return name;
}

TableStructure::TableStructure(data::TDataModule1 &dm) : dm_(dm) {}

void TableStructure::loadTables()
{
    // The list is cleared first, so a failed read leaves it empty, and selectTable then clears the
    // columns.
    tables.clear();
    try {
        tables = directoryTables(dm_);
    } catch (const wire::ServerError &) {
    }
    // value(0) returns an empty name for an empty list.
    selectTable(tables.value(0));
}

void TableStructure::selectTable(const QString &name)
{
    table = name;
    columns.clear();
    // With no table, columns stays empty.
    if (table.isEmpty())
        return;
    try {
        columns = readColumns(dm_, table);
    } catch (const wire::ServerError &) {
    }
}

void TableStructure::readColumnsAgain()
{
    try {
        columns = readColumns(dm_, table);
    } catch (const wire::ServerError &) {
        // loadTables selects the first table, so table may change here.
        loadTables(); // dropped meanwhile, or the server is gone
    }
}

void TableStructure::selectColumn(const QString &name)
{
    // The match here is exact; namedColumn matches without regard to case.
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const wire::Column &c) { return c.name == name; });
    if (column == columns.end())
        return;
    kind = kindOf(column->type);
    nameText = column->name;
    // The length is shown only for string columns; every other kind shows 0.
    lengthText = QString::number(column->type == wire::FieldType::String ? column->size : 0);
    // Protected columns turn the column buttons off.
    columnButtonsEnabled = !isProtected(column->name);
}

// The pointer points into columns and is valid only until columns is replaced, for example by
// readColumnsAgain.
const wire::Column *TableStructure::namedColumn() const
{
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const wire::Column &c) {
        return c.name.compare(nameText, Qt::CaseInsensitive) == 0;
    });
    return column == columns.end() ? nullptr : &*column;
}

bool TableStructure::mayChangeStructure()
{
    if (dm_.right(QStringLiteral("修改结构")))
        return true;
    dm_.ShowMessage_jd(QStringLiteral("无权修改数据库结构　"));
    return false;
}

QString TableStructure::createTable(const std::function<QString()> &askName)
{
    const QString name = maintenance::createTable(dm_, askName, selectIntoLine);
    if (!name.isEmpty())
        loadTables();
    return name;
}

void TableStructure::dropTable()
{
    if (!dm_.right(QStringLiteral("删除旧表"))) {
        dm_.ShowMessage_jd(QStringLiteral("无权删除表文件！"));
        return;
    }
    if (table.isEmpty())
        return;
    // With fewer than two tables, the last table is never dropped.
    if (tables.size() < 2) {
        dm_.ShowMessage_jd(QStringLiteral("最少保留一个表文件！"));
        return;
    }
    if (!dm_.confirm(QStringLiteral("删除表数据不能恢复，继续吗?")))
        return;
    const QString sql = data::SqlText{QStringLiteral("drop table ") + table}.text();
    if (execute(dm_.s3, sql))
        dm_.writeAccessRecord(QStringLiteral("删除数据表文件: ") + table + QStringLiteral(" 成功！"), sql);
    else
        dm_.ShowMessage_jd(QStringLiteral("删除表文件失败！"));
    // After a drop, the first table is selected again.
    loadTables();
}

void TableStructure::addColumn()
{
    if (!mayChangeStructure() || table.isEmpty())
        return;
    // Only text and number columns can be added.
    if (kind != ColumnKind::Text && kind != ColumnKind::Number) {
        dm_.ShowMessage_jd(QStringLiteral("只能选择前两种数据类型！"));
        return;
    }
    if (!data::isPlainName(nameText)) {
        dm_.ShowMessage_jd(InvalidNameMessage);
        return;
    }
    // The check runs against the columns read earlier, matched without regard to case.
    if (namedColumn()) {
        dm_.ShowMessage_jd(QStringLiteral("要增加的字段已经存在！"));
        return;
    }
    // For table T, name 备注 and length 50, a text column gives "alter Table T add 备注 varchar(50)
    // null". A number column gives "alter Table T add 备注 float", and lengthText is ignored.
    const QString line = QStringLiteral("alter Table ") + table + QStringLiteral(" add ") + nameText +
                         (kind == ColumnKind::Text ? QStringLiteral(" varchar(") + lengthText + QStringLiteral(") null")
                                                   : QStringLiteral(" float"));
    const QString sql = data::SqlText{line}.text();
    // The length is checked only for text columns. A bad length sends nothing and shows the same
    // error as a failed statement.
    if ((kind == ColumnKind::Number || isDigits(lengthText)) && execute(dm_.s3, sql))
        dm_.writeAccessRecord(QStringLiteral("增加字段: ") + table + QStringLiteral(" ") + nameText +
                                  QStringLiteral(" 成功！"),
                              sql);
    else
        dm_.ShowMessage_jd(QStringLiteral("增加字段出现错误！"));
    readColumnsAgain();
}

void TableStructure::changeColumn()
{
    if (!mayChangeStructure())
        return;
    const wire::Column *column = namedColumn();
    if (!column)
        return;
    // The name is copied because readColumnsAgain below replaces columns.
    const QString name = column->name;
    if (isProtected(name)) {
        dm_.ShowMessage_jd(name + QStringLiteral("不能修改！"));
        return;
    }
    // Only text columns are changed, and only their length; any other kind returns without a
    // notice.
    if (kindOf(column->type) != ColumnKind::Text)
        return;
    if (!data::isPlainName(name)) {
        dm_.ShowMessage_jd(InvalidNameMessage);
        return;
    }
    const QString sql = data::SqlText{QStringLiteral("alter Table ") + table + QStringLiteral(" alter COLUMN  ") + name +
                                      QStringLiteral(" varchar(") + lengthText + QStringLiteral(") null")}
                            .text();
    if (isDigits(lengthText) && execute(dm_.s3, sql))
        dm_.writeAccessRecord(QStringLiteral("修改字段: ") + table + QStringLiteral(" ") + name + QStringLiteral(" 成功！"),
                              sql);
    else
        dm_.ShowMessage_jd(QStringLiteral("修改失败!"));
    readColumnsAgain();
}

void TableStructure::dropColumn()
{
    if (!mayChangeStructure())
        return;
    const wire::Column *column = namedColumn();
    // When the name is not among the columns read, they are read again so the list matches the
    // server.
    if (!column) {
        readColumnsAgain();
        return;
    }
    const QString name = column->name;
    if (isProtected(name)) {
        dm_.ShowMessage_jd(name + QStringLiteral("不能删除！"));
        return;
    }
    if (!dm_.confirm(QStringLiteral("删除字段内容不能恢复，继续吗?")))
        return;
    const QString sql = data::SqlText{QStringLiteral("alter Table ") + table + QStringLiteral(" DROP column ") + name}.text();
    if (execute(dm_.s3, sql))
        dm_.writeAccessRecord(QStringLiteral("删除字段: ") + table + QStringLiteral(" ") + name + QStringLiteral(" 成功！"),
                              sql);
    else
        dm_.ShowMessage_jd(QStringLiteral("删除字段操作失败！"));
    // The columns are read again whether or not the drop succeeded.
    readColumnsAgain();
}

} // namespace maintenance
