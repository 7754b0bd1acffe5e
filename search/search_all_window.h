#pragma once
// "多条件查询窗口": a condition row per field (the first 60), the tables to search, and "查询".

#include "combined_search.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace search {

class TsearchAll : public QDialog {
    Q_OBJECT
public:
    // `fields`: the current table's; `tables`: the main window's table list.
    TsearchAll(CombinedSearch &search, const QStringList &fields, const QStringList &tables, const QString &currentTable,
               const core::ProgramFolder &folder, QWidget *parent = nullptr);

    struct Row {
        QComboBox *leftBracket, *field, *op;
        QLineEdit *value;     // the text, also of a box with a list
        QComboBox *valueList; // the box when the field has a list of values, else null
        QComboBox *rightBracket, *relation;
    };
    QList<Row> rows;
    QListWidget *ListBox1; // "查询表文件"
    QListWidget *ListBox2; // "数据库中所有表文件"
    QPushButton *ClearButton, *SearchButton, *ReturnButton;

    QList<ConditionRow> conditions() const;
    void setConditions(const QList<ConditionRow> &conditions);
    QStringList searchTables() const;

private:
    void clearConditions();

    CombinedSearch &search_;
    QStringList fields_;
};

} // namespace search
