#pragma once
// The field-selection windows: "单据打印字段选择" (Tselectfield_dj) for the recipient slots with
// their alignment, "发信人字段选择" (TfxrprintField) for the sender slots. A view over a
// FieldSelection; the record changes only when the caller stores it after "保存".

#include "waybill/field_selection.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace waybill {

class FieldSelectionDialog : public QDialog {
    Q_OBJECT
public:
    QListWidget *ListBox1 = nullptr; // "客户资料字段列表" or the sender's columns
    QListWidget *ListBox2 = nullptr; // "打印字段列表"
    QListWidget *ListBox3 = nullptr; // "邮政编码"
    QSpinBox *UpDown1 = nullptr;     // "邮编间距", 0.1 mm
    QComboBox *ComboBox1 = nullptr;  // "对齐方式"; recipients only
    QPushButton *addButton = nullptr, *allButton = nullptr, *upButton = nullptr, *downButton = nullptr,
                *removeButton = nullptr, *clearButton = nullptr, *postalButton = nullptr, *noPostalButton = nullptr,
                *saveButton = nullptr, *backButton = nullptr;

protected:
    FieldSelectionDialog(FieldSelection &selection, const QString &caption, const QString &availableCaption,
                         QWidget *parent);

private:
    void showLists(int chosenRow);
    void run(const std::optional<QString> &message, int chosenRow);

    FieldSelection &selection_;
};

class Tselectfield_dj : public FieldSelectionDialog {
    Q_OBJECT
public:
    explicit Tselectfield_dj(FieldSelection &selection, QWidget *parent = nullptr);
};

class TfxrprintField : public FieldSelectionDialog {
    Q_OBJECT
public:
    explicit TfxrprintField(FieldSelection &selection, QWidget *parent = nullptr);
};

} // namespace waybill
