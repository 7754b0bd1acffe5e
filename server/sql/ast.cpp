/*
 * Supplies the lookup of convert() date styles and the destructor of expression nodes. The
 * destructor takes a tree apart with an explicit stack instead of recursion: it moves each node's
 * children out before that node is destroyed, so the nested destructor call finds only empty
 * slots.
 */
#include "server/sql/ast.h"

namespace sql::ast {

namespace {

// Moves a child out only when it is set, leaving its slot null; empty slots, such as a missing
// else or the operand of a searched case, add nothing to the stack.
void take(ExprPtr &child, std::vector<ExprPtr> &out)
{
    if (child)
        out.push_back(std::move(child));
}

// Moves the direct subexpressions of a node into `out`. Subqueries stay: their depth is bounded by
// the parser's nesting limit.
void detachChildren(Expr &e, std::vector<ExprPtr> &out)
{
    if (auto *n = std::get_if<Unary>(&e.node)) {
        take(n->operand, out);
    } else if (auto *n = std::get_if<Binary>(&e.node)) {
        take(n->left, out);
        take(n->right, out);
    } else if (auto *n = std::get_if<Like>(&e.node)) {
        take(n->value, out);
        take(n->pattern, out);
    } else if (auto *n = std::get_if<InList>(&e.node)) {
        take(n->value, out);
        for (ExprPtr &item : n->items)
            take(item, out);
    } else if (auto *n = std::get_if<InQuery>(&e.node)) {
        take(n->value, out);
    } else if (auto *n = std::get_if<IsNull>(&e.node)) {
        take(n->value, out);
    } else if (auto *n = std::get_if<Between>(&e.node)) {
        take(n->value, out);
        take(n->low, out);
        take(n->high, out);
    } else if (auto *n = std::get_if<Case>(&e.node)) {
        take(n->operand, out);
        for (auto &[when, then] : n->whens) {
            take(when, out);
            take(then, out);
        }
        take(n->otherwise, out);
    } else if (auto *n = std::get_if<Function>(&e.node)) {
        for (ExprPtr &arg : n->args)
            take(arg, out);
    }
}

} // namespace

// Finds a style by a linear scan of a static table. Several codes share one pattern: 20 and 120
// both give "yyyy-MM-dd HH:mm:ss". A code not listed, such as 101, gives null.
const DateStyle *dateStyle(int style)
{
    static const DateStyle styles[] = {
        {20, "yyyy-MM-dd HH:mm:ss", "YYYY-MM-DD HH24:MI:SS"},
        {120, "yyyy-MM-dd HH:mm:ss", "YYYY-MM-DD HH24:MI:SS"},
        {21, "yyyy-MM-dd HH:mm:ss.zzz", "YYYY-MM-DD HH24:MI:SS.MS"},
        {121, "yyyy-MM-dd HH:mm:ss.zzz", "YYYY-MM-DD HH24:MI:SS.MS"},
        {23, "yyyy-MM-dd", "YYYY-MM-DD"},
        {102, "yyyy.MM.dd", "YYYY.MM.DD"},
        {111, "yyyy/MM/dd", "YYYY/MM/DD"},
        {112, "yyyyMMdd", "YYYYMMDD"},
        {8, "HH:mm:ss", "HH24:MI:SS"},
        {108, "HH:mm:ss", "HH24:MI:SS"},
    };
    for (const DateStyle &s : styles)
        if (s.style == style)
            return &s;
    return nullptr;
}

Expr::~Expr()
{
    std::vector<ExprPtr> pending;
    detachChildren(*this, pending);
    // Each popped node has its children detached before it is destroyed at the end of the
    // iteration, so its own destructor finds only null slots and returns at once; the vector, not
    // the call depth, grows with the tree.
    while (!pending.empty()) {
        ExprPtr e = std::move(pending.back());
        pending.pop_back();
        detachChildren(*e, pending);
    }
}

} // namespace sql::ast
