/*
 * Entry points the main window calls for the entry subsystem. Each form is a local dialog run with
 * exec, so its suppression and number guard last only for that call. inputCustomer opens the table
 * through the browser when needed and appends before showing the form. The mail and web actions
 * act only in view 1, on the current khzl record.
 */
#include "entry_forms.h"

#include "fxrinputw.h"
#include "khzl_inputw.h"
#include "province_fill.h"

#include <QDesktopServices>
#include <QUrl>

namespace entry {

void EntryForms::inputCustomer()
{
    data::TDataModule1 &dm = context.dm;
    if (!dm.khzl.isActive())
        context.browser.Open_Khzl_Data();
    if (!dm.khzl.isActive())
        return;
    // The form is built before the append so that its suppression is already on and the append
    // does not open a second form; an aborted append ends the call silently.
    Tkhzl_inputw form(context, window_);
    try {
        dm.khzl.append();
    } catch (const data::Abort &) {
        return;
    }
    form.exec();
}

void EntryForms::editCustomer()
{
    if (!context.dm.khzl.isActive()) {
        context.dm.ShowMessage_jd(QStringLiteral("无数据编辑许可！"));
        return;
    }
    showCustomerForm();
}

void EntryForms::showCustomerForm()
{
    Tkhzl_inputw form(context, window_);
    form.exec();
}

void EntryForms::showSenderForm()
{
    Tfxrinputw form(context, window_);
    form.exec();
}

void EntryForms::Email_khClick()
{
    data::TDataModule1 &dm = context.dm;
    if (dm.viewNumber != 1)
        return;
    // A closed or empty table gives an empty address and the same message as a record with no
    // Email.
    const QString email = dm.khzl.isActive() && !dm.khzl.isEmpty() ? dm.khzl.text(QStringLiteral("Email")).trimmed()
                                                                    : QString();
    if (email.isEmpty()) {
        dm.ShowMessage_jd(QStringLiteral("当前客户无电子邮件地址！"));
        return;
    }
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + email));
}

void EntryForms::web_khClick()
{
    data::TDataModule1 &dm = context.dm;
    if (dm.viewNumber != 1)
        return;
    const QString site = dm.khzl.isActive() && !dm.khzl.isEmpty() ? dm.khzl.text(QStringLiteral("网址")).trimmed()
                                                                   : QString();
    if (site.isEmpty()) {
        dm.ShowMessage_jd(QStringLiteral("当前客户无网址！"));
        return;
    }
    // Without a scheme (www.example.com) it is a web address, as the shell took it.
    QDesktopServices::openUrl(QUrl::fromUserInput(site));
}

void EntryForms::fillProvinces() { autoFillProvinces(context.dm, context.browser); }

} // namespace entry
