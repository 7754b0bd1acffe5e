#pragma once
// The search tree: the distinct values of up to four fields of a table, one field per level, kept
// in <table>.List (the levels) and <table>.tree (the nodes); a click on a node searches the rows
// carrying its values and its ancestors' into the working copy.

#include "browse/working_copy.h"
#include "core/program_folder.h"

#include <QObject>
#include <optional>

namespace search {

struct TreeLine {
    int depth = 0; // 0 for the top level
    QString text;
    bool operator==(const TreeLine &) const = default;
};
using SearchTree = QList<TreeLine>; // in pre-order: a node, its descendants, then its next sibling

constexpr int maxTreeLevels = 4;

// Lines whose depth does not follow from the line before are left out.
SearchTree readTree(const QString &path);
bool writeTree(const QString &path, const SearchTree &tree);
// The texts from the top node down to the node at `index`.
QStringList nodePath(const SearchTree &tree, int index);

// "where " + the node's field = its text, then "and " lines up to the top node.
QStringList treeConditionLines(const QStringList &levels, const QStringList &path);
// "当前数据：  " and the node texts, or "所有数据" with no node.
QString treeStatusText(const QStringList &path);

class TreeSearch : public QObject {
    Q_OBJECT
public:
    TreeSearch(data::TDataModule1 &dm, core::MainState &state, browse::TableBrowser &browser,
               browse::WorkingCopy &workingCopy, core::ProgramFolder folder, QObject *parent = nullptr);

    QString listFile() const;
    QString treeFile() const;

    // "重生列表" and "刷新查询列表": builds the tree of `levels` over the current table, whose fields
    // are `fields`, and writes the list and the tree file; nothing when a level is not a field.
    std::optional<SearchTree> rebuild(const QStringList &levels, const QStringList &fields);
    // A click on the node whose texts from the top down are `path` (empty: no node).
    void nodeClicked(const QStringList &path, const QStringList &fields);

Q_SIGNALS:
    void statusText(const QString &text);
    void captionChanged(const QString &caption);
    void workingCopyShown(); // the grid's saved column layout applies again

private:
    data::TDataModule1 &dm_;
    core::MainState &state_;
    browse::TableBrowser &browser_;
    browse::WorkingCopy &workingCopy_;
    core::ProgramFolder folder_;
};

} // namespace search
