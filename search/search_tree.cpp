/*
 * Builds, stores and searches with the search tree. buildTree runs one distinct query over the
 * level fields and turns its rows into a pre-order list of depth and text. readTree and writeTree
 * keep that list as one tab-indented line per node. TreeSearch::rebuild checks the levels against
 * the table's fields, builds the tree and saves both the level list and the tree. nodeClicked
 * rereads the level list, turns a node's path into where/and lines, copies the matching rows into
 * the working copy and records the query. Both depend on the data module's current table, which
 * also names the two files.
 */
#include "search_tree.h"

#include "core/list_file.h"
#include "data/sql_text.h"

#include <QHash>
#include <functional>

namespace search {

namespace {

// A value that would break its line of the tree file gets no node.
bool nodeText(const QVariant &value, QString &text)
{
    // A null value becomes empty text and is rejected. So is text starting with a tab, which
    // readTree would count as extra depth, and text with a line break, which would split its line.
    text = value.isNull() ? QString() : value.toString();
    return !text.isEmpty() && !text.startsWith(u'\t') && !text.contains(u'\r') && !text.contains(u'\n');
}

// The tree of `levels` over `table` from one distinct query over all its levels. Each parent's
// children keep the order of their first rows in the answer, which is the order a query per node
// would give them.
SearchTree buildTree(data::ClientDataSet &d, const QString &table, const QStringList &levels)
{
    // Children keep first-seen order, and a hash from text to child index means each row costs one
    // lookup per level instead of a scan of the siblings.
    struct Node {
        QString text;
        QList<int> children;
        QHash<QString, int> byText;
    };
    // Nodes refer to each other by index into this vector; indexes stay valid when push_back
    // reallocates.
    std::vector<Node> nodes(1); // the root, above the top level
    d.close();
    // For example, levels A and B over table T give "Select distinct  A,B from T", so each
    // distinct pair is one row.
    d.setCommandText(data::SqlText{QStringLiteral("Select distinct  ") + levels.join(u',') + QStringLiteral(" from ") + table}
                         .text());
    d.open();
    const int depth = int(levels.size());
    // Each row walks down from the root, finding or adding one child per level. For example, rows
    // (A,X) and (A,Y) add A once under the root, with X and Y under it; a row (B,null) adds B and
    // stops at the null.
    for (d.first(); !d.eof(); d.next()) {
        int parent = 0;
        for (int level = 0; level < depth; ++level) {
            QString text;
            // A rejected value ends that row's walk, so its deeper values are dropped too: a child
            // cannot hang off a missing node.
            if (!nodeText(d.value(level), text))
                break;
            int child = nodes[size_t(parent)].byText.value(text, -1);
            if (child < 0) {
                child = int(nodes.size());
                nodes[size_t(parent)].byText.insert(text, child);
                nodes[size_t(parent)].children.append(child);
                nodes.push_back({text, {}, {}});
            }
            parent = child;
        }
    }
    d.close();
    SearchTree tree;
    // A depth-first walk from the root writes each node before its children, with the root's
    // children at level 0. This gives the pre-order that readTree, nodePath and showTree expect,
    // and it recurses as deep as there are levels.
    const std::function<void(int, int)> add = [&](int node, int level) {
        for (int child : std::as_const(nodes[size_t(node)].children)) {
            tree.append({level, nodes[size_t(child)].text});
            add(child, level + 1);
        }
    };
    add(0, 0);
    return tree;
}

} // namespace

// Depth is the count of leading tabs. The first kept line must be at depth 0, because previous
// starts at -1.
SearchTree readTree(const QString &path)
{
    SearchTree tree;
    int previous = -1;
    for (const QString &line : core::readListFile(path)) {
        int depth = 0;
        while (depth < line.size() && line[depth] == u'\t')
            ++depth;
        const QString text = line.mid(depth);
        // For example, the lines "A", "\t\tB", "\tC" keep A at 0, skip B (two deeper than A) and
        // keep C at 1. Lines at depth 4 or more are skipped as well.
        if (text.isEmpty() || depth > previous + 1 || depth >= maxTreeLevels)
            continue;
        tree.append({depth, text});
        previous = depth;
    }
    return tree;
}

bool writeTree(const QString &path, const SearchTree &tree)
{
    // Each node becomes depth tabs followed by its text, the form readTree reads back.
    QStringList lines;
    for (const TreeLine &node : tree)
        lines << QString(node.depth, u'\t') + node.text;
    return core::writeListFile(path, lines);
}

// Walking backwards, the first earlier line one level shallower is the parent in pre-order; the
// walk repeats until depth 0. For example, A(0), X(1), B(0), Y(1), Z(2) with index 4 give B, Y, Z.
// An out-of-range index gives an empty path.
QStringList nodePath(const SearchTree &tree, int index)
{
    QStringList path;
    if (index < 0 || index >= tree.size())
        return path;
    int depth = tree[index].depth;
    path.prepend(tree[index].text);
    for (int i = index - 1; i >= 0 && depth > 0; --i)
        if (tree[i].depth == depth - 1) {
            path.prepend(tree[i].text);
            depth = tree[i].depth;
        }
    return path;
}

QStringList treeConditionLines(const QStringList &levels, const QStringList &path)
{
    QStringList lines;
    // path[d] pairs with levels[d], and the deepest node comes first. For example, levels A,B with
    // path x,y give "where B='y'" and then "and A='x'". Values go through data::sqlValue.
    for (qsizetype d = path.size() - 1; d >= 0; --d)
        lines << (lines.isEmpty() ? QStringLiteral("where ") : QStringLiteral("and ")) + levels.value(d) +
                     QStringLiteral("='") + data::sqlValue(path[d]) + u'\'';
    return lines;
}

QString treeStatusText(const QStringList &path)
{
    if (path.isEmpty())
        return QStringLiteral("当前数据：  所有数据");
    // A path of two nodes is joined with five spaces; any other length with four.
    const QString gap = path.size() == 2 ? QStringLiteral("     ") : QStringLiteral("    ");
    return QStringLiteral("当前数据：  ") + path.join(gap);
}

TreeSearch::TreeSearch(data::TDataModule1 &dm, core::MainState &state, browse::TableBrowser &browser,
                       browse::WorkingCopy &workingCopy, core::ProgramFolder folder, QObject *parent)
    : QObject(parent), dm_(dm), state_(state), browser_(browser), workingCopy_(workingCopy), folder_(std::move(folder))
{
}

QString TreeSearch::listFile() const { return folder_.settings() + dm_.currentTable + QStringLiteral(".List"); }

QString TreeSearch::treeFile() const { return folder_.settings() + dm_.currentTable + QStringLiteral(".tree"); }

std::optional<SearchTree> TreeSearch::rebuild(const QStringList &levels, const QStringList &fields)
{
    // Only the first four levels build the tree, but every level is written to the list file. A
    // query error closes s1, shows the server's message, and leaves both files untouched.
    if (levels.isEmpty()) {
        dm_.ShowMessage_jd(QStringLiteral("未定义查询字段！"));
        return std::nullopt;
    }
    for (const QString &level : levels)
        if (!fields.contains(level)) {
            dm_.ShowMessage_jd(QStringLiteral("左边的列表有误，不属于右边列表的一部分！"));
            return std::nullopt;
        }
    SearchTree tree;
    try {
        tree = buildTree(dm_.s1, dm_.currentTable, levels.mid(0, maxTreeLevels));
    } catch (const wire::ServerError &e) {
        dm_.s1.close();
        dm_.ShowMessage_jd(e.message());
        return std::nullopt;
    }
    // The list goes with the tree, so that a click never searches other fields than the tree's.
    core::writeListFile(listFile(), levels);
    writeTree(treeFile(), tree);
    return tree;
}

void TreeSearch::nodeClicked(const QStringList &path, const QStringList &fields)
{
    // Unsaved khzl edits block the tree search outright. The single-field search asks the user
    // instead.
    if (dm_.khzl.isActive() && dm_.khzl.changeCount() > 0) {
        dm_.ShowMessage_jd(QStringLiteral("查询前请先保存数据！"));
        return;
    }
    // The list counts as stale when it is empty, shorter than the clicked path, or names a field
    // the table no longer has. In that case the tree no longer matches and nothing runs.
    const QStringList levels = core::readListFile(listFile()).mid(0, maxTreeLevels);
    const bool stale = levels.isEmpty() || path.size() > levels.size() ||
                       std::any_of(levels.cbegin(), levels.cend(), [&](const QString &l) { return !fields.contains(l); });
    if (stale) {
        dm_.ShowMessage_jd(QStringLiteral("检索列表过时，应该重新生成！"));
        return;
    }
    const QString table = dm_.currentTable;
    // If beginSearch refuses, the click ends without any message.
    if (!workingCopy_.beginSearch())
        return;
    Q_EMIT statusText(QStringLiteral("正在查询数据.....  请稍候"));
    state_.multiTableResult = false;
    // The select line comes first, then the condition lines. The copy statement below reuses the
    // lines from the second on, so the shown query and the copied rows describe the same data.
    browser_.currentQueryText = QStringList{QStringLiteral("Select  * from ") + table} + treeConditionLines(levels, path);
    Q_EMIT statusText(treeStatusText(path));
    state_.workingCopyMode = true;
    const QString copy = workingCopy_.name();
    // The matching rows are selected into the working copy through a derived table named t, and an
    // index on ID is then created on the copy.
    data::SqlText sql{QStringLiteral("select  *  into ") + copy + QStringLiteral("  from "),
                      QStringLiteral(" (select * from ") + table};
    for (qsizetype i = 1; i < browser_.currentQueryText.size(); ++i)
        sql.add(browser_.currentQueryText[i]);
    sql.add(QStringLiteral(") as t")).add(QStringLiteral("create index ID索引 on ") + copy + QStringLiteral("(ID)"));
    try {
        // A server error shows its message and returns before the caption changes or
        // workingCopyShown is emitted.
        workingCopy_.fillSearch(sql.text(), [this] { browser_.reopenTable(); });
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
        return;
    }
    Q_EMIT captionChanged(state_.programTitle + QStringLiteral("[当前用户：") + state_.loginUser + QStringLiteral("]") +
                          QStringLiteral(" [数据查询状态] "));
    Q_EMIT workingCopyShown();
    data::SqlText record;
    record.lines() = browser_.currentQueryText;
    try {
        // The access record stores the same lines as currentQueryText. Its failure only shows the
        // message, because the copy is already made.
        dm_.writeAccessRecord(QStringLiteral("查询数据表文件:") + table, record.text());
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(e.message());
    }
}

} // namespace search
