#pragma once
// Names the server's SQL and the account-set schema claim, so that the client can refuse a table or
// column name before it reaches the server.

#include <QSet>
#include <QString>
#include <QStringList>

namespace wire {

// Words that begin a statement; after a complete statement they start the next one (lower case).
const QSet<QString> &statementWords();
// Words that end a clause or start a statement, so they never pass as a bare name (lower case).
const QSet<QString> &reservedWords();

// Tables of an account set that are not directory tables, the template included.
const QStringList &systemTables();
inline constexpr auto TemplateTable = "默认表结构";
// The columns a new directory table gets an index on, in the order the indexes are made; the
// index on column C is named C + "索引".
const QStringList &indexedColumns();

} // namespace wire
