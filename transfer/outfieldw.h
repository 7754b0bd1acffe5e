#pragma once
// "选择导出字段": the fields to export, in order, and the rows-per-file limit.

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace transfer {

class Toutfieldw : public QDialog {
    Q_OBJECT
public:
    explicit Toutfieldw(const QStringList &fields, QWidget *parent = nullptr);

    // The right list as the export field list, however the dialog closed.
    QStringList out_fieldName() const;
    // Rows per file in units of 10 000; 0 without a limit.
    int limit() const;

    void addSelected();    // "添加", double-click on the left list
    void selectAll();      // "全选"
    void removeSelected(); // "删除"
    void removeAll();      // "全删除"

    QListWidget *allFields;    // "数据库所有字段"
    QListWidget *outFields;    // "导出字段"
    QCheckBox *limitBox;       // "限制单个文件记录数"
    QSpinBox *limitNumber;
    QPushButton *addButton, *allButton, *removeButton, *removeAllButton, *returnButton;
};

} // namespace transfer
