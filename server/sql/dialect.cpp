/*
 * Turns the syntax tree into backend SQL text. expression() dispatches on each node kind, and
 * operand() puts a subexpression in parentheses when it binds more weakly than its position needs.
 * query(), select(), insert(), update() and the DDL methods build whole statements on top of it.
 * Table and column names pass through name(), which applies an optional spelling function and then
 * quotes. Some members, such as addition(), holdsNoNull() and storedIndexName(), give plain
 * defaults here that shape the statements the other methods build.
 */
#include "server/sql/dialect.h"

#include "server/sql/lexer.h"

#include <algorithm>

namespace sql {

using namespace ast;

namespace {

// Binding strength (the same in every backend); an operand weaker than its place is put in parentheses.
enum Precedence { OrLevel = 1, AndLevel, NotLevel, CompareLevel, AddLevel, MulLevel, ConcatLevel, UnaryLevel, Primary };

// The trailing return is reached only for a value outside the enum, which is then treated as
// primary and never wrapped.
int precedence(Binary::Op op)
{
    switch (op) {
    case Binary::Op::Or:
        return OrLevel;
    case Binary::Op::And:
        return AndLevel;
    case Binary::Op::Eq:
    case Binary::Op::NotEq:
    case Binary::Op::Less:
    case Binary::Op::Greater:
    case Binary::Op::LessEq:
    case Binary::Op::GreaterEq:
        return CompareLevel;
    case Binary::Op::Add:
    case Binary::Op::Sub:
        return AddLevel;
    case Binary::Op::Mul:
    case Binary::Op::Div:
    case Binary::Op::Mod:
        return MulLevel;
    case Binary::Op::Concat:
        return ConcatLevel;
    }
    return Primary;
}

// Predicates (like, in, is null, between) rank as comparisons, so they are wrapped as operands of
// arithmetic. Literals, columns, functions, case and subqueries are primary and never wrapped.
// Example: an And (level 2) under a Not (which needs level 3) comes out as NOT (a AND b).
int precedence(const Expr &expr)
{
    if (const auto *binary = std::get_if<Binary>(&expr.node))
        return precedence(binary->op);
    if (const auto *unary = std::get_if<Unary>(&expr.node))
        return unary->op == Unary::Op::Not ? NotLevel : UnaryLevel;
    if (std::holds_alternative<Like>(expr.node) || std::holds_alternative<InList>(expr.node)
        || std::holds_alternative<InQuery>(expr.node) || std::holds_alternative<IsNull>(expr.node)
        || std::holds_alternative<Between>(expr.node))
        return CompareLevel;
    return Primary;
}

// Each symbol carries its own blanks. Concat is written as "||"; an Add that joins strings is not
// sent here but through addition().
QLatin1StringView symbol(Binary::Op op)
{
    switch (op) {
    case Binary::Op::Or:
        return QLatin1StringView(" OR ");
    case Binary::Op::And:
        return QLatin1StringView(" AND ");
    case Binary::Op::Eq:
        return QLatin1StringView(" = ");
    case Binary::Op::NotEq:
        return QLatin1StringView(" <> ");
    case Binary::Op::Less:
        return QLatin1StringView(" < ");
    case Binary::Op::Greater:
        return QLatin1StringView(" > ");
    case Binary::Op::LessEq:
        return QLatin1StringView(" <= ");
    case Binary::Op::GreaterEq:
        return QLatin1StringView(" >= ");
    case Binary::Op::Add:
        return QLatin1StringView(" + ");
    case Binary::Op::Sub:
        return QLatin1StringView(" - ");
    case Binary::Op::Mul:
        return QLatin1StringView(" * ");
    case Binary::Op::Div:
        return QLatin1StringView(" / ");
    case Binary::Op::Mod:
        return QLatin1StringView(" % ");
    case Binary::Op::Concat:
        return QLatin1StringView(" || ");
    }
    return {};
}

QLatin1StringView negation(bool negated)
{
    return negated ? QLatin1StringView(" NOT") : QLatin1StringView();
}

// Only a numeric literal counts; a column holding numbers does not, since the tree carries no
// types.
bool isNumber(const Expr &expr)
{
    const auto *literal = std::get_if<Literal>(&expr.node);
    return literal && literal->kind == Literal::Kind::Number;
}

// String text is copied verbatim between quotes: its inner quotes are still doubled as the batch
// wrote them, which is already the escaping the output needs. Null falls through to the NULL
// below.
void appendLiteral(const Literal &literal, QString &out)
{
    switch (literal.kind) {
    case Literal::Kind::String:
        out += u'\'';
        out += literal.text;
        out += u'\'';
        return;
    case Literal::Kind::Number:
        out += literal.text;
        return;
    case Literal::Kind::Null:
        break;
    }
    out += QLatin1StringView("NULL");
}

// Appends "a, b, …", room made once.
void appendLiterals(const std::deque<Literal> &literals, QString &out)
{
    // Reserves for each literal its text plus four characters, two quotes and the ", " separator:
    // 1000 literals of 5 characters reserve 9000 more.
    qsizetype size = out.size();
    for (const Literal &literal : literals)
        size += literal.text.size() + 4;
    out.reserve(size);
    bool first = true;
    for (const Literal &literal : literals) {
        if (!first)
            out += QLatin1StringView(", ");
        appendLiteral(literal, out);
        first = false;
    }
}

// Rows of literals alone as the parser checked them, each token as its node would be emitted.
void appendLiteralRows(QStringView rows, QString &out)
{
    // Re-lexes the raw row text. Strings and numbers become literals, every word comes out as NULL
    // whatever it spells, a comma gets one blank after it, and any other token passes as written.
    // Example: "(1,null),(2,null)" gives "(1, NULL), (2, NULL)".
    Lexer lexer(rows);
    for (Token t = lexer.next(); t.kind != Token::Kind::End; t = lexer.next()) {
        if (t.kind == Token::Kind::String || t.kind == Token::Kind::Number || t.kind == Token::Kind::Word)
            appendLiteral(Literal{t.kind == Token::Kind::String   ? Literal::Kind::String
                                  : t.kind == Token::Kind::Number ? Literal::Kind::Number
                                                                  : Literal::Kind::Null,
                                  t.text},
                          out);
        else if (t.isSymbol(QLatin1StringView(",")))
            out += QLatin1StringView(", ");
        else
            out += t.text;
    }
}

// Merges the lambdas handed to std::visit into one callable with every call operator, so each
// variant alternative resolves to its own lambda.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Spelt out for compilers without deduction for aggregates (clang before 17, used for fuzzing).
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// Always quotes and doubles any inner double quote: a"b becomes "a""b". Keywords and mixed-case
// names thereby pass through unchanged.
QString Dialect::identifier(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QLatin1StringView("\"\"")) + u'"';
}

// The same rule with single quotes: O'Neil becomes 'O''Neil'.
QString Dialect::stringLiteral(const QString &value)
{
    return u'\'' + QString(value).replace(u'\'', QLatin1StringView("''")) + u'\'';
}

// A leading '#' alone marks a temporary table; createTable() emits CREATE TEMP TABLE for it.
bool Dialect::isTemporary(const QString &table)
{
    return table.startsWith(u'#');
}

// The default joins strings with a plain plus; expression() calls it only for an Add between two
// non-numeric operands.
QString Dialect::addition(const QString &left, const QString &right) const
{
    return left + QLatin1StringView(" + ") + right;
}

// The spelling function, when set, may map a name to another spelling; no function or an empty
// result keeps the name as written. The result is always quoted.
QString Dialect::name(const QString &name) const
{
    const QString spelt = spelling_ ? spelling_(name) : QString();
    return identifier(spelt.isEmpty() ? name : spelt);
}

// Prefixes the index with its table, so two tables may each have an index of the same name: table
// T and index ix give "T.ix".
QString Dialect::indexName(const QString &table, const QString &index)
{
    return table + u'.' + index;
}

QString Dialect::storedIndexName(const QString &table, const QString &index) const
{
    return indexName(table, index);
}

// Wraps only when the operand binds more weakly than required: an Add (level 5) asked for at
// MulLevel (6) becomes (a + b).
QString Dialect::operand(const Expr &expr, int minPrecedence) const
{
    const QString text = expression(expr);
    return precedence(expr) < minPrecedence ? u'(' + text + u')' : text;
}

// A run of one "and" or "or" is emitted as a balanced tree: a long "or ID=…" list stays within
// the backends' expression depth limits.
QString Dialect::chain(const Binary &binary) const
{
    // Flattens the run without recursion. pending is popped from the back, and right is pushed
    // before left, so terms come out left to right: ((a OR b) OR c) OR d gives a, b, c, d.
    std::vector<const Expr *> terms;
    std::vector<const Expr *> pending{binary.right.get(), binary.left.get()};
    while (!pending.empty()) {
        const Expr *e = pending.back();
        pending.pop_back();
        const auto *inner = std::get_if<Binary>(&e->node);
        if (inner && inner->op == binary.op) {
            pending.push_back(inner->right.get());
            pending.push_back(inner->left.get());
        } else {
            terms.push_back(e);
        }
    }
    const int level = precedence(binary.op);
    // Halves the terms recursively, so the depth grows with the log of their count: four terms
    // give (a OR b) OR (c OR d). A single term is wrapped below level + 1, so an OR inside an AND
    // run gets parentheses, while an AND inside an OR run does not.
    auto balanced = [&](auto &self, size_t from, size_t to) -> QString {
        if (to - from == 1)
            return operand(*terms[from], level + 1);
        const size_t middle = from + (to - from) / 2;
        auto half = [&](size_t a, size_t b) {
            const QString text = self(self, a, b);
            return b - a > 1 ? u'(' + text + u')' : text;
        };
        return half(from, middle) + symbol(binary.op) + half(middle, to);
    };
    return balanced(balanced, 0, terms.size());
}

QString Dialect::expression(const Expr &expr) const
{
    return std::visit(
        Overloaded{
            [](const Literal &e) -> QString {
                QString text;
                appendLiteral(e, text);
                return text;
            },
            [this](const ColumnRef &e) -> QString {
                QStringList parts;
                for (const QString &part : e.parts)
                    parts << name(part);
                return parts.join(u'.');
            },
            [this](const Star &e) -> QString {
                return e.qualifier.isEmpty() ? QStringLiteral("*") : name(e.qualifier) + ".*";
            },
            [this](const Unary &e) -> QString {
                // NOT wraps only and/or. Minus wraps anything not primary, so -(a + b) keeps its
                // group and a double negation comes out as -(-x), never as the comment marker
                // "--".
                return e.op == Unary::Op::Not ? "NOT " + operand(*e.operand, NotLevel)
                                              : "-" + operand(*e.operand, Primary);
            },
            [this](const Binary &e) -> QString {
                if (e.op == Binary::Op::Or || e.op == Binary::Op::And)
                    return chain(e);
                const int level = precedence(e.op);
                // Comparisons do not nest without parentheses.
                if (level == CompareLevel)
                    return operand(*e.left, AddLevel) + symbol(e.op) + operand(*e.right, AddLevel);
                // The others group to the left: a long "a + b + …" is a left spine, walked in a loop.
                std::vector<const Binary *> spine{&e};
                // Walks down the left while the left child is at the same level, so a - b + c
                // collects both operators. The text is then rebuilt from the innermost left
                // operand outward, and right operands need level + 1, so a - (b - c) keeps its
                // parentheses.
                for (const Binary *inner; (inner = std::get_if<Binary>(&spine.back()->left->node))
                                          && precedence(inner->op) == level;)
                    spine.push_back(inner);
                QString text = operand(*spine.back()->left, level);
                // "+" with a number on either side adds; only between other operands may it join strings.
                bool numeric = isNumber(*spine.back()->left);
                for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
                    const Expr &right = *(*it)->right;
                    const bool joins = (*it)->op == Binary::Op::Add && !numeric && !isNumber(right);
                    text = joins ? addition(text, operand(right, level + 1))
                                 : text + symbol((*it)->op) + operand(right, level + 1);
                    numeric = false;
                }
                return text;
            },
            [this](const Like &e) -> QString {
                // The last argument to like() is false only for a string literal pattern without
                // an ASCII letter: '%123%' gives false, while '%ab%' or a column pattern gives
                // true.
                const auto *literal = std::get_if<Literal>(&e.pattern->node);
                const bool letterFree = literal && literal->kind == Literal::Kind::String
                                        && std::none_of(literal->text.begin(), literal->text.end(), [](QChar c) {
                                               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
                                           });
                return like(operand(*e.value, AddLevel), operand(*e.pattern, AddLevel), e.negated, !letterFree);
            },
            [this](const InList &e) -> QString {
                QString text;
                appendInList(e, text);
                return text;
            },
            [this](const InQuery &e) -> QString {
                return operand(*e.value, AddLevel) + negation(e.negated) + " IN (" + query(*e.query) + ")";
            },
            [this](const IsNull &e) -> QString {
                return operand(*e.value, AddLevel) + (e.negated ? " IS NOT NULL" : " IS NULL");
            },
            [this](const Between &e) -> QString {
                return operand(*e.value, AddLevel) + negation(e.negated) + " BETWEEN " + operand(*e.low, AddLevel)
                       + " AND " + operand(*e.high, AddLevel);
            },
            [this](const Exists &e) -> QString { return "EXISTS (" + query(*e.query) + ")"; },
            [this](const Subquery &e) -> QString {
                // A subquery in the client's paging shape is replaced by pageBound()'s text; when
                // that text is empty, the plain subquery is written.
                if (const auto bound = pageBoundOf(*e.query))
                    if (QString text = pageBound(*bound); !text.isEmpty())
                        return text;
                return "(" + query(*e.query) + ")";
            },
            [this](const Case &e) -> QString {
                QString text = QStringLiteral("CASE");
                // With an operand, this is the simple form "CASE x WHEN v THEN …"; without one,
                // each when is a condition.
                if (e.operand)
                    text += u' ' + expression(*e.operand);
                for (const auto &[when, then] : e.whens)
                    text += " WHEN " + expression(*when) + " THEN " + expression(*then);
                if (e.otherwise)
                    text += " ELSE " + expression(*e.otherwise);
                return text + " END";
            },
            [this](const Function &e) -> QString { return function(e); },
        },
        expr.node);
}

