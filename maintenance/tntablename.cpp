/*
 * Shows the modal "请输入新表名称" prompt: one line edit with "确定", the default button so that Enter
 * accepts, and "取消". ask() runs the dialog on the stack and returns the text as typed, with no
 * checks made here.
 */
#include "tntablename.h"

#include "core/prompt_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace maintenance {

TntableName::TntableName(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("请输入新表名称"));
    Edit1 = new QLineEdit(this);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("新表名称"), this));
    row->addWidget(Edit1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    core::centreOnScreen(this);
}

QString TntableName::ask(QWidget *parent)
{
    TntableName dialog(parent);
    // exec blocks until the dialog closes. The text is read before the dialog is destroyed on
    // return, and any result other than Accepted gives an empty string.
    return dialog.exec() == QDialog::Accepted ? dialog.Edit1->text() : QString();
}

} // namespace maintenance
