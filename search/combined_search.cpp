/*
 * Turns condition rows and the user's row rights into the combined search's SQL text, checks the
 * rows' brackets, runs the search into the working copy, and keeps the rows in six settings files.
 * conditionText writes a select over the first table, and unionText repeats its remaining lines
 * after each table's own select. run goes through its checks first: tables, brackets, then a
 * non-empty condition. Only after those does it start the working-copy search, wrap the union in a
 * "select into" with an ID index, and write an access record. Once the statement has been sent,
 * the rows are saved whether the server accepts it or not. The condition files come from one table
 * of writer and reader pairs: one file per row field, one line per row.
 */
#include "combined_search.h"

#include "core/list_file.h"
#include "data/lookup_lists.h"
#include "data/sql_text.h"
#include "single_field_search.h"

namespace search {

namespace {

// Indexed by r.relation == 1, so relation 1 (一个满足) gives "or" and any other value gives "and".
const QString relationWords[] = {QStringLiteral("and"), QStringLiteral("or")};

struct ConditionFile {
    const char *name;
    QString (*write)(const ConditionRow &);
    // False when the line does not fit the row.
    bool (*read)(ConditionRow &, const QString &, int fieldCount);
};

// Writes target only when the trimmed line parses as an integer within low..high inclusive. With
// the range −1..7, " 3 " sets 3, while "8" or "x" returns false and leaves target as it was.
bool readIndex(const QString &line, int low, int high, int &target)
{
    bool ok = false;
    const int value = line.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    target = value;
    return true;
}

// Bracket ranges start at −1, so "none" survives a save and restore. The value reader accepts any
// line, empty ones included. Files are written and read in this order.
const ConditionFile conditionFiles[] = {
    {"括号1.dat", [](const ConditionRow &r) { return QString::number(r.leftBracket); },
     [](ConditionRow &r, const QString &l, int) { return readIndex(l, -1, int(leftBrackets().size()) - 1, r.leftBracket); }},
    {"括号2.dat", [](const ConditionRow &r) { return QString::number(r.rightBracket); },
     [](ConditionRow &r, const QString &l, int) { return readIndex(l, -1, int(rightBrackets().size()) - 1, r.rightBracket); }},
    {"查询字段.dat", [](const ConditionRow &r) { return QString::number(r.field); },
     [](ConditionRow &r, const QString &l, int fields) { return readIndex(l, 0, fields - 1, r.field); }},
    {"查询内容.dat", [](const ConditionRow &r) { return r.value; },
     [](ConditionRow &r, const QString &l, int) {
         r.value = l;
         return true;
     }},
    {"查询条件.dat", [](const ConditionRow &r) { return QString::number(r.op); },
     [](ConditionRow &r, const QString &l, int) { return readIndex(l, 0, int(operators().size()) - 1, r.op); }},
    {"查询关系.dat", [](const ConditionRow &r) { return QString::number(r.relation); },
     [](ConditionRow &r, const QString &l, int) { return readIndex(l, 0, int(relations().size()) - 1, r.relation); }},
};

// −1 gives no text, and so does an index past the list's end, through QStringList::value.
QString bracket(const QStringList &list, int index) { return index >= 0 ? list.value(index) : QString(); }

} // namespace

const QStringList &leftBrackets()
{
    static const QStringList list{"((((((((", "(((((((", "((((((", "(((((", "((((", "(((", "((", "("};
    return list;
}

const QStringList &rightBrackets()
{
    // Left brackets run from eight down to one and right brackets from one up to eight. Index 7 of
    // the left list is a single "(", while index 0 of the right list is a single ")".
    static const QStringList list{")", "))", ")))", "))))", ")))))", "))))))", ")))))))", "))))))))"};
    return list;
}

const QStringList &relations()
{
    static const QStringList list{"同时满足", "一个满足"};
    return list;
}

RowRights rowRights(const data::TDataModule1 &dm, const QString &user)
{
    // The level is read only while zh is active; otherwise it is 0, which later becomes "密级<=0".
    return {dm.right(QStringLiteral("限制查询")), dm.right(QStringLiteral("组内共享")), user, data::loginGroup(dm),
            dm.zh.isActive() ? dm.zh.value(QStringLiteral("查看密级")).toInt() : 0};
}

// Bracket characters are totalled over every row, but depth is tracked only over rows with a
// value. Example: "((" on a valued row, ")" on an empty row, then ")" on a valued row. The totals
// are 2 and 2, but depth ends at 2 − 1 = 1, so the check fails.
bool bracketsBalanced(const QList<ConditionRow> &rows)
{
    qsizetype left = 0, right = 0;
    int depth = 0;
    for (const ConditionRow &r : rows) {
        left += bracket(leftBrackets(), r.leftBracket).size();
        right += bracket(rightBrackets(), r.rightBracket).size();
        if (r.value.isEmpty())
            continue;
        // Those that reach the statement must never close what is not open.
        depth += int(bracket(leftBrackets(), r.leftBracket).size()) - int(bracket(rightBrackets(), r.rightBracket).size());
        if (depth < 0)
            return false;
    }
    return left == right && depth == 0;
}

// The first row with a value opens with "where (". Every later row starts with its own relation
// word, so a row's relation joins it to the row before. Rows A and B, with relation 1 on B, give
// "where (A", "or B", ")".
QStringList conditionText(const QString &table, const QStringList &fields, const QList<ConditionRow> &rows,
                          const RowRights &rights)
{
    QStringList lines{QStringLiteral("select  * from ") + table};
    for (const ConditionRow &r : rows) {
        if (r.value.isEmpty())
            continue;
        const QString term = bracket(leftBrackets(), r.leftBracket) + fields.value(r.field) + operatorPart(r.op, r.value) +
                             bracket(rightBrackets(), r.rightBracket);
        lines << (lines.size() == 1 ? QStringLiteral("where (") : relationWords[r.relation == 1] + u' ') + term;
    }
    // Only the select line is present, so no row had a value.
    if (lines.size() == 1)
        return {};
    // The user's own conditions stay inside their brackets, so an "or" cannot reach past the rights.
    lines << QStringLiteral(")");
    // The rights form one bracketed group joined by "and": the user's own records, the group's
    // records when shared, and those whose 权限组 contains the group name or equals 所有人.
    if (rights.restricted) {
        lines << QStringLiteral("and (录入='") + data::sqlValue(rights.user) + u'\'';
        if (rights.groupShared)
            lines << QStringLiteral("or 录入组='") + data::sqlValue(rights.group) + u'\'';
        lines << QStringLiteral("or 权限组 like '%") + data::sqlValue(rights.group) + QStringLiteral("%'")
              << QStringLiteral("or 权限组 = '所有人')");
    }
    // The level limit is added whether or not the rows are restricted.
    lines << QStringLiteral("and 密级<=") + QString::number(rights.level);
    return lines;
}

// Drops the condition's first line (its select over the first table), so each table gets its own
// select before the same where clause and rights. With one table the result differs from the
// condition text only in "Select".
QStringList unionText(const QStringList &tables, const QStringList &conditionText)
{
    QStringList lines;
    for (const QString &table : tables) {
        if (!lines.isEmpty())
            lines << QStringLiteral("union");
        lines << QStringLiteral("Select  * from ") + table << conditionText.mid(1);
    }
    return lines;
}

// Each file gets one line per row, line r for row r.
void saveConditions(const core::ProgramFolder &folder, const QList<ConditionRow> &rows)
{
    for (const ConditionFile &file : conditionFiles) {
        QStringList lines;
        for (const ConditionRow &r : rows)
            lines << file.write(r);
        core::writeListFile(folder.settings() + QString::fromUtf8(file.name), lines);
    }
}

// Only as many rows as both the file and the list hold are touched. Extra lines are ignored, and
// rows beyond the file keep their values. Each reader works on a copy, so a rejected line leaves
// the row unchanged.
void restoreConditions(const core::ProgramFolder &folder, QList<ConditionRow> &rows, int fieldCount)
{
    for (const ConditionFile &file : conditionFiles) {
        const QStringList lines = core::readListFile(folder.settings() + QString::fromUtf8(file.name));
        for (qsizetype r = 0; r < std::min(lines.size(), rows.size()); ++r) {
            ConditionRow row = rows[r];
            if (file.read(row, lines[r], fieldCount))
                rows[r] = row;
        }
    }
}

CombinedSearch::CombinedSearch(data::TDataModule1 &dm, core::MainState &state, browse::TableBrowser &browser,
                               browse::WorkingCopy &workingCopy, core::ProgramFolder folder, QObject *parent)
    : QObject(parent), dm_(dm), state_(state), browser_(browser), workingCopy_(workingCopy), folder_(std::move(folder))
{
}

// A failed check shows its message and returns false before any state changes.
bool CombinedSearch::run(const QStringList &tables, const QStringList &fields, const QList<ConditionRow> &rows)
{
    if (tables.isEmpty()) {
        dm_.ShowMessage_jd(QStringLiteral("无表文件可查询!"));
        return false;
    }
    if (!bracketsBalanced(rows)) {
        dm_.ShowMessage_jd(QStringLiteral("括号设置不对称！"));
        return false;
    }
    const QString first = tables.first();
    const QStringList condition = conditionText(first, fields, rows, rowRights(dm_, state_.loginUser));
    if (condition.isEmpty()) {
        dm_.ShowMessage_jd(QStringLiteral("查询条件未设置正确！"));
        return false;
    }
    // Saving back goes to the table the copy came from, so it runs before the first table becomes
    // the current one.
    if (!workingCopy_.beginSearch())
        return false;
    // Compared before currentTable is overwritten just below.
    const bool otherTable = first != dm_.currentTable;
    dm_.currentTable = first;
    browser_.currentQueryText = condition;
    const QStringList united = unionText(tables, condition);
    state_.multiTableResult = tables.size() > 1;
    state_.workingCopyMode = true;
    Q_EMIT captionChanged(state_.programTitle + QStringLiteral("[当前用户：") + state_.loginUser + QStringLiteral("]") +
                          QStringLiteral(" [数据查询状态] "));
    const QString copy = workingCopy_.name();
    // The union sits inside a derived table t, so all tables' rows go into the working copy's
    // table in one statement. That table then gets an index on ID.
    data::SqlText sql{QStringLiteral("select  *  into ") + copy + QStringLiteral("  from "), QStringLiteral("(")};
    for (const QString &line : united)
        sql.add(line);
    sql.add(QStringLiteral(") as t")).add(QStringLiteral("create index ID索引 on ") + copy + QStringLiteral("(ID)"));
    Q_EMIT statusText(QStringLiteral("正在查询表文件... ") + first + QStringLiteral(" ... 请稍候..."));
    try {
        // A failed search shows no rows rather than those of the dropped copy.
        workingCopy_.fillSearch(sql.text(), [this] {
            state_.workingCopyMode = false;
            dm_.khzl.close();
            browser_.setTotal(0);
        });
    } catch (const wire::ServerError &) {
        // The failing rows are still saved, so they come back next time. No access record is
        // written.
        saveConditions(folder_, rows);
        Q_EMIT statusText(QStringLiteral("查询发现错误！"));
        return false;
    }
    // Saving back writes the columns of the table the copy came from.
    if (otherTable)
        workingCopy_.tableFields = dm_.khzl.fieldNames();
    Q_EMIT statusText(QStringLiteral("查询结束！"));
    // The access record holds the union lines without the "select into" wrapper.
    data::SqlText record;
    record.lines() = united;
    try {
        dm_.writeAccessRecord(QStringLiteral("综合查询数据:") + first, record.text());
    } catch (const wire::ServerError &e) {
        // A failed access record only shows its message; the search still returns true.
        dm_.ShowMessage_jd(e.message());
    }
    saveConditions(folder_, rows);
    return true;
}

QStringList CombinedSearch::valueList(const QString &table, const QString &field)
{
    // An empty table skips the selection check and goes straight to the 数据分类1 test.
    const data::FieldListFiles files = data::customerListFiles(folder_, table);
    if (!table.isEmpty() && data::selectionFields(files.select, files.selectTemplate).contains(field))
        return data::dictionaryValues(dm_, field);
    if (field == QStringLiteral("数据分类1"))
        return data::classificationValues(dm_);
    return {};
}

} // namespace search