namespace {

// Only a one-part name counts; T.ID is not a plain column.
const ColumnRef *plainColumn(const Expr &expr)
{
    const auto *column = std::get_if<ColumnRef>(&expr.node);
    return column && column->parts.size() == 1 ? column : nullptr;
}

// Names are compared without regard to case, so ID and id are the same column here.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The one select of a query that has nothing but items, from and top.
const Select *bareSelect(const Query &q)
{
    // A union or a select … into is never bare. Order by and top are left to the caller:
    // pageBoundOf wants a top on the inner select and neither on the outer.
    if (q.selects.size() != 1 || !q.into.isEmpty())
        return nullptr;
    const Select &s = q.selects.front();
    if (s.distinct || s.where || s.having || !s.groupBy.empty() || s.items.size() != 1 || s.from.size() != 1
        || !s.items.front().alias.isEmpty())
        return nullptr;
    return &s;
}

} // namespace

// The client pages with "(select max(ID) from (select top M ID from T order by ID) as T)", which a
// backend answers by handing M IDs through a subquery to the aggregate. The M-th ID straight off the ID
// order is the same value; with fewer than M rows the max of them all is.
std::optional<Dialect::PageBound> Dialect::pageBoundOf(const Query &outer) const
{
    const Select *top = bareSelect(outer);
    if (!top || top->top || !outer.orderBy.empty())
        return std::nullopt;
    const auto *max = std::get_if<Function>(&top->items.front().expr->node);
    const auto *derived = std::get_if<DerivedTable>(&top->from.front()->node);
    if (!max || max->kind != Function::Kind::Max || max->distinct || max->args.size() != 1 || !derived)
        return std::nullopt;
    const ColumnRef *id = plainColumn(*max->args.front());
    const Query &inner = *derived->query;
    const Select *first = bareSelect(inner);
    // The inner select needs a top of at least 1 and a single ascending order, on the same
    // unqualified column the max reads.
    if (!id || !first || !first->top || *first->top < 1 || inner.orderBy.size() != 1
        || inner.orderBy.front().descending)
        return std::nullopt;
    const ColumnRef *item = plainColumn(*first->items.front().expr);
    const ColumnRef *order = plainColumn(*inner.orderBy.front().expr);
    const auto *table = std::get_if<NamedTable>(&first->from.front()->node);
    if (!item || !order || !table || !sameName(item->parts.front(), id->parts.front())
        || !sameName(order->parts.front(), id->parts.front()))
        return std::nullopt;
    // The offset is M - 1: for top 50 the bound is the row at offset 49 in ID order, the 50th. The
    // table text keeps its alias, and the unquoted table and column names go along as well.
    return PageBound{name(id->parts.front()),
                     name(table->name) + (table->alias.isEmpty() ? QString() : " AS " + name(table->alias)),
                     *first->top - 1, table->name, id->parts.front()};
}

