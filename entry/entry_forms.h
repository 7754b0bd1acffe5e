#pragma once
// How the main window reaches the entry subsystem: opening the two entry forms, mailing a
// customer, opening a customer's web site and filling provinces from the postal codes.

#include "entry_context.h"

class QWidget;

namespace entry {

class EntryForms {
public:
    EntryForms(EntryContext context, QWidget *window) : context(std::move(context)), window_(window) {}

    EntryContext context;

    // "输入客户数据": a new record in the current table (opened when none is open) in the form.
    void inputCustomer();
    // A double-click on the directory grid or "编辑": the current record, if a table is open.
    void editCustomer();
    // The customer form over whatever record the directory is on (an append elsewhere opens it).
    void showCustomerForm();
    void showSenderForm();
    // "Email" and "网站" on the current directory record; only in the directory view.
    void Email_khClick();
    void web_khClick();
    // "自动生成省市县市内容".
    void fillProvinces();

private:
    QWidget *window_;
};

} // namespace entry
