#include "search_tree_view.h"

#include <QTreeWidget>

namespace search {

void showTree(QTreeWidget *view, const SearchTree &tree)
{
    view->clear();
    // Built apart from the view and handed over at once: items added one by one to a shown view
    // each tell it, which makes a tree of ten thousand nodes slow to appear.
    QList<QTreeWidgetItem *> tops;
    QList<QTreeWidgetItem *> parents;
    for (int i = 0; i < tree.size(); ++i) {
        parents.resize(tree[i].depth);
        auto *item = new QTreeWidgetItem;
        item->setText(0, tree[i].text);
        item->setData(0, Qt::UserRole, i);
        if (parents.isEmpty())
            tops.append(item);
        else
            parents.last()->addChild(item);
        parents.append(item);
    }
    view->addTopLevelItems(tops);
}

} // namespace search