// Joins the rendered expressions with ", "; an empty vector gives empty text.
QString Dialect::list(const std::vector<ExprPtr> &exprs) const
{
    QString text;
    for (size_t i = 0; i < exprs.size(); ++i) {
        if (i > 0)
            text += QLatin1StringView(", ");
        text += expression(*exprs[i]);
    }
    return text;
}

// By default no column is known to hold no nulls, so query() always takes the direction from
// orderDirection().
bool Dialect::holdsNoNull(const QString &, const QString &) const
{
    return false;
}

// By default no order is given, so distinctOrder(Query) is empty and query() writes a plain
// DISTINCT select.
QString Dialect::distinctOrder(const NamedTable &, const QString &, const QString &) const
{
    return {};
}

// SQLite gives a distinct select's rows in the order it first meets them, and the client builds lists
// and trees in that order. A distinct select of plain items from one table keeps it on every backend:
// its items are grouped and the groups sorted as SQLite's scan meets them.
QString Dialect::distinctOrder(const Query &q) const
{
    // Only a single distinct select over one named table, with no order, group by or having of its
    // own, is considered.
    if (q.selects.size() != 1 || !q.orderBy.empty())
        return {};
    const Select &s = q.selects.front();
    if (!s.distinct || !s.groupBy.empty() || s.having || s.from.size() != 1)
        return {};
    const auto *table = std::get_if<NamedTable>(&s.from.front()->node);
    if (!table)
        return {};
    // A star cannot be grouped by position, and grouping by an aggregate's position is not valid,
    // so either leaves the select as it is.
    for (const SelectItem &item : s.items) {
        if (std::holds_alternative<Star>(item.expr->node))
            return {};
        const auto *function = std::get_if<Function>(&item.expr->node);
        if (function
            && (function->kind == Function::Kind::Count || function->kind == Function::Kind::Max
                || function->kind == Function::Kind::Min || function->kind == Function::Kind::Sum
                || function->kind == Function::Kind::Avg))
            return {};
    }
    // The leading item's last name part is passed only when that item is a column and there is no
    // where; otherwise the name is empty. The alias, when present, stands for the table.
    const ColumnRef *leading = std::get_if<ColumnRef>(&s.items.front().expr->node);
    return distinctOrder(*table, name(table->alias.isEmpty() ? table->name : table->alias),
                         leading && !s.where ? leading->parts.back() : QString());
}

