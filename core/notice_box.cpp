/*
 * Builds the one-button notice dialog. "确定" is the default button, so Enter accepts it, and the
 * shared prompt-box layout places the text above it.
 */
#include "core/notice_box.h"

#include "core/prompt_box_layout.h"

#include <QPushButton>

namespace core {

TNoticeBox::TNoticeBox(const QString &text, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("软件提示"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layoutPromptBox(this, text, {ok});
}

} // namespace core
