#pragma once
// PostgreSQL text for the syntax tree.

#include "server/sql/dialect.h"

namespace sql {

class PgDialect : public Dialect {
public:
    // The domain that holds SQL Server's bit (0 or 1, compared and summed as a number).
    static constexpr auto BitType = "sqlbit";
    // The longest name PostgreSQL keeps whole, in UTF-8 bytes.
    static constexpr qsizetype MaxNameBytes = 63;
    // What a new account set's schema holds besides its tables: the bit domain, and "+" joining two
    // strings as SQL Server's does.
    static QStringList schemaSupport();

    // How a table's rows are met in a scan: by its identity column (as the catalog spells it), by "ctid"
    // for a table without one; empty for a view or an unknown name. And whether an index leads with a
    // given column, which SQLite's distinct then scans.
    struct RowOrder {
        QString column;
        bool leadingIndexed = false;
    };
    void setRowOrder(std::function<RowOrder(const QString &table, const QString &leadingColumn)> rowOrder)
    {
        rowOrder_ = std::move(rowOrder);
    }

    // Whether a table's column holds no NULL: sorting it then needs no word on where NULLs go, and an
    // index on it gives its order.
    void setNeverNull(std::function<bool(const QString &table, const QString &column)> neverNull)
    {
        neverNull_ = std::move(neverNull);
    }

    // Longer than PostgreSQL's 63 bytes, the name is cut and marked with a hash of the whole, so that
    // names alike at the start stay apart.
    QString storedIndexName(const QString &table, const QString &index) const override;
    QString identityDefinition(const QString &name) const override;
    QString columnType(const ast::ColumnDef &column) const override;

protected:
    QString pageBound(const PageBound &bound) const override;
    QString function(const ast::Function &function) const override;
    QString like(const QString &value, const QString &pattern, bool negated, bool caseless) const override;
    QString limitedUnionMember(const QString &select, qint64 top) const override;
    QString orderDirection(bool descending) const override;
    bool holdsNoNull(const QString &table, const QString &column) const override;
    // PostgreSQL's distinct comes out in hash or sort order.
    QString distinctOrder(const ast::NamedTable &table, const QString &qualifier,
                          const QString &leadingColumn) const override;

private:
    QString charIndex(const ast::Function &function) const;
    QString convert(const ast::Function &function) const;

    std::function<RowOrder(const QString &, const QString &)> rowOrder_;
    std::function<bool(const QString &, const QString &)> neverNull_;
};

} // namespace sql
