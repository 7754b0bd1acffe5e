#pragma once
// TcreateNew "创建/删除表文件": the directory tables and the columns of the selected one, a thin
// view over TableStructure.

#include "table_structure.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace maintenance {

class TcreateNew : public QDialog {
    Q_OBJECT
public:
    explicit TcreateNew(data::TDataModule1 &dm, QWidget *parent = nullptr);

    TableStructure structure;
    // The name dialog of the create step; replaceable so that scripted runs can answer it.
    std::function<QString()> askName;

    QListWidget *lbTables = nullptr, *ListBox2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr; // column 增加, 删除, 修改
    QPushButton *BitBtn5 = nullptr, *BitBtn7 = nullptr;                     // table 增加, 删除
    QPushButton *BitBtn10 = nullptr;                                        // 返回

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showTables();
    void showColumns();
    void showGroup();
    // Runs a column step on the group's texts, then shows the lists it left.
    void run(void (TableStructure::*step)());

    bool activated_ = false;
};

} // namespace maintenance
