#pragma once
// Tkhflzdw, "客户分类字典编辑": one level of 数据分类 under the current record's higher levels,
// edited in a grid over `zidian`.

#include "data/data_module.h"

#include <QDialog>

class QPushButton;
class QTableView;

namespace entry {

class Tkhflzdw : public QDialog {
    Q_OBJECT
public:
    // `zidian` is open on the classification rows; `higher` holds the record's 数据分类1 … of the
    // levels above the edited one, copied into every added row.
    Tkhflzdw(data::TDataModule1 &dm, QStringList higher, QWidget *parent = nullptr);
    ~Tkhflzdw() override;

    QTableView *DBGrid1 = nullptr;
    QPushButton *addButton = nullptr, *deleteButton = nullptr, *saveButton = nullptr, *returnButton = nullptr;

    void add();
    void remove();
    void save();

private:
    data::TDataModule1 &dm_;
    QStringList higher_;
    data::ClientDataSet::Event fieldNameRule_;
};

// Opens `zidian` on the classifications under the record's higher levels for box `box` (1–3),
// shows the editor and closes `zidian` again.
void editClassifications(data::TDataModule1 &dm, int box, const QStringList &recordLevels, QWidget *parent);

} // namespace entry
