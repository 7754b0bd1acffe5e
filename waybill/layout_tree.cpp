/*
 * Keeps the layout names as a flat list of nodes, each with a nesting level, read from and written
 * to tab-indented lines. add and remove keep the selected_ and opened_ indexes pointing at the
 * same nodes, or -1 once a node is gone. The built-in names are all read at level 0.
 */
#include "waybill/layout_tree.h"

namespace waybill {

QStringList LayoutTree::builtInNames()
{
    return {
        QStringLiteral("国内B6信封"), QStringLiteral("国内DL信封"), QStringLiteral("国内ZL信封"),
        QStringLiteral("国内C5信封"), QStringLiteral("国内C4信封"), QStringLiteral("国际C6信封"),
        QStringLiteral("国际DL信封"), QStringLiteral("国际C5信封"), QStringLiteral("国际C4信封"),
        QStringLiteral("二号信封"),   QStringLiteral("五号信封"),   QStringLiteral("六号信封"),
        QStringLiteral("七号信封"),   QStringLiteral("九号信封"),   QStringLiteral("特快专递"),
        QStringLiteral("京城快递"),   QStringLiteral("包裹单新"),   QStringLiteral("汇款单2002"),
        QStringLiteral("汇款单新"),   QStringLiteral("包裹单旧"),   QStringLiteral("汇款单新"),
        QStringLiteral("明信片1"),    QStringLiteral("明信片2"),    QStringLiteral("明信片3"),
        QStringLiteral("明信片4"),    QStringLiteral("标签14"),     QStringLiteral("标签16"),
        QStringLiteral("中铁快运"),   QStringLiteral("大田快递"),   QStringLiteral("国际特快"),
        QStringLiteral("城市快递单"), QStringLiteral("EMS特惠箱单"), QStringLiteral("国际大包单"),
        QStringLiteral("YCC快货单"),  QStringLiteral("国际小包单"), QStringLiteral("快递包裹单"),
        QStringLiteral("商业发票"),   QStringLiteral("中速国际快件"), QStringLiteral("粤港快件单"),
        QStringLiteral("新版国际EMS"), QStringLiteral("DDS快递"),   QStringLiteral("圆通快递"),
        QStringLiteral("fardar"),     QStringLiteral("宅急送"),     QStringLiteral("快马"),
        QStringLiteral("启良"),
    };
}

LayoutTree LayoutTree::builtIn() { return fromLines(builtInNames()); }

LayoutTree LayoutTree::fromLines(const QStringList &lines)
{
    LayoutTree tree;
    for (const QString &line : lines) {
        qsizetype indent = 0;
        // Tabs and spaces each count as one level of indent.
        while (indent < line.size() && (line.at(indent) == u'\t' || line.at(indent) == u' '))
            ++indent;
        // Lines of only whitespace are skipped.
        if (indent == line.size())
            continue;
        // A node can be at most one level deeper than the node before it, and the first node is
        // level 0. For example, "A" followed by three tabs and "B" gives B level 1.
        const int deepest = tree.nodes_.isEmpty() ? 0 : tree.nodes_.last().level + 1;
        tree.nodes_.append({qMin(int(indent), deepest), line.mid(indent)});
    }
    return tree;
}

QStringList LayoutTree::toLines() const
{
    QStringList lines;
    // Indent is written as tabs only, so lines read with spaces come back with tabs.
    for (const TreeNode &node : nodes_)
        lines << QString(node.level, u'\t') + node.text;
    return lines;
}

int LayoutTree::find(const QString &text) const
{
    // An empty text matches nothing; otherwise the first node whose text contains it as a
    // substring wins.
    if (text.isEmpty())
        return -1;
    for (int node = 0; node < size(); ++node) {
        if (nodes_[node].text.contains(text))
            return node;
    }
    return -1;
}

int LayoutTree::add(const QString &text)
{
    // With nothing selected, the new node goes at the end at level 0.
    if (selected_ < 0) {
        nodes_.append({0, text});
        return size() - 1;
    }
    const int level = nodes_[selected_].level;
    // The selected node's level ends at the first later node above that level.
    int at = selected_ + 1;
    // Later siblings and their children are skipped too. With levels [0,1,1,2,0] and node 1
    // selected, the scan passes nodes 2 and 3, stops at 4 and inserts there at level 1.
    while (at < size() && nodes_[at].level >= level)
        ++at;
    nodes_.insert(at, {level, text});
    // The opened index shifts when the insertion lands at or before it; selected_ always lies
    // before the insertion point, so it stays.
    if (opened_ >= at)
        ++opened_;
    return at;
}

void LayoutTree::remove(int node)
{
    // The subtree ends at the first later node that is not deeper, and the node is removed
    // together with it.
    int end = node + 1;
    while (end < size() && nodes_[end].level > nodes_[node].level)
        ++end;
    nodes_.remove(node, end - node);
    for (int *index : {&selected_, &opened_}) {
        // Indexes after the removed span move up by its length, and one inside it becomes -1. With
        // levels [0,1,2,0], removing node 1 removes two nodes, and an opened index of 3 becomes 1.
        if (*index >= end)
            *index -= end - node;
        else if (*index >= node)
            *index = -1;
    }
}

} // namespace waybill
