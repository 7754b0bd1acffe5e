#pragma once
// Thebinw "合并数据表文件": the rows of one table appended to another, or a new destination table.

#include "bulk_commands.h"

#include <QDialog>

class QComboBox;
class QPushButton;

namespace maintenance {

class Thebinw : public QDialog {
    Q_OBJECT
public:
    Thebinw(data::TDataModule1 &dm, BulkCommands &commands, QWidget *parent = nullptr);

    // The name dialog of "新建"; replaceable so that scripted runs can answer it.
    std::function<QString()> askName;

    QComboBox *destination = nullptr, *source = nullptr; // "目的表名称", "源表名称"
    QPushButton *appendButton = nullptr, *newButton = nullptr, *returnButton = nullptr;

    // "新建": the create step; the new table becomes the destination.
    void newTable();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillTables();

    data::TDataModule1 &dm_;
    bool activated_ = false;
};

} // namespace maintenance
