#pragma once
// Backend SQL text for the syntax tree: the statement shapes and identifier rules every backend shares,
// with the points where backends differ left to each backend's dialect. Statements that take several
// backend steps (select into, alter column) are put together by the engine from these pieces.

#include "server/sql/ast.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sql {

class Dialect {
public:
    virtual ~Dialect() = default;

    // "name" with inner double quotes doubled.
    static QString identifier(const QString &name);
    static QString stringLiteral(const QString &value);
    // "#x" tables live in the connection's temp schema.
    static bool isTemporary(const QString &table);
    // Index names are per table in SQL Server, per schema in the backends.
    static QString indexName(const QString &table, const QString &index);
    // The name the backend keeps for indexName(): the same where the backend has room for it.
    virtual QString storedIndexName(const QString &table, const QString &index) const;

    // The client spells names in any letter case; `spelling` gives the catalog's spelling of a table,
    // column or alias name (empty when it knows none), and every name is emitted in it.
    void setSpelling(std::function<QString(const QString &)> spelling) { spelling_ = std::move(spelling); }
    // The name quoted, in the catalog's spelling where known.
    QString name(const QString &name) const;

    // The column that numbers rows itself and never reuses a number.
    virtual QString identityDefinition(const QString &name) const = 0;
    // The backend's type for a declared SQL Server type.
    virtual QString columnType(const ast::ColumnDef &column) const = 0;

    QString expression(const ast::Expr &expr) const;
    // The query without its "into".
    QString query(const ast::Query &query) const;
    QString insert(const ast::Insert &insert, const QStringList &columns) const;
    QString update(const ast::Update &update) const;
    QString deleteRows(const ast::Delete &statement) const;
    QString dropTable(const ast::DropTable &statement) const;
    QString createIndex(const ast::CreateIndex &statement) const;
    QString createTable(const ast::CreateTable &statement) const;
    // CREATE TABLE from column definitions already in backend text.
    QString createTable(const QString &table, const QStringList &columnDefinitions) const;
    QString addColumn(const ast::AddColumn &statement) const;
    QString columnDefinition(const ast::ColumnDef &column) const;

protected:
    // The client's page bound "(select max(ID) from (select top M ID from T order by ID) as T)".
    struct PageBound {
        QString column; // quoted
        QString source; // the quoted table, with its alias
        qint64 offset;  // M - 1
        QString table, id; // as the client names them
    };
    std::optional<PageBound> pageBoundOf(const ast::Query &query) const;
    // The backend's text for the page bound; empty for the plain subquery.
    virtual QString pageBound(const PageBound &bound) const = 0;
    virtual QString function(const ast::Function &function) const = 0;
    // LIKE without regard to ASCII letter case, no escape character. `caseless` is false when the
    // pattern is a string without ASCII letters, where folding their case changes nothing.
    virtual QString like(const QString &value, const QString &pattern, bool negated, bool caseless) const = 0;
    // One member of a union that has its own top.
    virtual QString limitedUnionMember(const QString &select, qint64 top) const = 0;
    // NULLs come first in ascending order, as SQL Server sorts them.
    virtual QString orderDirection(bool descending) const = 0;
    // Whether a column of a table (names as written) is known to hold no NULL, so that ordering by it
    // needs no word on where NULLs go.
    virtual bool holdsNoNull(const QString &table, const QString &column) const;
    // "+" where neither side is known to be a string: SQL Server joins two strings and adds the rest.
    virtual QString addition(const QString &left, const QString &right) const;
    // The order by terms that put the groups of a distinct select of `table` (named by `qualifier` in the
    // query) in the order SQLite's scan meets them; `leadingColumn` is the first item when it is a column
    // of the table and no where clause picks the rows. Empty where the backend's distinct gives that order
    // itself or the order is unknown.
    virtual QString distinctOrder(const ast::NamedTable &table, const QString &qualifier,
                                  const QString &leadingColumn) const;
    QString list(const std::vector<ast::ExprPtr> &exprs) const;

private:
    QString operand(const ast::Expr &expr, int minPrecedence) const;
    QString chain(const ast::Binary &binary) const;
    void appendWhere(const ast::Expr &condition, QString &text) const;
    void appendInList(const ast::InList &in, QString &text) const;
    // `grouped`: the items grouped instead of distinct.
    QString select(const ast::Select &select, bool grouped = false) const;
    // For a distinct select that only an order by puts in SQLite's order, that order.
    QString distinctOrder(const ast::Query &query) const;
    QString tableRef(const ast::TableRef &ref) const;
    QString tableRefs(const std::vector<const ast::TableRef *> &refs) const;

    std::function<QString(const QString &)> spelling_;
};

} // namespace sql
