#pragma once
// What the dialog "创建/删除表文件" does, without its widgets: the directory tables, creating one
// from the template with its indexes, dropping one, and adding, widening or dropping a column.

#include "data/data_module.h"

#include <QStringList>
#include <functional>

namespace maintenance {

// The indexed columns of a directory table are protected from being changed or dropped.
bool isProtected(const QString &column);

// The column types of the dialog's type box, in its order; only the first two can be added and
// only text columns changed.
enum class ColumnKind { Text, Number, Date, Integer, Unknown };
const QStringList &columnKindNames(); // "字符串", "数字", "日期", "整数", "未知类型"
ColumnKind kindOf(wire::FieldType type);

inline const QString InvalidNameMessage =
    QStringLiteral("表名或字段名无效：只能用汉字、字母、数字和下划线，不能以数字开头，不能是SQL关键字，不超过100个字符！");

// Table names from a server method: GetAllTables1 (every directory table) or GetAllTables (those
// the user may work with). Throws ServerError.
QStringList serverTables(data::TDataModule1 &dm, const QString &method);

// Runs statements through a dataset of the data module; false when the server refused them.
bool execute(data::ClientDataSet &dataSet, const QString &sql);

// The columns of a table, read with "select top 0 * from " + table through `s4`. Throws ServerError.
std::vector<wire::Column> readColumns(data::TDataModule1 &dm, const QString &table);

// Creates a directory table from the template: right, name, duplicate test against every table
// of the account set, then the select-into and its index statements as one batch, the access
// record after success. `askName` shows the name dialog; empty means cancelled. `intoLine` builds
// the select-into line from the name. Returns the new table's name, empty when none was made.
QString createTable(data::TDataModule1 &dm, const std::function<QString()> &askName,
                    const std::function<QString(const QString &)> &intoLine);
QString selectIntoLine(const QString &name); // "select top 0 *  into " + name + " from  默认表结构"

class TableStructure {
public:
    explicit TableStructure(data::TDataModule1 &dm);

    // Every directory table (GetAllTables1), in the server's order.
    QStringList tables;
    // The selected table and its columns.
    QString table;
    std::vector<wire::Column> columns;
    // The group "字段属性": 名称, 字数 and the type box.
    QString nameText = QStringLiteral("0");
    QString lengthText = QStringLiteral("60");
    ColumnKind kind = ColumnKind::Text;
    // Whether "删除" and "修改" are enabled.
    bool columnButtonsEnabled = true;

    // Fills the table list and selects its first table.
    void loadTables();
    // Selects a table and reads its columns; when the table is gone the table list is read again.
    void selectTable(const QString &name);
    // Takes the column's name, size, type and protection into the group.
    void selectColumn(const QString &name);

    // Table "增加": returns the new table's name, empty when none was made.
    QString createTable(const std::function<QString()> &askName);
    // Table "删除" of the selected table.
    void dropTable();
    // Column "增加", "修改" and "删除" for the column named in 名称.
    void addColumn();
    void changeColumn();
    void dropColumn();

private:
    bool mayChangeStructure();
    // The selected table's column named in 名称 (letter case ignored), if any.
    const wire::Column *namedColumn() const;
    void readColumnsAgain();

    data::TDataModule1 &dm_;
};

} // namespace maintenance
