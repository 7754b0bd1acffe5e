// How the main window opens the entry forms: the menu, the grids' double-clicks, "编辑" and an
// append, against a real server. With VELBOR_SCREENSHOT_DIR the forms are also saved as pictures.

#include "app/main_controller.h"
#include "core/list_file.h"
#include "core/prompt_service.h"
#include "entry/fxrinputw.h"
#include "entry/khzl_inputw.h"
#include "support/server_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Each slot logs a whole program in as admin against the shared server, then drives its menus and
// buttons while onNextForm handles the modal form that opens.
class TestEntryHooks : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

    // Members are initialised in declaration order and each takes earlier ones, so that order must
    // be kept. The temporary home folder is removed when the object is destroyed.
    struct Program {
        QTemporaryDir home;
        core::ProgramFolder folder{home.path()};
        core::MainState state;
        data::WorkingCopyLists lists;
        data::TDataModule1 dm{state, lists};
        app::LoginController login{dm, state, folder, QStringLiteral(VELBOR_SERVER_PATH)};
        app::Tmain window{state, dm};
        app::MainController controller{window, dm, state, lists, login, folder};

        explicit Program(const QString &address)
        {
            folder.ensure();
            // All four server entries point to the same test server.
            core::writeListFile(folder.path("servers.cfg"), {address, address, address, address});
            login.load();
            login.form().accountSet = QStringLiteral("test");
            login.form().user = QStringLiteral("admin");
            login.form().password = QStringLiteral("1");
            // Logging in uses the account set test, the user admin and the password 1.
            login.login();
            window.resize(1280, 800);
            controller.activate();
        }
    };

    // Runs `step` on the next modal form of type F, then closes it.
    template <class F> static void onNextForm(std::function<void(F &)> step, bool *seen)
    {
        // The timer fires once the form's modal loop runs. qobject_cast gives null when there is
        // no modal widget or it is of another type, and then seen is false. The lambda holds the
        // pointer, so seen must outlive the timer.
        QTimer::singleShot(0, [step, seen] {
            auto *form = qobject_cast<F *>(QApplication::activeModalWidget());
            *seen = form != nullptr;
            if (!form)
                return;
            step(*form);
            if (const QByteArray dir = qgetenv("VELBOR_SCREENSHOT_DIR"); !dir.isEmpty())
                form->grab().save(QString::fromLocal8Bit(dir) + u'/' + form->objectName() + QStringLiteral(".png"));
            // accept closes the form and ends its modal loop, so the triggering call returns.
            form->accept();
        });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server_.isRunning()); }

    void inputCustomerOverTheSenderTabSavesTheCustomer()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address());
        QVERIFY(p.state.loginCompleted);
        p.window.PageControl1->setCurrentIndex(app::Tmain::SenderTab);
        const int senders = p.dm.me.recordCount();
        bool seen = false;
        onNextForm<entry::Tkhzl_inputw>(
            [&](entry::Tkhzl_inputw &form) {
                // While the form is open, khzl is in Insert and suppressEntryForms is set. After
                // it closes the flag is cleared.
                QCOMPARE(p.dm.khzl.state(), data::ClientDataSet::State::Insert);
                QVERIFY(p.dm.suppressEntryForms);
                QLineEdit *name = form.boxes->box("公司名称")->lineEdit();
                name->setText("新客户公司");
                // setText does not emit textEdited, so the signal is emitted here by hand.
                Q_EMIT name->textEdited(name->text());
                form.SaveButton->click();
            },
            &seen);
        QVERIFY(p.window.action("输入客户数据")->isEnabled());
        p.window.action("输入客户数据")->trigger();
        QVERIFY(seen);
        QVERIFY(!p.dm.suppressEntryForms);
        QCOMPARE(testing::rowsOf(p.dm.sk, "select 公司名称, 录入 from 客户基本数据"), QStringList{"新客户公司|admin"});
        // The new customer goes to 客户基本数据, and the sender count stays unchanged.
        QCOMPARE(p.dm.me.recordCount(), senders);
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
    }

    void gridsAndEditButtonOpenTheForms()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address());
        bool seen = false;
        // Each call overwrites seen when its timer fires, so seen needs no reset between steps.
        onNextForm<entry::Tfxrinputw>([](entry::Tfxrinputw &) {}, &seen);
        Q_EMIT p.window.meGrid->doubleClicked(p.window.meGrid->model()->index(0, 0));
        QVERIFY(seen);
        p.window.PageControl1->setCurrentIndex(app::Tmain::CustomerTab);
        onNextForm<entry::Tkhzl_inputw>([](entry::Tkhzl_inputw &) {}, &seen);
        p.window.EditButton->click();
        QVERIFY(seen);
        // An append outside the forms opens the customer form.
        onNextForm<entry::Tkhzl_inputw>([](entry::Tkhzl_inputw &) {}, &seen);
        p.window.AddButton->click();
        QVERIFY(seen);
        // With khzl cancelled and closed, a double-click on the customer grid shows 无数据编辑许可
        // instead of opening a form.
        p.dm.khzl.cancel();
        p.dm.khzl.close();
        Q_EMIT p.window.DBGrid1->doubleClicked({});
        QCOMPARE((*prompts).notices, QStringList{"无数据编辑许可！"});
    }
};

QTEST_MAIN(TestEntryHooks)
#include "tst_entry_hooks.moc"
