/*
 * Builds the yes/no confirmation dialog. "是" accepts and "否" rejects, so the caller reads the
 * answer from the dialog's result. The shared prompt-box layout places the question and both
 * buttons.
 */
#include "core/confirm_box.h"

#include "core/prompt_box_layout.h"

#include <QPushButton>

namespace core {

TConfirmBox::TConfirmBox(const QString &question, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("提示窗口"));
    auto *yes = new QPushButton(QStringLiteral("是"), this);
    yes->setObjectName(QStringLiteral("yes"));
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    auto *no = new QPushButton(QStringLiteral("否"), this);
    no->setObjectName(QStringLiteral("no"));
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    layoutPromptBox(this, question, {yes, no});
}

} // namespace core
