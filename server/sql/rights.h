#pragma once
// What a session may change beyond directory data. The client checks the same rights before it
// asks; the server holds to them for any client.

#include "server/sql/ast.h"

#include <QString>

namespace sql {

struct SessionRights {
    bool administrator = true;
    bool createTables = true; // 创建新表
    bool alterTables = true;  // 修改结构
    bool dropTables = true;   // 删除旧表
    QString user;             // whose own password a session that is not an administrator may read
};

// The tables of accounts and rights, which only an administrator writes.
bool isRightsTable(const QString &table);

// Throws SqlError with the client's own refusal when the statement needs a right the session lacks.
// Temporary (#) tables are every session's own.
void checkRights(const ast::Statement &statement, const SessionRights &rights);
// The same for a change set applied to `table`.
void checkChangeRights(const QString &table, const SessionRights &rights);

} // namespace sql
