#pragma once
// Tkhzl_inputw, "客户数据录入": the directory's records one at a time in boxes built from the
// table's field list, with value lists, the classification boxes and the lookup row that finds
// existing customers before a new one is typed in.

#include "entry_form.h"
#include "field_lists.h"

class QLabel;

namespace entry {

class Tkhzl_inputw : public EntryForm {
    Q_OBJECT
public:
    explicit Tkhzl_inputw(EntryContext &context, QWidget *parent = nullptr);

    QPushButton *FirstPageButton = nullptr, *LastPageButton = nullptr; // "第一页", "最后一页"
    data::DBComboBox *DBComboBox[4] = {};                             // 数据分类1 … 数据分类4
    QList<data::DBComboBox *> stamps;                                  // 录入日期, 录入, 修改日期, 修改, 密级
    data::DBComboBox *stamp(const QString &field) const;

    void FormActivate() override;
    void Createkhzl_Edit_Label();
    void SetField_List_Value_khzl();
    // The classification lists; level n under the texts of the boxes above it.
    void Set_khfl1_Value();
    void Set_khfl2_Value();
    void Set_khfl3_Value();
    void Set_khfl4_Value();
    void SetField_List_Value(int level);
    void save() override;
    // "选择项目编辑".
    void selectFields();
    // A double-click on a box with a list, or on classification box 1–3.
    void editDictionaryOf(int index);
    void editClassification(int box);

    FieldListFiles listFiles() const;

protected:
    void Edit3Enter() override;
    void Edit4Enter() override;
    bool numbersFit() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void provinceChanged(const QString &province);
    QString table() const;

    QStringList selection_;
};

} // namespace entry
