#pragma once
// The combined search: condition rows with brackets, operator, value and relation, the user's
// row rights after them, run over one or several tables into the working copy; and the six files
// that keep the last conditions.

#include "browse/working_copy.h"
#include "core/program_folder.h"

#include <QObject>

namespace search {

// Choices of a condition row's boxes, in list order.
const QStringList &leftBrackets();  // "((((((((" … "("
const QStringList &rightBrackets(); // ")" … "))))))))"
const QStringList &relations();     // "同时满足" (and), "一个满足" (or)

struct ConditionRow {
    int leftBracket = -1; // index in leftBrackets(), −1 for none
    int field = 0;        // index in the table's field list
    int op = 0;           // index in operators()
    QString value;
    int rightBracket = -1; // index in rightBrackets(), −1 for none
    int relation = 0;      // index in relations()
    bool operator==(const ConditionRow &) const = default;
};

// What the row rights let the logged-in user see.
struct RowRights {
    bool restricted = false;  // 限制查询
    bool groupShared = false; // 组内共享
    QString user;
    QString group;
    int level = 0; // 查看密级
};
RowRights rowRights(const data::TDataModule1 &dm, const QString &user);

// The brackets of all rows count alike, and those of the rows with a value pair up in row order.
bool bracketsBalanced(const QList<ConditionRow> &rows);

// "select  * from " + table, the user's conditions enclosed in one pair of brackets, then the
// rights lines. Empty when no row has a value.
QStringList conditionText(const QString &table, const QStringList &fields, const QList<ConditionRow> &rows,
                          const RowRights &rights);
// One select per table over the condition lines, joined by "union".
QStringList unionText(const QStringList &tables, const QStringList &conditionText);

// The six files of the settings folder; restoring keeps a row's default where a line is missing,
// garbled or out of range.
void saveConditions(const core::ProgramFolder &folder, const QList<ConditionRow> &rows);
void restoreConditions(const core::ProgramFolder &folder, QList<ConditionRow> &rows, int fieldCount);

class CombinedSearch : public QObject {
    Q_OBJECT
public:
    CombinedSearch(data::TDataModule1 &dm, core::MainState &state, browse::TableBrowser &browser,
                   browse::WorkingCopy &workingCopy, core::ProgramFolder folder, QObject *parent = nullptr);

    // "查询" over `tables` with the rows over `fields` (the current table's); false when it did not
    // run or failed.
    bool run(const QStringList &tables, const QStringList &fields, const QList<ConditionRow> &rows);
    // The values a row's box offers for `field` of `table`: its dictionary values when the table's
    // selection list names it, the first classification level for 数据分类1, else none.
    QStringList valueList(const QString &table, const QString &field);

Q_SIGNALS:
    void statusText(const QString &text);
    void captionChanged(const QString &caption); // the search window's caption

private:
    data::TDataModule1 &dm_;
    core::MainState &state_;
    browse::TableBrowser &browser_;
    browse::WorkingCopy &workingCopy_;
    core::ProgramFolder folder_;
};

} // namespace search
