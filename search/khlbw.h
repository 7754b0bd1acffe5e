#pragma once
// "客户列表窗口设置": chooses the fields of the search tree's levels and builds the tree.

#include "search_tree.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace search {

class Tkhlbw : public QDialog {
    Q_OBJECT
public:
    // `fields`: the current table's fields; the tree is built only in the directory view.
    Tkhlbw(TreeSearch &tree, const QStringList &fields, bool directoryView, QWidget *parent = nullptr);

    QListWidget *ListBox1; // "列表窗口检索顺序", the levels
    QListWidget *ListBox2; // "名录数据库所有字段"
    QPushButton *AddButton, *RemoveButton, *UpButton, *DownButton, *ClearButton, *SaveButton, *RebuildButton,
        *ReturnButton;

    QStringList levels() const;

Q_SIGNALS:
    void treeBuilt(const search::SearchTree &tree);

private:
    void addField();
    void moveLevel(int step);

    TreeSearch &tree_;
    QStringList fields_;
};

} // namespace search
