#pragma once
// TEditFieldSelect, "定义显示的编辑字段数量和顺序": edits the two list files of an entry form —
// which fields get a box, in which order, and which boxes get a list of values.

#include "field_lists.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace entry {

// The three lists of the dialog and what its buttons do to them. A non-empty result is the
// message for a missing selection.
struct FieldSelection {
    QStringList left;  // "当前数据文件字段"
    QStringList right; // "编辑字段列表"
    QStringList lower; // "需要选择内容的字段"

    QString add(int leftIndex);
    void selectAll() { right = left; }
    QString moveUp(int &rightIndex);
    QString moveDown(int &rightIndex);
    QString remove(int rightIndex);
    void removeAll() { right.clear(); }
    void addLower(int rightIndex);
    void removeLower(int lowerIndex);
};

class TEditFieldSelect : public QDialog {
    Q_OBJECT
public:
    enum Mode { CustomerMode = 1, SenderMode = 2 };
    // `fields`: the dataset's field names; mode 1 leaves the system fields out of the left list.
    TEditFieldSelect(Mode mode, const QStringList &fields, FieldListFiles files, QWidget *parent = nullptr);

    Mode mode() const { return mode_; }
    const FieldSelection &selection() const { return selection_; }

    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr, *ListBox3 = nullptr; // left, right, lower
    QPushButton *addButton = nullptr, *allButton = nullptr, *upButton = nullptr, *downButton = nullptr,
                *deleteButton = nullptr, *deleteAllButton = nullptr, *saveButton = nullptr, *returnButton = nullptr;
    QLabel *StatusText = nullptr;

    void save();

private:
    void showLists(int rightRow = -1);
    void report(const QString &message);

    Mode mode_;
    FieldListFiles files_;
    FieldSelection selection_;
};

} // namespace entry
