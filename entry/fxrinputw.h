#pragma once
// Tfxrinputw, "录入发信人数据": the sender records (用户基本资料) one at a time, in boxes built
// from one field list for all tables, with dictionary lists and the local postal-code lookup.

#include "entry_form.h"
#include "postal_store.h"

namespace entry {

// Saving the senders: the record being edited is posted, the changes sent and the senders read
// again; a refusal shows "发信人数据保存失败！" and keeps the changes. False then.
bool saveSenders(data::TDataModule1 &dm);

class Tfxrinputw : public EntryForm {
    Q_OBJECT
public:
    explicit Tfxrinputw(EntryContext &context, QWidget *parent = nullptr);

    void FormActivate() override;
    void Createfxr_Edit_Label();
    void SetField_List_Value_fxr();
    void save() override;
    void selectFields();
    void editDictionaryOf(int index);
    // Enter in the 邮政编码 box: 省市 and 县市 of the first postal row whose code begins so.
    void lookUpPostalCode(const QString &code);

    PostalStore postalStore() const;

protected:
    void enterAction(int index) override;
    void Edit3Enter() override;

private:
    QStringList selection_;
};

} // namespace entry
