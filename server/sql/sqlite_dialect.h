#pragma once
// SQLite text for the syntax tree.

#include "server/sql/dialect.h"

namespace sql {

class SqliteDialect : public Dialect {
public:
    // "temp" for "#x" tables, "main" for the others.
    static QString schemaOf(const QString &table);
    static QString identityColumn(const QString &name);

    QString identityDefinition(const QString &name) const override { return identityColumn(name); }
    // The declared type as written ("varchar(60)"), which the column keeps.
    QString columnType(const ast::ColumnDef &column) const override;

protected:
    QString pageBound(const PageBound &bound) const override;
    QString function(const ast::Function &function) const override;
    QString like(const QString &value, const QString &pattern, bool negated, bool caseless) const override;
    QString limitedUnionMember(const QString &select, qint64 top) const override;
    QString orderDirection(bool descending) const override;
    // SQLite's "+" takes strings as numbers; sqlplus(), which the engine provides, tells them apart.
    QString addition(const QString &left, const QString &right) const override;
};

} // namespace sql
