#pragma once
// The direct side of the benchmarks: a statement run through the server's SQLite engine in-process
// and every row read into values, as a client holds them.

#include "server/sql/sqlite_engine.h"

#include <QVariant>
#include <sqlite3.h>
#include <vector>

namespace bench {

inline size_t readAll(sql::SqliteEngine &engine, const QString &statement)
{
    auto query = engine.openQuery(statement);
    sqlite3_stmt *s = query->stmt();
    const int n = sqlite3_column_count(s);
    std::vector<std::vector<QVariant>> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<QVariant> row(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER: row[i] = qint64(sqlite3_column_int64(s, i)); break;
            case SQLITE_FLOAT: row[i] = sqlite3_column_double(s, i); break;
            case SQLITE_TEXT:
                row[i] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i)),
                                           sqlite3_column_bytes(s, i));
                break;
            default: break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows.size();
}

} // namespace bench
