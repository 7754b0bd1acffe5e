/*
 * Enforces a session's rights on statements before they run. checkRights returns at once for an
 * administrator. Otherwise it dispatches on the parsed statement's alternative: creating, dropping
 * or altering a table, including SELECT … INTO, goes through requireStructureRight, while INSERT,
 * UPDATE and DELETE go through checkChangeRights. A refusal is a thrown SqlError carrying one of
 * the fixed messages, and every other statement kind passes unchecked. Tables named with a leading
 * '#' escape the structure checks, but tables in wire::systemTables() are refused to a
 * non-administrator even when the group holds the right.
 */
#include "server/sql/rights.h"

#include "server/sql/sql_error.h"
#include "wire/sql_names.h"

namespace sql {

namespace {

const QString noRightsWrite = QStringLiteral("无权修改账号和权限！");
const QString noCreate = QStringLiteral("无权新建表文件！");
const QString noAlter = QStringLiteral("无权修改数据库结构　");
const QString noDrop = QStringLiteral("无权删除表文件！");

// A name such as "#work" is temporary; an empty name is not.
bool isTemporary(const QString &table) { return table.startsWith(u'#'); }

// A system table keeps its structure for everyone but an administrator, whatever the group's rights.
void requireStructureRight(const QString &table, bool right, const QString &refusal)
{
    // Example: with createTables true, "#t" and an ordinary table pass, but a name in
    // systemTables() (compared ignoring case) throws; with createTables false, only '#' tables
    // pass.
    if (!isTemporary(table) && (!right || wire::systemTables().contains(table, Qt::CaseInsensitive)))
        throw SqlError(refusal);
}

} // namespace

bool isRightsTable(const QString &table)
{
    // Compared ignoring case, so any case of the three names counts.
    for (const char *name : {"员工账号", "组权限", "表权限"})
        if (table.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void checkChangeRights(const QString &table, const SessionRights &rights)
{
    // Only writes to these three tables are refused here; every other table needs no right for a
    // change.
    if (!rights.administrator && isRightsTable(table))
        throw SqlError(noRightsWrite);
}

void checkRights(const ast::Statement &statement, const SessionRights &rights)
{
    // An administrator skips every check, the system-table rule included.
    if (rights.administrator)
        return;
    std::visit(
        [&](const auto &s) {
            using namespace ast;
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, SelectStatement>) {
                // A plain SELECT needs no right; an INTO target is a new table, so it needs the
                // create right.
                if (!s.query.into.isEmpty())
                    requireStructureRight(s.query.into, rights.createTables, noCreate);
            } else if constexpr (std::is_same_v<T, CreateTable>) {
                requireStructureRight(s.table, rights.createTables, noCreate);
            } else if constexpr (std::is_same_v<T, DropTable>) {
                requireStructureRight(s.table, rights.dropTables, noDrop);
            } else if constexpr (std::is_same_v<T, AddColumn> || std::is_same_v<T, AlterColumn>
                                 || std::is_same_v<T, DropColumn>) {
                requireStructureRight(s.table, rights.alterTables, noAlter);
            } else if constexpr (std::is_same_v<T, Insert> || std::is_same_v<T, Update> || std::is_same_v<T, Delete>) {
                checkChangeRights(s.table, rights);
            }
        },
        statement);
}

} // namespace sql
