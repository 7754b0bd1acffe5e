#pragma once
// Tshow, "重复记录显示窗口": the customers the lookup row found, one at a time, read-only.

#include "entry_boxes.h"

#include <QDialog>

class QPushButton;
class QScrollArea;

namespace entry {

class Tshow : public QDialog {
    Q_OBJECT
public:
    // `fields`: the boxes to show, in order; `found` holds the rows found.
    Tshow(data::ClientDataSet &found, const QStringList &fields, QWidget *parent = nullptr);

    data::DBNavigator *DBNavigator1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "返回"
    QScrollArea *ScrollBox1 = nullptr;
    EntryBoxes *boxes = nullptr;
    QList<data::DBLineEdit *> stamps; // 录入日期, 录入, 修改日期, 修改, 密级
};

} // namespace entry
