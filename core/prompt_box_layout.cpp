/*
 * Builds a modal prompt box around a message and a row of buttons, then fixes its size from the
 * wrapped text's height and centres it with the placement the other dialogs share.
 */
#include "core/prompt_box_layout.h"

#include "core/prompt_service.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace core {

void layoutPromptBox(QDialog *box, const QString &text, const QList<QPushButton *> &buttons)
{
    box->setModal(true);
    auto *message = new QLabel(text, box);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    QFont font = message->font();
    font.setPointSize(14);
    message->setFont(font);
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    message->setPalette(palette);

    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    row->addStretch();
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(message, 1);
    layout->addLayout(row);

    // Long messages grow the box downwards; the user cannot resize it.
    const int width = 400;
    // totalHeightForWidth gives the height the wrapped text and button row need at 400 pixels;
    // qMax keeps short messages at 150, so a one-line notice still gets a 400 by 150 box.
    box->setFixedSize(width, qMax(150, layout->totalHeightForWidth(width)));
    centreOnScreen(box);
}

} // namespace core
