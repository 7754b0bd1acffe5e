/*
 * Supplies the SQLite spellings the Dialect base asks for: column type and identity text,
 * aggregate and scalar functions, LIKE, page bounds, limits on union members, sort direction and
 * addition. Several forms call functions the engine provides (sqlplus, sqlconvert, sqlcharindex)
 * in place of SQLite built-ins. Each method only builds text from already rendered pieces and runs
 * nothing.
 */
#include "server/sql/sqlite_dialect.h"

namespace sql {

using namespace ast;

QString SqliteDialect::schemaOf(const QString &table)
{
    // Example: "#x" gives "temp", "orders" gives "main".
    return isTemporary(table) ? QStringLiteral("temp") : QStringLiteral("main");
}

QString SqliteDialect::identityColumn(const QString &name)
{
    // SQLite takes AUTOINCREMENT only on INTEGER PRIMARY KEY, so an identity column takes that
    // form whatever type the client named.
    return identifier(name) + QLatin1StringView(" INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString SqliteDialect::columnType(const ColumnDef &column) const
{
    // Example: typeName "varchar" with typeArgs {60} gives "varchar(60)", {18,2} gives
    // "decimal(18,2)", and no args give the bare name.
    if (column.typeArgs.isEmpty())
        return column.typeName;
    QStringList args;
    for (int arg : column.typeArgs)
        args << QString::number(arg);
    return column.typeName + u'(' + args.join(u',') + u')';
}

// The second member is read only when the first gives no row.
QString SqliteDialect::pageBound(const PageBound &b) const
{
    // The innermost LIMIT 1 OFFSET picks the value at position offset in column order, and the
    // outer LIMIT 1 keeps it when it exists, otherwise max(column). Example: offset 100 over 80
    // rows yields the largest value, and an empty source yields NULL.
    return QStringLiteral("(SELECT %1 FROM (SELECT * FROM (SELECT %1 FROM %2 ORDER BY %1 LIMIT 1 OFFSET %3)"
                          " UNION ALL SELECT max(%1) FROM %2) LIMIT 1)")
        .arg(b.column, b.source)
        .arg(b.offset);
}

QString SqliteDialect::function(const Function &f) const
{
    const QString args = list(f.args);
    // DISTINCT applies only to the aggregates; the scalar functions below take the bare argument
    // list.
    const QString aggregateArgs = (f.distinct ? QStringLiteral("DISTINCT ") : QString()) + args;
    switch (f.kind) {
    case Function::Kind::Count:
        // When star is set, count(*) is written and any DISTINCT or args are dropped.
        return f.star ? QStringLiteral("count(*)") : "count(" + aggregateArgs + ")";
    case Function::Kind::Max:
        return "max(" + aggregateArgs + ")";
    case Function::Kind::Min:
        return "min(" + aggregateArgs + ")";
    case Function::Kind::Sum:
        return "sum(" + aggregateArgs + ")";
    case Function::Kind::Avg:
        return "avg(" + aggregateArgs + ")";
    case Function::Kind::Len:
        // len() leaves out trailing blanks.
        return "length(rtrim(" + args + "))";
    case Function::Kind::IsNull:
        return "ifnull(" + args + ")";
    case Function::Kind::Substring:
        return "substr(" + args + ")";
    case Function::Kind::Upper:
        return "upper(" + args + ")";
    case Function::Kind::Lower:
        return "lower(" + args + ")";
    case Function::Kind::LTrim:
        return "ltrim(" + args + ")";
    case Function::Kind::RTrim:
        return "rtrim(" + args + ")";
    case Function::Kind::GetDate:
        // Local time, not UTC; any arguments are dropped.
        return QStringLiteral("datetime('now', 'localtime')");
    case Function::Kind::CharIndex:
        return "sqlcharindex(" + args + ")";
    case Function::Kind::Convert:
        // The engine's sqlconvert() takes the target's fields as numbers.
        return QStringLiteral("sqlconvert(%1, %2, %3, %4, %5)")
            .arg(args)
            .arg(int(f.target.kind))
            .arg(f.target.length)
            .arg(f.target.scale)
            .arg(f.target.style);
    }
    // Reached only for a kind outside the cases above; it gives empty text.
    return {};
}

// SQLite's LIKE ignores ASCII letter case and has no escape character unless given one.
QString SqliteDialect::like(const QString &value, const QString &pattern, bool negated, bool) const
{
    // The caseless flag is not used; value and pattern are joined as rendered.
    return value + (negated ? QLatin1StringView(" NOT LIKE ") : QLatin1StringView(" LIKE ")) + pattern;
}

QString SqliteDialect::limitedUnionMember(const QString &select, qint64 top) const
{
    // SQLite allows LIMIT only at the end of a compound SELECT, so a member's own limit goes
    // inside a subquery.
    return QStringLiteral("SELECT * FROM (%1 LIMIT %2)").arg(select).arg(top);
}

// SQLite sorts NULLs first already.
QString SqliteDialect::orderDirection(bool descending) const
{
    // Ascending is SQLite's default, so nothing is written for it.
    return descending ? QStringLiteral(" DESC") : QString();
}

QString SqliteDialect::addition(const QString &left, const QString &right) const
{
    // Both operands arrive rendered, left first.
    return "sqlplus(" + left + ", " + right + ")";
}

} // namespace sql
