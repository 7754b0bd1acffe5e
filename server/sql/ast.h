#pragma once
// Syntax tree of the client's SQL, independent of the backend dialect. Literals refer to the batch's
// text, which must outlive the tree.

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace sql::ast {

struct Expr;
struct Query;
struct TableRef;
using ExprPtr = std::unique_ptr<Expr>;
using QueryPtr = std::unique_ptr<Query>;
using TableRefPtr = std::unique_ptr<TableRef>;

struct Literal {
    enum class Kind { String, Number, Null };
    Kind kind = Kind::Null;
    // As written in the batch: a number, or a string's text between its quotes, inner quotes still doubled.
    QStringView text;
};

// col, T.col, #2wang.col
struct ColumnRef {
    QStringList parts;
};

// * or T.* (select lists only)
struct Star {
    QString qualifier;
};

struct Unary {
    enum class Op { Not, Minus };
    Op op = Op::Not;
    ExprPtr operand;
};

struct Binary {
    // Concat is "+" where an operand is a string: SQL Server joins the strings.
    enum class Op { Or, And, Eq, NotEq, Less, Greater, LessEq, GreaterEq, Add, Sub, Mul, Div, Mod, Concat };
    Op op = Op::Eq;
    ExprPtr left, right;
};

struct Like {
    ExprPtr value, pattern;
    bool negated = false;
};

struct InList {
    ExprPtr value;
    std::vector<ExprPtr> items;
    // A list of literals alone is held here instead of `items`, without a node for each; in blocks, so
    // that a long list is not copied as it grows.
    std::deque<Literal> literals;
    bool negated = false;
};

struct InQuery {
    ExprPtr value;
    QueryPtr query;
    bool negated = false;
};

struct IsNull {
    ExprPtr value;
    bool negated = false;
};

struct Between {
    ExprPtr value, low, high;
    bool negated = false;
};

struct Exists {
    QueryPtr query;
};

struct Subquery {
    QueryPtr query;
};

struct Case {
    ExprPtr operand; // null for the searched form "case when cond then …"
    std::vector<std::pair<ExprPtr, ExprPtr>> whens;
    ExprPtr otherwise;
};

// A style of convert() between dates and text, and its pattern in Qt's and PostgreSQL's notation.
struct DateStyle {
    int style;
    const char *qtFormat;
    const char *pgFormat;
};
// Null for a style the backends do not give.
const DateStyle *dateStyle(int style);

// The type of convert(type, value[, style]).
struct ConvertTarget {
    enum class Kind { Text, FixedText, Integer, SmallInt, BigInt, Float, Money, Decimal, DateTime, Date };
    Kind kind = Kind::Text;
    int length = 30; // Text and FixedText: at most this many characters; SQL Server's default is 30
    int scale = 0;   // Decimal: digits after the point
    int style = -1;  // a date style (120, 23 …) or -1
};

struct Function {
    enum class Kind {
        Count,
        Max,
        Min,
        Sum,
        Avg,
        Len,
        IsNull,
        Substring,
        Upper,
        Lower,
        LTrim,
        RTrim,
        GetDate,
        CharIndex,
        Convert
    };
    Kind kind = Kind::Count;
    std::vector<ExprPtr> args; // for Convert, the value only
    bool distinct = false;
    bool star = false; // count(*)
    ConvertTarget target;
};

struct Expr {
    template <typename Node> explicit Expr(Node n) : node(std::move(n)) {}
    Expr(Expr &&) = default;
    Expr &operator=(Expr &&) = default;
    // Takes the subtree apart without recursion: a flat "or" list of 200,000 terms is a left spine
    // of that depth.
    ~Expr();

    std::variant<Literal, ColumnRef, Star, Unary, Binary, Like, InList, InQuery, IsNull, Between, Exists, Subquery,
                 Case, Function>
        node;
};

struct NamedTable {
    QString name; // as written, brackets removed
    QString alias;
};

struct DerivedTable {
    QueryPtr query;
    QString alias;
};

struct Join {
    enum class Kind { Inner, Left };
    Kind kind = Kind::Inner;
    TableRefPtr left, right;
    ExprPtr on;
};

struct TableRef {
    std::variant<NamedTable, DerivedTable, Join> node;
};

struct SelectItem {
    ExprPtr expr; // a Star for * and T.*
    QString alias;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct Select {
    bool distinct = false;
    std::optional<qint64> top;
    std::vector<SelectItem> items;
    std::vector<TableRefPtr> from; // comma-separated items
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

// One select, or selects joined by union; order by applies to the whole.
struct Query {
    std::vector<Select> selects;
    std::vector<bool> unionAll; // between selects[i] and selects[i + 1]
    std::vector<OrderItem> orderBy;
    QString into; // "select … into T": the table to create
};

struct SelectStatement {
    Query query;
};

struct Insert {
    QString table;
    QStringList columns; // empty: every column but the identity
    // The leading rows made of literals alone, as written in the batch ("(1, N'x'), (-2, null)"): a bulk
    // insert holds no node for each of its values.
    QStringView literalRows;
    std::vector<std::vector<ExprPtr>> rows; // the rows after them

    QueryPtr query; // set instead of rows for insert … select
};

struct Assignment {
    QString column;
    ExprPtr value;
};

struct Update {
    QString table;
    std::vector<Assignment> assignments;
    std::vector<TableRefPtr> from;
    ExprPtr where;
};

struct Delete {
    QString table;
    ExprPtr where;
};

struct DropTable {
    QString table;
};

struct CreateIndex {
    QString name;
    QString table;
    QStringList columns;
};

struct ColumnDef {
    QString name;
    QString typeName;    // as written: varchar, int, float …
    QList<int> typeArgs; // varchar(60) → {60}
    bool identity = false;
    bool primaryKey = false;
    std::optional<bool> nullable; // unset when neither null nor not null was written
};

struct CreateTable {
    QString table;
    std::vector<ColumnDef> columns;
};

struct AddColumn {
    QString table;
    ColumnDef column;
};

struct AlterColumn {
    QString table;
    ColumnDef column;
};

struct DropColumn {
    QString table;
    QString column;
};

using Statement = std::variant<SelectStatement, Insert, Update, Delete, DropTable, CreateIndex, CreateTable, AddColumn,
                               AlterColumn, DropColumn>;

} // namespace sql::ast