// An in-list, the shape of a long condition, goes straight into the statement's text.
void Dialect::appendWhere(const Expr &condition, QString &text) const
{
    text += QLatin1StringView(" WHERE ");
    if (const auto *in = std::get_if<InList>(&condition.node))
        appendInList(*in, text);
    else
        text += expression(condition);
}

// Items take precedence: the bare literals are written only when items is empty.
void Dialect::appendInList(const InList &in, QString &text) const
{
    text += operand(*in.value, AddLevel);
    text += negation(in.negated);
    text += QLatin1StringView(" IN (");
    if (in.items.empty())
        appendLiterals(in.literals, text);
    else
        text += list(in.items);
    text += u')';
}

// With grouped set, DISTINCT is dropped and every item is grouped by position instead: three items
// give GROUP BY 1, 2, 3. distinctOrder() chooses this only for a select without its own group by,
// so the two GROUP BY clauses never both appear.
QString Dialect::select(const Select &s, bool grouped) const
{
    QString text = QStringLiteral("SELECT ");
    if (s.distinct && !grouped)
        text += QLatin1StringView("DISTINCT ");
    QStringList items;
    for (const SelectItem &item : s.items)
        items << (item.alias.isEmpty() ? expression(*item.expr)
                                       : expression(*item.expr) + " AS " + name(item.alias));
    text += items.join(QLatin1StringView(", "));
    if (!s.from.empty()) {
        std::vector<const TableRef *> refs;
        for (const TableRefPtr &ref : s.from)
            refs.push_back(ref.get());
        text += " FROM " + tableRefs(refs);
    }
    if (s.where)
        appendWhere(*s.where, text);
    if (grouped) {
        QStringList positions;
        for (size_t i = 1; i <= s.items.size(); ++i)
            positions << QString::number(i);
        text += " GROUP BY " + positions.join(QLatin1StringView(", "));
    }
    if (!s.groupBy.empty())
        text += " GROUP BY " + list(s.groupBy);
    if (s.having)
        text += " HAVING " + expression(*s.having);
    return text;
}

