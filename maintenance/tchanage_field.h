#pragma once
// Tchanage_field "批量修改名录数据": one column of the current table set to a new value.

#include "bulk_commands.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace maintenance {

class Tchanage_field : public QDialog {
    Q_OBJECT
public:
    // fields: the main window's search field list.
    Tchanage_field(BulkCommands &commands, const QStringList &fields, QWidget *parent = nullptr);

    QComboBox *field = nullptr;                   // "更改字段："
    QLineEdit *oldValue = nullptr, *newValue = nullptr;
    QCheckBox *ignoreOld = nullptr;               // "忽略"
    QRadioButton *useQuery = nullptr, *noQuery = nullptr;
    QPushButton *changeButton = nullptr, *returnButton = nullptr;

    ColumnChange change() const;
};

} // namespace maintenance
