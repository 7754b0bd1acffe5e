/*
 * Recursive-descent parser that turns a batch of client SQL into ast::Statement values. Parser
 * pulls tokens lazily from Lexer into a deque: peek() fills it and take() drains it, so a few
 * tokens of lookahead need no token list. Statement methods dispatch on the leading keyword.
 * Expressions descend by precedence from or through and, not, comparisons, + and -, * / % and
 * prefix signs down to primary terms, and the Nesting guard counts the depth of those recursions
 * in depth_. Two shortcuts shape the tree: leading insert rows of bare literals are kept as a span
 * of the batch text, and or-chains of equalities on one column become in-lists.
 */
#include "server/sql/parser.h"

#include "server/sql/lexer.h"
#include "server/sql/sql_error.h"
#include "wire/sql_names.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <deque>
#include <limits>

namespace sql {

using namespace ast;

namespace {

using wire::reservedWords;
using wire::statementWords;

// Arity bounds, and whether distinct or all may follow the opening bracket; functionCall() checks
// the argument count against minArgs..maxArgs once all the arguments are read.
struct FunctionInfo {
    Function::Kind kind;
    int minArgs, maxArgs;
    bool aggregate;
};

const QHash<QString, FunctionInfo> &functions()
{
    using K = Function::Kind;
    // Keys are lower case and functionCall() lowercases the call's name, so "COUNT" and "count"
    // match. convert is absent because functionCall() sends it to convert() before this lookup.
    static const QHash<QString, FunctionInfo> table{
        {"count", {K::Count, 1, 1, true}},     {"max", {K::Max, 1, 1, true}},
        {"min", {K::Min, 1, 1, true}},         {"sum", {K::Sum, 1, 1, true}},
        {"avg", {K::Avg, 1, 1, true}},         {"len", {K::Len, 1, 1, false}},
        {"isnull", {K::IsNull, 2, 2, false}},  {"substring", {K::Substring, 3, 3, false}},
        {"upper", {K::Upper, 1, 1, false}},    {"lower", {K::Lower, 1, 1, false}},
        {"ltrim", {K::LTrim, 1, 1, false}},    {"rtrim", {K::RTrim, 1, 1, false}},
        {"getdate", {K::GetDate, 0, 0, false}}, {"charindex", {K::CharIndex, 2, 3, false}}};
    return table;
}

// Column types a client may declare.
const QSet<QString> &typeNames()
{
    // columnDef() looks the type word up in lower case; lengths are checked separately by
    // checkLength().
    static const QSet<QString> names{"varchar", "nvarchar", "char",    "nchar",    "text",  "ntext",        "int",
                                     "integer", "smallint", "tinyint", "bigint",   "float", "real",         "money",
                                     "numeric", "decimal",  "bit",     "datetime", "date",  "smalldatetime"};
    return names;
}

template <typename T> ExprPtr make(T node)
{
    // Every node kind is wrapped the same way, as one heap Expr holding the node.
    return std::make_unique<Expr>(std::move(node));
}

// Whether SQL Server types the expression as a string, which turns "+" into concatenation.
bool isString(const Expr &e)
{
    if (const auto *literal = std::get_if<Literal>(&e.node))
        return literal->kind == Literal::Kind::String;
    // Only a concatenation already built counts, so ('a' + 'b') + x stays a concatenation while (1
    // + 2) + x stays a sum.
    if (const auto *binary = std::get_if<Binary>(&e.node))
        return binary->op == Binary::Op::Concat;
    if (const auto *function = std::get_if<Function>(&e.node)) {
        switch (function->kind) {
        case Function::Kind::Substring:
        case Function::Kind::Upper:
        case Function::Kind::Lower:
        case Function::Kind::LTrim:
        case Function::Kind::RTrim:
            return true;
        case Function::Kind::Convert:
            return function->target.kind == ConvertTarget::Kind::Text
                   || function->target.kind == ConvertTarget::Kind::FixedText;
        default:
            return false;
        }
    }
    // Column references and every other node count as not strings, so "a + b" over two columns is
    // built as Add whatever the columns' types.
    return false;
}

Literal literalOf(const Token &t)
{
    switch (t.kind) {
    case Token::Kind::String:
        return {Literal::Kind::String, t.text};
    case Token::Kind::Number:
        return {Literal::Kind::Number, t.text};
    default:
        // Any other token, such as the null word taken by insert() and the in-list code, gives the
        // default Literal, the same node primary() builds for null.
        return {};
    }
}

// The column and literal of "col = literal", a literal other than null.
std::pair<const ColumnRef *, const Literal *> equality(const Expr &e)
{
    const auto *binary = std::get_if<Binary>(&e.node);
    // Only the column-on-the-left form counts: "1 = id", "id = -1" (a minus node, not a literal)
    // and "id = null" all give an empty pair.
    if (!binary || binary->op != Binary::Op::Eq)
        return {};
    const auto *column = std::get_if<ColumnRef>(&binary->left->node);
    const auto *literal = std::get_if<Literal>(&binary->right->node);
    if (!column || !literal || literal->kind == Literal::Kind::Null)
        return {};
    return {column, literal};
}

// Names alike but for ASCII letter case, as the backends match them.
bool sameColumn(const ColumnRef &a, const ColumnRef &b)
{
    // Different part counts differ, so "T.id" and "id" are not the same column.
    if (a.parts.size() != b.parts.size())
        return false;
    for (qsizetype i = 0; i < a.parts.size(); ++i) {
        const QString &x = a.parts[i], &y = b.parts[i];
        if (x.size() != y.size())
            return false;
        for (qsizetype k = 0; k < x.size(); ++k) {
            const char16_t c = x[k].unicode(), d = y[k].unicode();
            // Characters at or above 128 must match exactly; ASCII letters match in either case,
            // e.g. "Id" and "ID".
            if (c != d && (c >= 128 || d >= 128 || QChar::toLower(c) != QChar::toLower(d)))
                return false;
        }
    }
    return true;
}

// The column's name with ASCII letters in lower case, alike for the names sameColumn() takes as one.
QString columnKey(const ColumnRef &column)
{
    // E.g. "T.ID" gives "t.id". A quoted name holding a point, such as [a.b], shares its key with
    // a.b, which is why expression() checks sameColumn() before folding.
    QString key = column.parts.join(u'.');
    for (QChar &c : key)
        if (c.unicode() < 128)
            c = c.toLower();
    return key;
}

// Each level of brackets, subqueries, case and prefix operators costs stack on the session's thread
// (here and in the emitter); the client's own statements nest a few levels.
constexpr int MaxNesting = 200;

// One Parser reads one batch from left to right; lexer_, lookahead_ and depth_ are its only state.
class Parser {
public:
    explicit Parser(const QString &text) : lexer_(text) {}

