#pragma once
// The search tree in a tree widget: an item per node, carrying the index of its line.

#include "search_tree.h"

class QTreeWidget;

namespace search {

void showTree(QTreeWidget *view, const SearchTree &tree);

} // namespace search
