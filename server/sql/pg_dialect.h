#pragma once
// PostgreSQL text for the syntax tree.

#include "server/sql/dialect.h"

namespace sql {

class PgDialect : public Dialect {
public:
    // The domain that holds SQL Server's bit (0 or 1, compared and summed as a number).
    static constexpr auto BitType = "sqlbit";
    // What a new account set's schema holds besides its tables: the bit domain, and "+" joining two
    // strings as SQL Server's does.
    static QStringList schemaSupport();

    QString identityDefinition(const QString &name) const override;
    QString columnType(const ast::ColumnDef &column) const override;

protected:
    QString pageBound(const PageBound &bound) const override;
    QString function(const ast::Function &function) const override;
    QString like(const QString &value, const QString &pattern, bool negated) const override;
    QString limitedUnionMember(const QString &select, qint64 top) const override;
    QString orderDirection(bool descending) const override;
};

} // namespace sql