    std::vector<Statement> batch()
    {
        std::vector<Statement> statements;
        while (!atEnd()) {
            // A lone ";" is an empty statement and is skipped.
            if (acceptSymbol(";"))
                continue;
            statements.push_back(statement());
            const Token &t = peek();
            // After a statement only the end, a ";" or the first word of another statement may
            // follow. So "select 1 select 2" holds two statements, while "select 1 2" is refused.
            if (!atEnd() && !t.isSymbol(QLatin1StringView(";"))
                && !(t.kind == Token::Kind::Word && statementWords().contains(t.text.toString().toLower())))
                unexpected();
        }
        return statements;
    }

private:
    class Nesting {
    public:
        explicit Nesting(Parser &parser) : parser_(parser)
        {
            // The count rises before the nested rule runs and the destructor lowers it when the
            // rule returns, so depth_ holds the current depth.
            if (++parser_.depth_ > MaxNesting)
                throw SqlError(QStringLiteral("SQL语句嵌套过深"));
        }
        ~Nesting() { --parser_.depth_; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &parser_;
    };

    // --- tokens ---

    // Valid until the next take().
    const Token &peek(size_t ahead = 0) const
    {
        // Reads tokens until the wanted position is buffered or End has been buffered; past End,
        // the last buffered token, End, is returned.
        while (lookahead_.size() <= ahead && (lookahead_.empty() || lookahead_.back().kind != Token::Kind::End))
            lookahead_.push_back(lexer_.next());
        return lookahead_[std::min(ahead, lookahead_.size() - 1)];
    }
    bool atEnd() const { return peek().kind == Token::Kind::End; }
    Token take()
    {
        const Token t = peek();
        // End is never popped, so taking at the end keeps returning End and atEnd() stays true.
        if (t.kind != Token::Kind::End)
            lookahead_.pop_front();
        return t;
    }
    void skip(size_t count)
    {
        while (count-- > 0)
            take();
    }
    bool peekWord(const char *word, size_t ahead = 0) const { return peek(ahead).isWord(QLatin1StringView(word)); }
    bool peekSymbol(const char *symbol, size_t ahead = 0) const
    {
        return peek(ahead).isSymbol(QLatin1StringView(symbol));
    }
    bool acceptWord(const char *word)
    {
        if (!peekWord(word))
            return false;
        take();
        return true;
    }
    bool acceptSymbol(const char *symbol)
    {
        if (!peekSymbol(symbol))
            return false;
        take();
        return true;
    }
    void expectWord(const char *word)
    {
        if (!acceptWord(word))
            unexpected();
    }
    void expectSymbol(const char *symbol)
    {
        if (!acceptSymbol(symbol))
            unexpected();
    }