QString Dialect::query(const Query &q) const
{
    // A top becomes a trailing LIMIT: top 10 gives " LIMIT 10".
    auto limit = [](const Select &s) { return s.top ? QStringLiteral(" LIMIT %1").arg(*s.top) : QString(); };
    // When distinctOrder() yields an order, the grouped select with that ORDER BY replaces the
    // whole ordinary path below.
    if (const QString order = distinctOrder(q); !order.isEmpty())
        return select(q.selects.front(), true) + " ORDER BY " + order + limit(q.selects.front());
    QString text;
    for (size_t i = 0; i < q.selects.size(); ++i) {
        const Select &s = q.selects[i];
        if (i > 0)
            text += q.unionAll[i - 1] ? QLatin1StringView(" UNION ALL ") : QLatin1StringView(" UNION ");
        // LIMIT goes only after the last member of a union.
        if (q.selects.size() > 1 && s.top)
            text += limitedUnionMember(select(s), *s.top);
        else
            text += select(s);
    }
    if (!q.orderBy.empty()) {
        QStringList items;
        // A select from one table (no join, which could bring NULLs) ordered by a column of it.
        const NamedTable *table = q.selects.size() == 1 && q.selects.front().from.size() == 1
                                      ? std::get_if<NamedTable>(&q.selects.front().from.front()->node)
                                      : nullptr;
        for (const OrderItem &item : q.orderBy) {
            // Not a select item's alias, which orders by that item instead.
            const ColumnRef *column = plainColumn(*item.expr);
            if (table && column && std::any_of(q.selects.front().items.cbegin(), q.selects.front().items.cend(),
                                      [&](const SelectItem &s) { return sameName(s.alias, column->parts.front()); }))
                column = nullptr;
            // When the table is known and holdsNoNull() holds for the column, only DESC is
            // written, or nothing for ascending; otherwise orderDirection() supplies the direction
            // text.
            items << expression(*item.expr)
                         + (table && column && holdsNoNull(table->name, column->parts.front())
                                ? QString(item.descending ? QStringLiteral(" DESC") : QString())
                                : orderDirection(item.descending));
        }
        text += " ORDER BY " + items.join(QLatin1StringView(", "));
    }
    // A single select gets its LIMIT at the very end, after ORDER BY; union members with a top
    // were handled in the loop above.
    if (q.selects.size() == 1)
        text += limit(q.selects.front());
    return text;
}

