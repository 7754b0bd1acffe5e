/*
 * prompts() hands out the installed service when one is set, otherwise a static DialogPrompts that
 * shows the real boxes. ScriptedPrompts records texts and answers from a queue. ScopedPrompts
 * installs one for its lifetime and restores whatever was installed before, so nested scopes
 * unwind in reverse order.
 */
#include "core/prompt_service.h"

#include "core/confirm_box.h"
#include "core/notice_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <stdexcept>

namespace core {
namespace {

PromptService *installed = nullptr;

} // namespace

PromptService &prompts()
{
    static DialogPrompts dialogs;
    return installed ? *installed : dialogs;
}

void setPrompts(PromptService *service)
{
    installed = service;
}

void DialogPrompts::notice(const QString &text)
{
    TNoticeBox box(text, QApplication::activeWindow());
    box.exec();
}

bool DialogPrompts::confirm(const QString &question)
{
    TConfirmBox box(question, QApplication::activeWindow());
    return box.exec() == QDialog::Accepted;
}

void DialogPrompts::message(const QString &text)
{
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
}

void ScriptedPrompts::message(const QString &text)
{
    messages.append(text);
}

void ScriptedPrompts::notice(const QString &text)
{
    notices.append(text);
}

bool ScriptedPrompts::confirm(const QString &question)
{
    questions.append(question);
    // Each question takes the front answer, so queued answers must follow the order the questions
    // are asked; the question is recorded before the throw, so it still shows in questions.
    if (answers.isEmpty())
        throw std::logic_error("unexpected question: " + question.toStdString());
    return answers.takeFirst();
}

ScopedPrompts::ScopedPrompts()
    : m_previous(installed)
{
    setPrompts(&m_scripted);
}

ScopedPrompts::~ScopedPrompts()
{
    setPrompts(m_previous);
}

void centreOnScreen(QWidget *window)
{
    // Example: a 400 by 150 box on a 1920 by 1080 primary screen is moved to (760, 465).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(qRound((screen.width() - window->width()) / 2.0),
                 qRound((screen.height() - window->height()) / 2.0));
}

} // namespace core