    [[noreturn]] void unexpected() const
    {
        const Token &t = peek();
        // The message follows the token met: an end means an unfinished statement, a word is named
        // as unsupported syntax, and a string is shown in quotes with its doubled quotes made
        // single.
        switch (t.kind) {
        case Token::Kind::End:
            throw SqlError(QStringLiteral("SQL语法错误: 语句不完整 (第%1行)").arg(t.line));
        case Token::Kind::Word:
            throw SqlError(QStringLiteral("不支持的SQL语法: %1 (第%2行)").arg(t.text).arg(t.line));
        case Token::Kind::String:
            throw SqlError(QStringLiteral("SQL语法错误: '%1' 附近 (第%2行)").arg(t.value()).arg(t.line));
        default:
            throw SqlError(QStringLiteral("SQL语法错误: %1 附近 (第%2行)").arg(t.value()).arg(t.line));
        }
    }

    bool isNameAt(size_t ahead) const
    {
        const Token &t = peek(ahead);
        // A quoted name is a name even when it spells a reserved word, as [order] does; a bare
        // word is one only when reservedWords() lacks its lower-case form.
        return t.kind == Token::Kind::QuotedIdentifier
               || (t.kind == Token::Kind::Word && !reservedWords().contains(t.text.toString().toLower()));
    }

    // The tokens of a literal value ahead, a number with its minus, that is a whole item of a list;
    // 0 for anything else.
    size_t literalValueAt() const
    {
        const size_t minus = peekSymbol("-") ? 1 : 0;
        const Token &t = peek(minus);
        const bool literal =
            t.kind == Token::Kind::Number
            || (minus == 0 && (t.kind == Token::Kind::String || t.isWord(QLatin1StringView("null"))));
        // E.g. "-5," gives 2, and "'a')" and "null," give 1. "-'a'" and "5 + 1," give 0, because a
        // minus goes only with a number and the literal must be followed by "," or ")".
        return literal && (peekSymbol(",", minus + 1) || peekSymbol(")", minus + 1)) ? minus + 1 : 0;
    }

    QString name()
    {
        if (!isNameAt(0))
            unexpected();
        return take().value();
    }

    QString optionalAlias()
    {
        if (acceptWord("as"))
            return name();
        // Without "as", a following non-reserved word or quoted name is taken as the alias, so
        // only reservedWords() keeps a clause keyword after a table or item from becoming one.
        return isNameAt(0) ? take().value() : QString();
    }

    qint64 integer()
    {
        const Token &t = peek();
        bool ok = false;
        // Only a Number token that parses as qint64 passes; "3.5", "1e3" and a minus sign (a
        // separate Symbol) all reach unexpected().
        const qint64 value = t.kind == Token::Kind::Number ? t.text.toLongLong(&ok) : 0;
        if (!ok)
            unexpected();
        take();
        return value;
    }

    // --- statements ---

    Statement statement()
    {
        const Token &t = peek();
        // Only a top-level select may carry "into"; the query() calls for subqueries pass false.
        if (t.isWord(QLatin1StringView("select")))
            return SelectStatement{query(true)};
        if (t.isWord(QLatin1StringView("insert")))
            return insert();
        if (t.isWord(QLatin1StringView("update")))
            return update();
        if (t.isWord(QLatin1StringView("delete")))
            return deleteRows();
        if (t.isWord(QLatin1StringView("drop"))) {
            take();
            expectWord("table");
            return DropTable{name()};
        }
        if (t.isWord(QLatin1StringView("create")))
            return create();
        if (t.isWord(QLatin1StringView("alter")))
            return alter();
        // An unknown leading word is reported as an unsupported statement; any other token goes to
        // unexpected().
        if (t.kind == Token::Kind::Word)
            throw SqlError(QStringLiteral("不支持的SQL语句: %1").arg(t.text));
        unexpected();
    }

