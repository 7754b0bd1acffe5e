// Client SQL text through the lexer, the parser and the SQLite emitter: any text gets statements or
// an SqlError, never a crash.

#include "server/sql/engine.h"
#include "server/sql/lexer.h"
#include "server/sql/parser.h"
#include "server/sql/sqlite_dialect.h"

#include <cstdint>

namespace {

// Passes one parsed statement to the SqliteDialect method for its kind, so the emitter runs on
// every statement kind the parser can produce. The text that comes back is thrown away.
QString translate(const sql::SqliteDialect &dialect, const sql::ast::Statement &statement)
{
    using namespace sql::ast;
    return std::visit(
        [&](const auto &s) -> QString {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, SelectStatement>)
                return dialect.query(s.query);
            else if constexpr (std::is_same_v<T, Insert>)
                return dialect.insert(s, s.columns.isEmpty() ? QStringList{QStringLiteral("c")} : s.columns);
            else if constexpr (std::is_same_v<T, Update>)
                return dialect.update(s);
            else if constexpr (std::is_same_v<T, Delete>)
                return dialect.deleteRows(s);
            else if constexpr (std::is_same_v<T, DropTable>)
                return dialect.dropTable(s);
            else if constexpr (std::is_same_v<T, CreateIndex>)
                return dialect.createIndex(s);
            else if constexpr (std::is_same_v<T, CreateTable>)
                return dialect.createTable(s);
            else if constexpr (std::is_same_v<T, AddColumn>)
                return dialect.addColumn(s);
            else if constexpr (std::is_same_v<T, AlterColumn>)
                return dialect.columnDefinition(s.column);
            else
                return sql::SqliteDialect::identifier(s.table) + sql::SqliteDialect::identifier(s.column);
        },
        statement);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes that are not valid UTF-8 become replacement characters, so any input yields some text.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // These two calls run outside the try, so any exception they throw goes uncaught and ends the
    // run.
    sql::firstFromTable(text);
    sql::batchReturnsRows(text);
    try {
        const sql::SqliteDialect dialect;
        for (const sql::ast::Statement &statement : sql::parseBatch(text))
            translate(dialect, statement);
    } catch (const sql::SqlError &) {
    }
    return 0;
}