QString Dialect::tableRef(const TableRef &ref) const
{
    // An empty alias adds nothing; any other alias is written as " AS " with the quoted name.
    auto alias = [this](const QString &a) { return a.isEmpty() ? QString() : " AS " + name(a); };
    return std::visit(
        Overloaded{
            [&](const NamedTable &t) -> QString { return name(t.name) + alias(t.alias); },
            [&](const DerivedTable &t) -> QString { return "(" + query(*t.query) + ")" + alias(t.alias); },
            [&](const Join &t) -> QString {
                // Joins nest through left and right, so a chain of joins is rendered recursively
                // in the order it was parsed.
                return tableRef(*t.left)
                       + (t.kind == Join::Kind::Left ? QLatin1StringView(" LEFT JOIN ") : QLatin1StringView(" JOIN "))
                       + tableRef(*t.right) + " ON " + expression(*t.on);
            },
        },
        ref.node);
}

QString Dialect::tableRefs(const std::vector<const TableRef *> &refs) const
{
    QStringList parts;
    for (const TableRef *ref : refs)
        parts << tableRef(*ref);
    return parts.join(QLatin1StringView(", "));
}

QString Dialect::insert(const Insert &s, const QStringList &columns) const
{
    QString text = "INSERT INTO " + name(s.table);
    // With no columns the list is omitted entirely, and the values follow the table's column
    // order.
    if (!columns.isEmpty()) {
        QStringList names;
        for (const QString &column : columns)
            names << name(column);
        text += " (" + names.join(QLatin1StringView(", ")) + ")";
    }
    if (s.query)
        return text + u' ' + query(*s.query);
    // One buffer for the whole text; the literal rows come out at most half again as long as written
    // (a blank after each comma).
    text.reserve(text.size() + 16 + s.literalRows.size() * 3 / 2 + qsizetype(s.rows.size()) * 64);
    text += QLatin1StringView(" VALUES ");
    appendLiteralRows(s.literalRows, text);
    for (size_t i = 0; i < s.rows.size(); ++i) {
        // A comma separates expression rows from each other and, when literal rows came first,
        // from those rows.
        if (i > 0 || !s.literalRows.isEmpty())
            text += QLatin1StringView(", ");
        text += u'(' + list(s.rows[i]) + u')';
    }
    return text;
}