    Insert insert()
    {
        expectWord("insert");
        // "into" is optional, so "insert T values (…)" is read too.
        acceptWord("into");
        Insert result;
        result.table = name();
        // A bracket followed by select is the source query, as in "insert T (select …)", not a
        // column list.
        if (peekSymbol("(") && !peekWord("select", 1)) {
            take();
            do
                result.columns << name();
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        if (acceptWord("values")) {
            // Rows of literals alone are checked and kept as their text; the first row with anything
            // else and the rows after it are read into nodes.
            const QChar *literalsFrom = nullptr, *literalsTo = nullptr;
            std::vector<std::pair<bool, Token>> pending; // the row's literals so far, with their minus
            do {
                const Token open = peek();
                expectSymbol("(");
                std::vector<ExprPtr> row;
                // literals starts true only while no row has yet gone to nodes, so the literal
                // rows form a leading run. In values (1,'a'),(2,getdate()),(3,'c') the first row
                // is kept as text and the other two become nodes.
                bool literals = result.rows.empty();
                pending.clear();
                do {
                    if (literals) {
                        if (const size_t tokens = literalValueAt()) {
                            // The minus is dropped and remembered as the flag (tokens == 2); the
                            // pending tokens keep text views into the batch.
                            skip(tokens - 1);
                            pending.emplace_back(tokens == 2, take());
                            continue;
                        }
                        literals = false;
                        // When a non-literal appears mid-row, the literals read so far in that row
                        // become nodes (a flagged one wrapped in a minus), and the rest of the row
                        // goes through expression().
                        for (const auto &[minus, token] : pending)
                            row.push_back(minus ? make(Unary{Unary::Op::Minus, make(literalOf(token))})
                                                : make(literalOf(token)));
                    }
                    row.push_back(expression());
                } while (acceptSymbol(","));
                const Token close = peek();
                expectSymbol(")");
                if (literals) {
                    // The span runs from the first literal row's "(" to the last one's ")", commas
                    // between rows included, and is taken from where the token views point in the
                    // batch.
                    if (!literalsFrom)
                        literalsFrom = open.text.data();
                    literalsTo = close.text.data() + close.text.size();
                } else {
                    result.rows.push_back(std::move(row));
                }
            } while (acceptSymbol(","));
            if (literalsFrom)
                result.literalRows = QStringView(literalsFrom, literalsTo);
        } else if (peekWord("select")) {
            result.query = std::make_unique<Query>(query(false));
        } else if (peekSymbol("(") && peekWord("select", 1)) {
            take();
            result.query = std::make_unique<Query>(query(false));
            expectSymbol(")");
        } else {
            unexpected();
        }
        return result;
    }

    Update update()
    {
        expectWord("update");
        Update result;
        result.table = name();
        expectWord("set");
        do {
            QString column = name();
            // In "set T.col = …" every part but the last is dropped without a check, so the name
            // assigned is the final part.
            while (acceptSymbol("."))
                column = name(); // "T.col": the target's own column
            expectSymbol("=");
            result.assignments.push_back({column, expression()});
        } while (acceptSymbol(","));
        // SQL Server's "update … set … from …" form, with joins allowed in the table list.
        if (acceptWord("from"))
            result.from = tableRefs();
        if (acceptWord("where"))
            result.where = expression();
        return result;
    }

    Delete deleteRows()
    {
        expectWord("delete");
        // "from" is optional, as in "delete T where …".
        acceptWord("from");
        Delete result;
        result.table = name();
        if (acceptWord("where"))
            result.where = expression();
        return result;
    }

    Statement create()
    {
        expectWord("create");
        // Only "create index name on table (columns)" is read; anything else after create must be
        // "table".
        if (acceptWord("index")) {
            CreateIndex index;
            index.name = name();
            expectWord("on");
            index.table = name();
            expectSymbol("(");
            do
                index.columns << name();
            while (acceptSymbol(","));
            expectSymbol(")");
            return index;
        }
        expectWord("table");
        CreateTable table;
        table.table = name();
        expectSymbol("(");
        do
            table.columns.push_back(columnDef());
        while (acceptSymbol(","));
        expectSymbol(")");
        return table;
    }

    Statement alter()
    {
        expectWord("alter");
        expectWord("table");
        const QString table = name();
        // An alter that is neither add, alter column nor drop column fails at expectWord("drop").
        if (acceptWord("add"))
            return AddColumn{table, columnDef()};
        if (acceptWord("alter")) {
            expectWord("column");
            return AlterColumn{table, columnDef()};
        }
        expectWord("drop");
        expectWord("column");
        return DropColumn{table, name()};
    }

    // SQL Server's limits on the length of a character column.
    static void checkLength(const ColumnDef &column, int line)
    {
        const QString type = column.typeName.toLower();
        // Only the first size argument is checked. E.g. varchar(9000) is refused against 8000 and
        // nvarchar(0) against the lower bound 1, while int(5) (limit 0) and varchar without a size
        // pass.
        const int limit = type == QLatin1StringView("varchar") || type == QLatin1StringView("char") ? 8000
                          : type == QLatin1StringView("nvarchar") || type == QLatin1StringView("nchar") ? 4000
                                                                                                        : 0;
        if (limit == 0 || column.typeArgs.isEmpty())
            return;
        const int length = column.typeArgs.front();
        if (length < 1 || length > limit)
            throw SqlError(QStringLiteral("字段%1的长度无效: %2(%3)，长度只能是1到%4 (第%5行)")
                               .arg(column.name, column.typeName)
                               .arg(length)
                               .arg(limit)
                               .arg(line));
    }

    ColumnDef columnDef()
    {
        ColumnDef column;
        column.name = name();
        // The token is copied, so its line is still at hand for the length check after take().
        const Token type = peek();
        if (type.kind != Token::Kind::Word)
            unexpected();
        if (!typeNames().contains(type.text.toString().toLower()))
            throw SqlError(QStringLiteral("不支持的数据类型: %1 (第%2行)").arg(type.text).arg(type.line));
        column.typeName = take().value();
        if (acceptSymbol("(")) {
            do
                column.typeArgs << int(std::min<qint64>(integer(), std::numeric_limits<int>::max()));
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        checkLength(column, type.line);
        // Modifiers may come in any order and may repeat; the first token that begins none of
        // them, such as "," or ")", ends the definition.
        for (;;) {
            if (acceptWord("identity")) {
                column.identity = true;
                if (acceptSymbol("(")) {
                    // The backends number identities from 1 by 1.
                    const int line = peek().line;
                    const qint64 seed = integer();
                    expectSymbol(",");
                    const qint64 step = integer();
                    expectSymbol(")");
                    if (seed != 1 || step != 1)
                        throw SqlError(
                            QStringLiteral("不支持的SQL语法: identity(%1,%2) (第%3行)").arg(seed).arg(step).arg(line));
                }
            } else if (acceptWord("primary")) {
                expectWord("key");
                column.primaryKey = true;
            } else if (peekWord("not") && peekWord("null", 1)) {
                skip(2);
                column.nullable = false;
            } else if (acceptWord("null")) {
                column.nullable = true;
            } else {
                return column;
            }
        }
    }

    // --- queries ---

    Query query(bool allowInto)
    {
        // One Nesting level per query, so each subquery or derived table counts once on top of its
        // expressions.
        const Nesting nesting(*this);
        Query result;
        // Only the first select of a top-level statement may take "into"; a select after union
        // gets nullptr, and "into" is not read there.
        result.selects.push_back(select(allowInto ? &result.into : nullptr));
        while (acceptWord("union")) {
            // One flag per union, so unionAll has one entry fewer than selects.
            result.unionAll.push_back(acceptWord("all"));
            result.selects.push_back(select(nullptr));
        }
        // The order by follows the last select and is kept on the whole query.
        if (acceptWord("order")) {
            expectWord("by");
            do {
                OrderItem item{expression()};
                if (acceptWord("desc"))
                    item.descending = true;
                else
                    acceptWord("asc");
                result.orderBy.push_back(std::move(item));
            } while (acceptSymbol(","));
        }
        return result;
    }

    Select select(QString *into)
    {
        expectWord("select");
        Select result;
        result.distinct = acceptWord("distinct");
        if (!result.distinct)
            acceptWord("all");
        if (acceptWord("top")) {
            // "top n" and "top (n)" both take a plain integer; "percent" or an expression is not
            // read.
            if (acceptSymbol("(")) {
                result.top = integer();
                expectSymbol(")");
            } else {
                result.top = integer();
            }
        }
        do
            result.items.push_back(selectItem());
        while (acceptSymbol(","));
        // "into" sits between the item list and "from", as SQL Server writes it.
        if (into && acceptWord("into"))
            *into = name();
        if (acceptWord("from"))
            result.from = tableRefs();
        if (acceptWord("where"))
            result.where = expression();
        if (acceptWord("group")) {
            expectWord("by");
            do
                result.groupBy.push_back(expression());
            while (acceptSymbol(","));
        }
        if (acceptWord("having"))
            result.having = expression();
        return result;
    }

    SelectItem selectItem()
    {
        if (acceptSymbol("*"))
            return {make(Star{}), {}};
        // "T.*" is three tokens: a name, ".", "*". A reserved word cannot serve as the qualifier.
        if (isNameAt(0) && peekSymbol(".", 1) && peekSymbol("*", 2)) {
            const QString qualifier = take().value();
            skip(2);
            return {make(Star{qualifier}), {}};
        }
        ExprPtr expr = expression();
        return {std::move(expr), optionalAlias()};
    }

    std::vector<TableRefPtr> tableRefs()
    {
        std::vector<TableRefPtr> refs;
        do
            refs.push_back(tableRef());
        while (acceptSymbol(","));
        return refs;
    }

    TableRefPtr tableRef()
    {
        TableRefPtr left = tablePrimary();
        // Joins nest to the left: "A join B on x left join C on y" builds Left(Inner(A, B, x), C,
        // y). The right side is one table or derived table, not a further join.
        for (;;) {
            Join::Kind kind;
            if (acceptWord("join")) {
                kind = Join::Kind::Inner;
            } else if (acceptWord("inner")) {
                expectWord("join");
                kind = Join::Kind::Inner;
            } else if (peekWord("left")) {
                take();
                acceptWord("outer");
                expectWord("join");
                kind = Join::Kind::Left;
            } else {
                return left;
            }
            TableRefPtr right = tablePrimary();
            expectWord("on");
            ExprPtr on = expression();
            left = std::make_unique<TableRef>(TableRef{Join{kind, std::move(left), std::move(right), std::move(on)}});
        }
    }

    TableRefPtr tablePrimary()
    {
        if (acceptSymbol("(")) {
            // A bracket here must open a derived query; a bracketed join is not read.
            if (!peekWord("select"))
                unexpected();
            auto derived = std::make_unique<Query>(query(false));
            expectSymbol(")");
            return std::make_unique<TableRef>(TableRef{DerivedTable{std::move(derived), optionalAlias()}});
        }
        QString table = name();
        return std::make_unique<TableRef>(TableRef{NamedTable{std::move(table), optionalAlias()}});
    }

    // --- expressions, by SQL Server precedence ---

    // The "col = literal" terms of an "or" on one column, as the client saves rows back with "where ID=1
    // or ID=2 or …", are read as one "col in (…)" where the column's first term stands: "or" gives the
    // same rows in any order, there is no node for each term, and SQLite codes a long in-list at once
    // where separate comparisons cost it time growing with the square of their number.
    ExprPtr expression()
    {
        const Nesting nesting(*this);
        std::vector<ExprPtr> terms;
        QHash<QString, size_t> byColumn; // the term holding each column's equalities
        do {
            ExprPtr term = conjunction();
            // Only a "col = literal" term at this level can fold; "and" terms and other predicates
            // are kept whole.
            if (const auto [column, literal] = equality(*term); column) {
                const QString key = columnKey(*column);
                // The first equality on a column records where it stands, and later ones fold into
                // that place.
                if (const auto found = byColumn.constFind(key); found == byColumn.cend()) {
                    byColumn.insert(key, terms.size());
                } else if (ExprPtr &first = terms[*found]; auto *list = std::get_if<InList>(&first->node)) {
                    if (sameColumn(std::get<ColumnRef>(list->value->node), *column)) {
                        list->literals.push_back(*literal);
                        continue;
                    }
                } else if (const auto [firstColumn, firstLiteral] = equality(*first);
                           firstColumn && sameColumn(*firstColumn, *column)) {
                    // E.g. "id=1 or name='x' or id=2 or id=3": id=2 turns term 0 into id in (1,2),
                    // id=3 joins that list, and the result is "id in (1,2,3) or name='x'". The
                    // folded list takes over the equality's column node and is not negated.
                    first = make(InList{std::move(std::get<Binary>(first->node).left), {}, {*firstLiteral, *literal}});
                    continue;
                }
            }
            // A term whose key matches but whose column sameColumn() rejects stays a separate
            // term.
            terms.push_back(std::move(term));
        } while (acceptWord("or"));
        ExprPtr chain = std::move(terms.front());
        // The remaining terms are chained to the left with Or.
        for (size_t i = 1; i < terms.size(); ++i)
            chain = make(Binary{Binary::Op::Or, std::move(chain), std::move(terms[i])});
        return chain;
    }

    ExprPtr conjunction()
    {
        ExprPtr left = negation();
        // "and" binds tighter than "or" and chains to the left.
        while (acceptWord("and"))
            left = make(Binary{Binary::Op::And, std::move(left), negation()});
        return left;
    }

    ExprPtr negation()
    {
        if (acceptWord("not")) {
            // Guarded here because "not not …" recurses without passing through expression().
            const Nesting nesting(*this);
            return make(Unary{Unary::Op::Not, negation()});
        }
        return predicate();
    }

    ExprPtr predicate()
    {
        ExprPtr value = additive();
        // At most one comparison is read per predicate, so "a = b = c" leaves "= c" for the caller
        // to refuse. The lexer gives "<=" as one symbol, so listing "<" before "<=" does no harm.
        static const std::pair<const char *, Binary::Op> comparisons[] = {
            {"=", Binary::Op::Eq},        {"<>", Binary::Op::NotEq},  {"!=", Binary::Op::NotEq},
            {"<", Binary::Op::Less},      {">", Binary::Op::Greater}, {"<=", Binary::Op::LessEq},
            {">=", Binary::Op::GreaterEq}};
        for (const auto &[symbol, op] : comparisons) {
            if (acceptSymbol(symbol))
                return make(Binary{op, std::move(value), additive()});
        }
        if (acceptWord("is")) {
            const bool negated = acceptWord("not");
            expectWord("null");
            return make(IsNull{std::move(value), negated});
        }
        bool negated = false;
        // "not" counts here only before like, in or between; elsewhere it is left for negation(),
        // as in "not a = 1".
        if (peekWord("not") && (peekWord("like", 1) || peekWord("in", 1) || peekWord("between", 1))) {
            take();
            negated = true;
        }
        if (acceptWord("like"))
            return make(Like{std::move(value), additive(), negated});
        if (acceptWord("between")) {
            // The bounds are additive(), so the "and" of between is not taken as a logical and. "x
            // between 1 and 2 and y = 3" reads as the range followed by a conjunction.
            ExprPtr low = additive();
            expectWord("and");
            return make(Between{std::move(value), std::move(low), additive(), negated});
        }
        if (acceptWord("in")) {
            expectSymbol("(");
            if (peekWord("select")) {
                auto subquery = std::make_unique<Query>(query(false));
                expectSymbol(")");
                return make(InQuery{std::move(value), std::move(subquery), negated});
            }
            InList list{std::move(value), {}, {}, negated};
            do {
                // Bare literals (no minus) are kept as Literal values while every item so far is
                // one. The first other item turns the kept literals into nodes, and all later
                // items are parsed as expressions. E.g. in (1, 2, x, 3) ends with four item nodes,
                // while in (1, 2, 3) keeps three literals.
                if (list.items.empty() && literalValueAt() == 1) {
                    list.literals.push_back(literalOf(take()));
                    continue;
                }
                for (const Literal &literal : list.literals)
                    list.items.push_back(make(literal));
                list.literals.clear();
                list.items.push_back(expression());
            } while (acceptSymbol(","));
            expectSymbol(")");
            return make(std::move(list));
        }
        return value;
    }

    ExprPtr additive()
    {
        ExprPtr left = multiplicative();
        for (;;) {
            if (acceptSymbol("+")) {
                ExprPtr right = multiplicative();
                // "+" becomes concatenation when either side is a string by isString(): 'A' + name
                // concatenates and price + 1 adds. "-" always subtracts.
                const auto op = isString(*left) || isString(*right) ? Binary::Op::Concat : Binary::Op::Add;
                left = make(Binary{op, std::move(left), std::move(right)});
            } else if (acceptSymbol("-")) {
                left = make(Binary{Binary::Op::Sub, std::move(left), multiplicative()});
            } else {
                return left;
            }
        }
    }

    ExprPtr multiplicative()
    {
        ExprPtr left = unary();
        for (;;) {
            Binary::Op op;
            if (acceptSymbol("*"))
                op = Binary::Op::Mul;
            else if (acceptSymbol("/"))
                op = Binary::Op::Div;
            else if (acceptSymbol("%"))
                op = Binary::Op::Mod;
            else
                return left;
            // *, / and % bind tighter than + and - and chain to the left.
            left = make(Binary{op, std::move(left), unary()});
        }
    }

    ExprPtr unary()
    {
        if (acceptSymbol("-")) {
            // Prefix signs recurse without expression(), so each one costs a nesting level; a "+"
            // prefix leaves no node.
            const Nesting nesting(*this);
            return make(Unary{Unary::Op::Minus, unary()});
        }
        if (acceptSymbol("+")) {
            const Nesting nesting(*this);
            return unary();
        }
        return primary();
    }

    ExprPtr primary()
    {
        // Copied, because the calls below may pop the buffered token and t.kind is still read
        // after them.
        const Token t = peek();
        switch (t.kind) {
        case Token::Kind::String:
        case Token::Kind::Number:
            return make(literalOf(take()));
        case Token::Kind::Symbol:
            // Any symbol but "(" cannot start a term.
            if (!acceptSymbol("("))
                unexpected();
            if (peekWord("select")) {
                auto subquery = std::make_unique<Query>(query(false));
                expectSymbol(")");
                return make(Subquery{std::move(subquery)});
            } else {
                ExprPtr inner = expression();
                expectSymbol(")");
                return inner;
            }
        default:
            break;
        }
        if (acceptWord("null"))
            return make(Literal{});
        if (acceptWord("exists")) {
            expectSymbol("(");
            auto subquery = std::make_unique<Query>(query(false));
            expectSymbol(")");
            return make(Exists{std::move(subquery)});
        }
        if (peekWord("case"))
            return caseExpression();
        // A bare word right before "(" is a function call; anything else reaching this point is
        // read as a column name of one or more dotted parts.
        if (t.kind == Token::Kind::Word && peekSymbol("(", 1))
            return functionCall();
        ColumnRef column;
        column.parts << name();
        while (acceptSymbol("."))
            column.parts << name();
        return make(std::move(column));
    }

    ExprPtr caseExpression()
    {
        expectWord("case");
        Case result;
        // With no "when" right after case, an operand is read first ("case x when 1 then …");
        // otherwise each when holds a condition. At least one when is required.
        if (!peekWord("when"))
            result.operand = expression();
        while (acceptWord("when")) {
            ExprPtr condition = expression();
            expectWord("then");
            result.whens.emplace_back(std::move(condition), expression());
        }
        if (result.whens.empty())
            unexpected();
        if (acceptWord("else"))
            result.otherwise = expression();
        expectWord("end");
        return make(std::move(result));
    }

    // convert(type[(length)], value[, style]) with the types and date styles the backends give alike.
    ExprPtr convert()
    {
        const Token nameToken = take();
        expectSymbol("(");
        const Token type = peek();
        if (type.kind != Token::Kind::Word)
            unexpected();
        take();
        QList<qint64> args;
        if (acceptSymbol("(")) {
            do
                args << integer();
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        using K = ConvertTarget::Kind;
        static const QHash<QString, K> kinds{
            {"varchar", K::Text},      {"nvarchar", K::Text},    {"char", K::FixedText},  {"nchar", K::FixedText},
            {"int", K::Integer},       {"integer", K::Integer},  {"smallint", K::SmallInt}, {"tinyint", K::SmallInt},
            {"bigint", K::BigInt},     {"float", K::Float},      {"real", K::Float},      {"money", K::Money},
            {"numeric", K::Decimal},   {"decimal", K::Decimal},  {"datetime", K::DateTime}, {"date", K::Date}};
        // The error text shows "(…)" in place of any size numbers.
        const QString typeText = type.text.toString() + (args.isEmpty() ? QString() : QStringLiteral("(…)"));
        auto refuse = [&](const QString &what) {
            throw SqlError(QStringLiteral("不支持的SQL语法: convert(%1) (第%2行)").arg(what).arg(nameToken.line));
        };
        const auto kind = kinds.constFind(type.text.toString().toLower());
        if (kind == kinds.constEnd())
            refuse(typeText);
        Function call;
        call.kind = Function::Kind::Convert;
        call.target.kind = *kind;
        const bool text = *kind == K::Text || *kind == K::FixedText;
        if (text && !args.isEmpty()) {
            // A text target takes one length, from 1 to 8000.
            if (args.size() != 1 || args.front() < 1 || args.front() > 8000)
                refuse(typeText);
            call.target.length = int(args.front());
        } else if (*kind == K::Decimal && !args.isEmpty()) {
            // Decimal takes a precision of 1 to 38 and a scale from 0 to the precision, with a
            // missing scale read as 0; only the scale is kept. E.g. decimal(10,2) keeps 2, while
            // decimal(5,6) is refused.
            if (args.size() > 2 || args.front() < 1 || args.front() > 38 || args.value(1) < 0
                || args.value(1) > args.front())
                refuse(typeText);
            call.target.scale = int(args.value(1));
        } else if (!args.isEmpty()) {
            // Every other target type takes no size, so int(4) is refused.
            refuse(typeText);
        }
        expectSymbol(",");
        call.args.push_back(expression());
        if (acceptSymbol(",")) {
            const qint64 style = integer();
            const bool dates = text || *kind == K::DateTime || *kind == K::Date;
            // A third argument is a style, allowed only for text and date targets and only when
            // dateStyle() accepts the number.
            if (!dates || !dateStyle(int(style)))
                refuse(type.text.toString() + QStringLiteral(", …, ") + QString::number(style));
            call.target.style = int(style);
        }
        expectSymbol(")");
        return make(std::move(call));
    }

    ExprPtr functionCall()
    {
        // convert is handled separately because its first argument is a type, not an expression.
        if (peekWord("convert"))
            return convert();
        const Token nameToken = take();
        const auto found = functions().constFind(nameToken.text.toString().toLower());
        if (found == functions().constEnd())
            throw SqlError(QStringLiteral("不支持的SQL函数: %1 (第%2行)").arg(nameToken.text).arg(nameToken.line));
        const FunctionInfo &info = *found;
        expectSymbol("(");
        Function call;
        call.kind = info.kind;
        // Only count takes "*", which leaves args empty and skips the argument-count check;
        // "sum(*)" fails in primary().
        if (info.kind == Function::Kind::Count && acceptSymbol("*")) {
            call.star = true;
        } else {
            if (info.aggregate) {
                call.distinct = acceptWord("distinct");
                if (!call.distinct)
                    acceptWord("all");
            }
            // An empty list is read as no arguments, as getdate() needs.
            if (!peekSymbol(")")) {
                do
                    call.args.push_back(expression());
                while (acceptSymbol(","));
            }
            if (int(call.args.size()) < info.minArgs || int(call.args.size()) > info.maxArgs)
                throw SqlError(QStringLiteral("SQL语法错误: 函数 %1 的参数个数不对 (第%2行)")
                                   .arg(nameToken.text)
                                   .arg(nameToken.line));
        }
        expectSymbol(")");
        return make(std::move(call));
    }

    // peek() is const yet pulls tokens from the lexer into lookahead_, hence mutable.
    mutable Lexer lexer_;
    mutable std::deque<Token> lookahead_;
    int depth_ = 0;
};

} // namespace

std::vector<Statement> parseBatch(const QString &batch)
{
    // Each call builds a fresh Parser, so no lookahead or depth carries over between batches.
    return Parser(batch).batch();
}

} // namespace sql
