/*
 * Reads rows and applies changes straight through SQLite for the benchmarks' direct side. readAll
 * steps a statement opened by the server's SQLite engine and converts every cell into a QVariant,
 * keeping all rows in memory until it returns. applyUpdates turns each wire::Change into a
 * parameterized update of 名录, and runs all of them inside one immediate transaction.
 */
#pragma once
// The direct side of the benchmarks: a statement run through the server's SQLite engine in-process
// and every row read into values, as a client holds them.

#include "server/sql/sqlite_engine.h"
#include "wire/client_connection.h"

#include <QVariant>
#include <sqlite3.h>
#include <vector>

namespace bench {

// Returns the number of rows. The converted rows are thrown away on return; they exist only so
// that the cost of holding them is counted.
inline size_t readAll(sql::SqliteEngine &engine, const QString &statement)
{
    auto query = engine.openQuery(statement);
    sqlite3_stmt *s = query->stmt();
    const int n = sqlite3_column_count(s);
    std::vector<std::vector<QVariant>> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<QVariant> row(n);
        for (int i = 0; i < n; ++i) {
            // The type is read per cell because SQLite columns have no fixed type. NULL and BLOB
            // cells fall to the default case and stay invalid QVariants.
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

// Changed rows of 名录 located by all their old values, as plain updates in one transaction.
inline void applyUpdates(sqlite3 *db, const std::vector<wire::Change> &changes)
{
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    for (const wire::Change &c : changes) {
        QStringList set, where;
        for (auto it = c.newValues.cbegin(); it != c.newValues.cend(); ++it)
            set << sql::quoteIdentifier(it.key()) + "=?";
        // "is ?" is used rather than "= ?" so that a null old value matches a null cell.
        for (auto it = c.oldValues.cbegin(); it != c.oldValues.cend(); ++it)
            where << sql::quoteIdentifier(it.key()) + " is ?";
        const QString text = "update \"名录\" set " + set.join(u',') + " where " + where.join(" and ");
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &s, nullptr);
        int i = 1;
        // Parameters are bound with newValues first and then oldValues, the same order in which
        // set and where were built from the same maps. SQLite numbers them from 1, so one new
        // value and three old values bind as 1, then 2–4.
        for (const QVariantMap *values : {&c.newValues, &c.oldValues})
            for (auto it = values->cbegin(); it != values->cend(); ++it, ++i) {
                const QVariant &value = it.value();
                if (value.isNull())
                    sqlite3_bind_null(s, i);
                else if (value.typeId() == QMetaType::LongLong)
                    sqlite3_bind_int64(s, i, value.toLongLong());
                else {
                    const QByteArray t = value.toString().toUtf8();
                    sqlite3_bind_text(s, i, t.constData(), -1, SQLITE_TRANSIENT);
                }
            }
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

} // namespace bench