// SQL Server names the target again in "from"; the backends' UPDATE … FROM must leave it out.
QString Dialect::update(const Update &s) const
{
    QString table = s.table;
    QString alias;
    std::vector<const TableRef *> others;
    bool targetFound = false;
    for (const TableRefPtr &ref : s.from) {
        const auto *named = std::get_if<NamedTable>(&ref->node);
        // The first named table whose alias, or whose name when it has none, equals the target
        // without regard to case becomes the target; any later match stays in FROM. Example:
        // "update T set … from Orders T, Lines L" gives UPDATE "Orders" AS "T" … FROM "Lines" AS
        // "L".
        const bool isTarget = named && !targetFound
                              && (named->alias.isEmpty() ? named->name.compare(s.table, Qt::CaseInsensitive) == 0
                                                         : named->alias.compare(s.table, Qt::CaseInsensitive) == 0);
        if (isTarget) {
            targetFound = true;
            table = named->name;
            alias = named->alias;
        } else {
            others.push_back(ref.get());
        }
    }
    // When no entry matches, the target stays as written, with no alias.
    QString text = "UPDATE " + name(table);
    if (!alias.isEmpty())
        text += " AS " + name(alias);
    QStringList assignments;
    for (const Assignment &a : s.assignments)
        assignments << name(a.column) + " = " + expression(*a.value);
    text += " SET " + assignments.join(QLatin1StringView(", "));
    if (!others.empty())
        text += " FROM " + tableRefs(others);
    if (s.where)
        appendWhere(*s.where, text);
    return text;
}

QString Dialect::deleteRows(const Delete &s) const
{
    QString text = "DELETE FROM " + name(s.table);
    if (s.where)
        appendWhere(*s.where, text);
    return text;
}

QString Dialect::dropTable(const DropTable &s) const
{
    return "DROP TABLE " + name(s.table);
}

// Unqualified, the index goes to the schema of its table, so "#x" tables get temporary indexes.
QString Dialect::createIndex(const CreateIndex &s) const
{
    QStringList columns;
    for (const QString &column : s.columns)
        columns << name(column);
    // The table's spelling comes from spelling_ when it gives one, and the index name is built
    // from that spelling. Both are quoted with identifier() directly, since name() would apply the
    // spelling again.
    const QString table = spelling_ && !spelling_(s.table).isEmpty() ? spelling_(s.table) : s.table;
    return "CREATE INDEX " + identifier(storedIndexName(table, s.name)) + " ON " + identifier(table) + " ("
           + columns.join(QLatin1StringView(", ")) + ")";
}

QString Dialect::createTable(const CreateTable &s) const
{
    QStringList definitions;
    for (const ColumnDef &column : s.columns)
        definitions << columnDefinition(column);
    return createTable(s.table, definitions);
}

QString Dialect::createTable(const QString &table, const QStringList &columnDefinitions) const
{
    // A "#" table is created as temporary, and its name is quoted as written, '#' included.
    return QLatin1StringView(isTemporary(table) ? "CREATE TEMP TABLE " : "CREATE TABLE ") + identifier(table) + " ("
           + columnDefinitions.join(QLatin1StringView(", ")) + ")";
}

QString Dialect::addColumn(const AddColumn &s) const
{
    return "ALTER TABLE " + name(s.table) + " ADD COLUMN " + columnDefinition(s.column);
}

QString Dialect::columnDefinition(const ColumnDef &column) const
{
    // An identity column is wholly replaced by identityDefinition(), so its primary-key and null
    // flags are not written here.
    if (column.identity)
        return identityDefinition(column.name);
    QString text = identifier(column.name) + u' ' + columnType(column);
    if (column.primaryKey)
        text += QLatin1StringView(" PRIMARY KEY");
    // nullable is optional: only an explicit not null adds NOT NULL, while an unset value or an
    // explicit null leaves the backend's default.
    if (column.nullable == false)
        text += QLatin1StringView(" NOT NULL");
    return text;
}

} // namespace sql
