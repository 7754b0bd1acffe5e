#pragma once
// Tzidianw, "字典管理": the values of one field in 数据字典, edited in a grid over `zidian`.

#include "data/data_module.h"

#include <QDialog>

class QPushButton;
class QTableView;

namespace entry {

class Tzidianw : public QDialog {
    Q_OBJECT
public:
    // `zidian` is open on the rows of the field being edited.
    explicit Tzidianw(data::TDataModule1 &dm, QWidget *parent = nullptr);

    QTableView *DBGrid1 = nullptr; // "字典列表"
    QPushButton *addButton = nullptr, *deleteButton = nullptr, *saveButton = nullptr, *returnButton = nullptr;

    void add();
    void remove();
    void save();

private:
    data::TDataModule1 &dm_;
};

// Opens `zidian` on the values of `field`, shows the editor and closes `zidian` again. New rows
// get `field` in 字段名称.
void editDictionary(data::TDataModule1 &dm, const QString &field, QWidget *parent);

} // namespace entry
