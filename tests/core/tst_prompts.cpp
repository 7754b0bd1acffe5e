/*
 * Tests the prompt service. prompts() returns the current PromptService, which by default shows
 * real dialogs and can be replaced by a scripted one for the lifetime of a ScopedPrompts. The
 * scripted tests check that notices and questions are recorded and that answers are handed out in
 * order. The box tests build TNoticeBox and TConfirmBox directly and check how they look. The
 * answer tests click the real dialogs through a timer that fires once the modal event loop runs.
 */
#include "core/confirm_box.h"
#include "core/notice_box.h"
#include "core/prompt_service.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace core;
using namespace Qt::StringLiterals;

namespace {

// Once the next modal window is up, clicks its button with the given text,
// or rejects the window when the text is absent so the test cannot hang.
void clickInNextModal(const QString &buttonText, bool *clicked)
{
    // A zero timer fires only when the event loop runs next, which is inside the modal dialog's
    // own loop, so by then the dialog is already showing.
    QTimer::singleShot(0, [buttonText, clicked] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // With no modal window there is nothing to press, and the timer just ends.
        if (!modal)
            return;
        for (QPushButton *button : modal->findChildren<QPushButton *>()) {
            if (button->text() == buttonText) {
                *clicked = true;
                button->click();
                return;
            }
        }
        modal->reject();
    });
}

QStringList buttonTexts(const QWidget &window)
{
    QStringList texts;
    // Texts come in the order findChildren returns the buttons.
    for (const QPushButton *button : window.findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

} // namespace

class TestPrompts : public QObject
{
    Q_OBJECT

private slots:
    void scriptedRecordsAndAnswers();
    void scriptedThrowsOnUnexpectedQuestion();
    void scopedRestoresPrevious();
    void boxLooks_data();
    void boxLooks();
    void confirmAnswer_data();
    void confirmAnswer();
    void noticeReturnsAfterOk();
};

void TestPrompts::scriptedRecordsAndAnswers()
{
    ScopedPrompts scripted;
    // Answers are used from the front, one for each confirm call.
    scripted->answers = {true, false};

    prompts().notice(u"数据打开失败!"_s);
    const bool first = prompts().confirm(u"确定删除当前记录吗?"_s);
    const bool second = prompts().confirm(u"是否保存?"_s);

    QCOMPARE(first, true);
    QCOMPARE(second, false);
    QCOMPARE(scripted->notices, QStringList{u"数据打开失败!"_s});
    QCOMPARE(scripted->questions, (QStringList{u"确定删除当前记录吗?"_s, u"是否保存?"_s}));
    // Both answers were used, so none are left.
    QVERIFY(scripted->answers.isEmpty());
}

void TestPrompts::scriptedThrowsOnUnexpectedQuestion()
{
    ScopedPrompts scripted;
    // With no answer left, confirm throws rather than return a made-up answer, yet the question is
    // still recorded first.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, prompts().confirm(u"删除所有数据?"_s));
    QCOMPARE(scripted->questions, QStringList{u"删除所有数据?"_s});
}

void TestPrompts::scopedRestoresPrevious()
{
    PromptService *const dialogs = &prompts();
    // Without a ScopedPrompts, the service shows real dialogs.
    QVERIFY(dynamic_cast<DialogPrompts *>(dialogs));
    {
        ScopedPrompts outer;
        // Scopes nest like a stack: each installs its own scripted service, and leaving it brings
        // back the one that was current before.
        QCOMPARE(&prompts(), &*outer);
        {
            ScopedPrompts inner;
            QCOMPARE(&prompts(), &*inner);
        }
        QCOMPARE(&prompts(), &*outer);
    }
    QCOMPARE(&prompts(), dialogs);
}

void TestPrompts::boxLooks_data()
{
    QTest::addColumn<bool>("confirmation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");

    // Eight copies of one sentence make a text too long for a single line, which tests word wrap
    // and box height.
    const QString longText = QString(u"名录数据已经修改，是否保存再继续?"_s).repeated(8);
    QTest::newRow("notice") << false << u"保存数据失败！"_s << u"软件提示"_s
                            << QStringList{u"确定"_s};
    QTest::newRow("long notice") << false << longText << u"软件提示"_s << QStringList{u"确定"_s};
    QTest::newRow("confirmation") << true << u"确定删除吗?"_s << u"提示窗口"_s
                                  << QStringList{u"是"_s, u"否"_s};
    QTest::newRow("long confirmation") << true << longText << u"提示窗口"_s
                                       << QStringList{u"是"_s, u"否"_s};
}

void TestPrompts::boxLooks()
{
    QFETCH(bool, confirmation);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);
    std::unique_ptr<QDialog> box;
    if (confirmation)
        box = std::make_unique<TConfirmBox>(text);
    else
        box = std::make_unique<TNoticeBox>(text);

    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(buttonTexts(*box), buttons);
    auto *message = box->findChild<QLabel *>();
    QVERIFY(message);
    QCOMPARE(message->text(), text);
    QVERIFY(message->wordWrap());
    QCOMPARE(message->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(message->font().pointSize(), 14);

    // Equal minimum and maximum sizes mean the box has a fixed size.
    QCOMPARE(box->minimumSize(), box->maximumSize());
    box->layout()->activate();
    // Once the layout has run, the label is at least as tall as its wrapped text needs at its
    // width.
    QVERIFY(message->height() >= message->heightForWidth(message->width()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The box is centred on the primary screen, with each offset rounded from half the free space.
    QCOMPARE(box->pos(), QPoint(qRound((screen.width() - box->width()) / 2.0),
                                qRound((screen.height() - box->height()) / 2.0)));
}

void TestPrompts::confirmAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");

    QTest::newRow("yes") << u"是"_s << true;
    QTest::newRow("no") << u"否"_s << false;
    // No button has this text, so the helper rejects the dialog, and closing it that way counts as
    // no.
    QTest::newRow("closed otherwise") << u"(none)"_s << false;
}

void TestPrompts::confirmAnswer()
{
    QFETCH(QString, button);
    QFETCH(bool, answer);

    bool clicked = false;
    clickInNextModal(button, &clicked);
    QCOMPARE(prompts().confirm(u"确定删除吗?"_s), answer);
    // clicked is set only when a button with the given text was found.
    QCOMPARE(clicked, button != u"(none)"_s);
}

void TestPrompts::noticeReturnsAfterOk()
{
    bool clicked = false;
    clickInNextModal(u"确定"_s, &clicked);
    prompts().notice(u"无数据编辑许可！"_s);
    QVERIFY(clicked);
}

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
