#pragma once
// Tdelete_cf "删除重复记录": rows agreeing in one or two columns, all but the highest ID deleted.

#include "bulk_commands.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;

namespace maintenance {

class Tdelete_cf : public QDialog {
    Q_OBJECT
public:
    Tdelete_cf(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent = nullptr);

    QListWidget *tables = nullptr;               // "所有数据表文件"
    QComboBox *field1 = nullptr, *field2 = nullptr; // "字段1内容相同", "字段2内容相同"
    QPushButton *deleteButton = nullptr, *returnButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    data::TDataModule1 &dm_;
    bool activated_ = false;
};

} // namespace maintenance
