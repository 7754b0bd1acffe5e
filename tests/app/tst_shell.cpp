// The program as a user meets it: login, the activation sequence of the main window and its
// directory commands, against a real server. With VELBOR_SCREENSHOT=FILE.png the logged-in
// window is also saved as a picture.

#include "core/list_file.h"
#include "app/main_controller.h"
#include "browse/grid_layout.h"
#include "data/dataset_model.h"
#include "data/db_controls.h"
#include "search/search_all_window.h"
#include "search/search_one_field_dialog.h"
#include "core/prompt_service.h"
#include "core/stock_files.h"
#include "data/sql_text.h"
#include "support/server_fixture.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QImage>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

// Every test builds its own Program against the shared server_ fixture, so the login, window state
// and prompts of one test never carry into the next. The rows and accounts that initTestCase adds
// to server_, and any rows a test saves there, do stay for the tests after it.
class TestShell : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

    // The members are declared in dependency order because each initializer uses members declared
    // above it: folder needs home, dm needs state and lists, and controller needs all the rest.
    // C++ builds members in declaration order, so moving a line up would hand an object that is
    // not yet constructed to its neighbour.
    struct Program {
        // A fresh temporary home gives each Program its own program folder, settings and layout
        // files, removed when the Program goes out of scope.
        QTemporaryDir home;
        core::ProgramFolder folder{home.path()};
        core::MainState state;
        data::WorkingCopyLists lists;
        data::TDataModule1 dm{state, lists};
        app::LoginController login{dm, state, folder, QStringLiteral(VELBOR_SERVER_PATH)};
        app::Tmain window{state, dm};
        app::MainController controller{window, dm, state, lists, login, folder};

        // Fills the login form for account set "test", the given user and password "1". It does
        // not log in: each test calls login.login() itself, and then controller.activate() for the
        // main window.
        Program(const QString &address, const QString &user)
        {
            folder.ensure();
            // The same address fills all four entries of servers.cfg.
            core::writeListFile(folder.path("servers.cfg"), {address, address, address, address});
            login.load();
            login.form().accountSet = QStringLiteral("test");
            login.form().user = user;
            login.form().password = QStringLiteral("1");
        }
    };

private Q_SLOTS:
    // Seeds server_ once, before any test runs. The 3500 rows are what the counts below rely on
    // (500, 3500, 12, 3500/3500). 'wang' joins group 业务组, whose 管理员, 清空数据 and 修改一列字段内容 flags are 0
    // and whose 录入数据 flag is 1.
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        auto admin = server_.connect();
        QStringList values;
        // Worked example: i = 35 gives 公司名称 北京某某科技有限公司35, 联系人 王35 and 手机 13800000035, because
        // arg(i, 6, 10, '0') pads 35 to 000035.
        for (int i = 1; i <= 3500; ++i)
            values << QStringLiteral("('北京某某科技有限公司%1', '王%1', '13800%2', '北京市', '海淀区', '中关村大街%1号', 'admin')")
                          .arg(i)
                          .arg(i, 6, 10, QChar(u'0'));
        // All 3500 tuples go to the server as one multi-row insert in a single runsql_dp call.
        admin->execute("runsql_dp", "insert into 客户基本数据 (公司名称, 联系人, 手机, 省市, 县市, 公司地址, 录入) values " +
                                        values.join(','));
        // The group row and the account row travel as two statements in one call, separated by
        // \r\n.
        admin->execute("runsql_dp", "insert into 组权限 (组名, 管理员, 清空数据, 修改一列字段内容, 录入数据) values ('业务组', 0, 0, 0, 1)\r\n"
                                    "insert into 员工账号 (用户名称, 密码, 所属组名) values ('wang', '1', '业务组')");
    }

    void loginAndActivation()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "wang");
        p.login.login();
        // The failure message joins the notices that ScopedPrompts collected, so a failed login
        // shows the server's reason.
        QVERIFY2(p.state.loginCompleted, qPrintable((*prompts).notices.join('\n')));
        p.window.resize(1280, 800);
        p.window.show();
        p.controller.activate();

        // The caption names the account set and the user that the Program constructor put into the
        // login form.
        QCOMPARE(p.window.windowTitle(), QString("Velbor在线快递单打印软件1.0 [数据库：test] [当前用户：wang]"));
        // These six administration commands are hidden for wang. administratorSeesAdministration
        // checks the same six are visible for admin.
        for (const char *hidden : {"权限管理", "设置数据查看权限", "查询访问记录", "删除所有数据", "修改一列字段内容", "自动生成省市县市内容"})
            QVERIFY2(!p.window.action(QString::fromUtf8(hidden))->isVisible(), hidden);
        QVERIFY(p.window.ToolBar1->isVisible());
        // Stock files are installed explicitly here, and tbkong.jpg must then load as a non-null
        // image.
        core::installStockFiles(p.folder);
        QVERIFY(!QImage(p.folder.path("tbkong.jpg")).isNull());
        QCOMPARE(p.window.lbTables->item(0)->text(), QString("客户基本数据"));
        // Only one packet is loaded, so recordCount is 500 and not the 3000 rows of the page;
        // tst_table_browser calls fetchAll before counting a whole page.
        QCOMPARE(p.dm.khzl.recordCount(), 500); // the first packet of page 1
        // Edit6 reads 2 for 3500 rows and 1 after the 12-row search below. This matches the
        // 3000-row pages of tst_table_browser: 3500 rows give two pages.
        QCOMPARE(p.window.Edit6->text(), QString("2"));
        QCOMPARE(p.window.StatusBar1->text(3), QString("1/3500"));
        QVERIFY(p.dm.fwjl.isActive());
        QVERIFY(p.dm.hydm.recordCount() > 0);
        QVERIFY(p.dm.post.recordCount() > 0);
        QVERIFY((*prompts).notices.isEmpty());
        // The 46 layouts exist without any file having been written to the fresh program folder.
        QCOMPARE(p.window.TreeView3->topLevelItemCount(), 46); // the built-in layouts

        // The main search row: a contains search into the working copy.
        p.window.SearchField->setCurrentText("联系人");
        p.window.SearchValue->setText("王35");
        // Pressing Return in SearchValue starts the search; no button is clicked.
        QTest::keyClick(p.window.SearchValue, Qt::Key_Return);
        QVERIFY(p.window.windowTitle().endsWith(" [数据查询状态] "));
        // The search is a contains search on 联系人. "王35" matches 王35, the ten names 王350 to 王359,
        // and 王3500: 1 + 10 + 1 = 12. A name such as 王1350 does not match, because 王 is followed
        // by 1.
        QCOMPARE(p.dm.khzl.recordCount(), 12); // 王35, 王350…王359, 王3500
        QCOMPARE(p.window.Edit6->text(), QString("1"));

        // C++17 if-with-initializer: the picture is taken only when VELBOR_SCREENSHOT is set and
        // not empty.
        if (const QByteArray shot = qgetenv("VELBOR_SCREENSHOT"); !shot.isEmpty()) {
            p.window.showMaximized();
            // Processing events lets the maximize and the repaint happen before grab() copies the
            // window.
            QCoreApplication::processEvents();
            QVERIFY(p.window.grab().save(QString::fromLocal8Bit(shot)));
        }
    }

    void administratorSeesAdministration()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        QVERIFY(p.state.loginCompleted);
        p.controller.activate();
        for (const char *shown : {"权限管理", "设置数据查看权限", "查询访问记录", "删除所有数据", "修改一列字段内容", "自动生成省市县市内容"})
            QVERIFY2(p.window.action(QString::fromUtf8(shown))->isVisible(), shown);
    }

    // One ScopedPrompts spans both Programs, so wang's notice is still in the list when admin's
    // arrives; that is why the second check reads last().
    void printCommandChecks()
    {
        core::ScopedPrompts prompts;
        Program wang(server_.address(), "wang");
        wang.login.login();
        wang.controller.activate();
        wang.window.action("打印当前快递单")->trigger();
        // wang's group has no print right, so the command stops with exactly one notice.
        QCOMPARE((*prompts).notices, QStringList{"无权打印信封！"});

        Program admin(server_.address(), "admin");
        admin.login.login();
        admin.controller.activate();
        // With admin the right check passes, and the command refuses "1.5" in Edit1 with the
        // notice checked below.
        admin.window.Edit1->setText("1.5");
        admin.window.action("打印当前快递单")->trigger();
        QCOMPARE((*prompts).notices.last(), QString("位置校正应该填写数字!"));
    }

    // Saving and refreshing the page keep the columns as the user arranged them, on screen and in
    // the layout files.
    void refreshAndSaveKeepTheColumns_data()
    {
        // One row per command that must keep the column arrangement. "navigator" stands for the
        // navigator's Refresh button.
        QTest::addColumn<QString>("command");
        QTest::newRow("保存") << "保存";
        QTest::newRow("保存所有数据") << "保存所有数据";
        QTest::newRow("刷新") << "刷新";
        QTest::newRow("navigator refresh") << "navigator";
    }

    void refreshAndSaveKeepTheColumns()
    {
        QFETCH(QString, command);
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        p.controller.activate();
        QHeaderView *h = p.window.DBGrid1->horizontalHeader();
        // Moves logical column 2 to the first visual position, hides logical column 3, and widens
        // column 2 to 333 pixels. The snapshot below records all three.
        h->moveSection(h->visualIndex(2), 0);
        h->hideSection(3);
        h->resizeSection(2, 333);
        const browse::GridLayout arranged = browse::captureLayout(*p.window.DBGrid1, *p.window.khzlModel);
        // The navigator row posts no edit; the other three change 职务 first, so the command has a
        // change to save or reload.
        if (command != "navigator") {
            p.dm.khzl.setValue("职务", "经理");
            p.dm.khzl.post();
        }
        if (command == "保存")
            p.window.SaveButton->trigger();
        else if (command == "保存所有数据")
            p.window.action("保存所有数据")->trigger();
        else if (command == "刷新")
            p.window.refreshdata->trigger();
        else
            p.window.DBNavigator1->click(data::DBNavigator::Refresh);
        // The failure message lists any notices, so a failed save or reload shows its text.
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
        // After the command the model again shows every field of the dataset, with no column lost
        // or added.
        QCOMPARE(p.window.khzlModel->columnCount(), int(p.dm.khzl.fields().size()));
        QCOMPARE(browse::captureLayout(*p.window.DBGrid1, *p.window.khzlModel), arranged);
        // Only the two save commands write the per-user layout file, and only 保存 also writes the
        // shared one. 刷新 and the navigator are checked on screen only.
        if (command.startsWith("保存"))
            QCOMPARE(browse::readGridLayout(p.controller.gridLayoutFile()), std::optional(arranged));
        if (command == "保存")
            QCOMPARE(browse::readGridLayout(p.controller.sharedGridLayoutFile()), std::optional(arranged));
    }

    // A name typed into the main row's field box never joins the list, so the search is refused.
    void mainRowTypedFieldIsRefused()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        p.controller.activate();
        // An editable QComboBox adds typed text on Return by default. The count staying equal at
        // the next check shows that this box does not.
        const int fields = p.window.SearchField->count();
        p.window.SearchField->setEditText("无此项");
        QTest::keyClick(p.window.SearchField->lineEdit(), Qt::Key_Return);
        QCOMPARE(p.window.SearchField->count(), fields);
        p.window.SearchValue->setText("王");
        QTest::keyClick(p.window.SearchValue, Qt::Key_Return);
        // Because the typed name is not one of the list's fields, the search stops with this
        // single notice and the program stays out of working-copy mode.
        QCOMPARE((*prompts).notices, QStringList{"查询条件未设置正确！"});
        QVERIFY(!p.state.workingCopyMode);
    }

    // The main row keeps the user's unsaved column arrangement; the dialog applies the saved layout;
    // opening a table again restores the logged-in caption.
    void captionAndLayoutAcrossSearches()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        p.window.show();
        p.controller.activate();
        const QString loggedIn = p.window.windowTitle();
        QHeaderView *h = p.window.DBGrid1->horizontalHeader();
        // The layout is saved while every column is shown. Hiding column 5 afterwards is an
        // unsaved change that the main row must keep and the dialog must undo.
        p.controller.Save_DBGrid(); // every column shown
        h->hideSection(5);

        p.window.SearchField->setCurrentText("联系人");
        p.window.SearchValue->setText("王35");
        QTest::keyClick(p.window.SearchValue, Qt::Key_Return);
        QVERIFY(p.state.workingCopyMode);
        QVERIFY(p.window.windowTitle().endsWith(" [数据查询状态] "));
        QVERIFY(h->isSectionHidden(5));

        bool searched = false;
        // trigger() below opens the modal dialog and blocks in its event loop. This zero-delay
        // timer runs inside that loop, fills and runs the dialog, then rejects it so that
        // trigger() returns.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<search::Tsearch_one_Fieldw *>(QApplication::activeModalWidget());
            // A failing QVERIFY inside the lambda only leaves the lambda. searched then stays
            // false, and the check after trigger() fails the test.
            QVERIFY(dialog);
            dialog->ComboBox1->setCurrentText("联系人");
            dialog->Edit1->setText("王36");
            dialog->Button2->click();
            searched = true;
            dialog->reject();
        });
        p.window.action("单个字段查询")->trigger();
        QVERIFY(searched);
        // The dialog search applied the saved layout, in which column 5 is shown.
        QVERIFY(!h->isSectionHidden(5));

        p.window.lbTables->item(0)->setSelected(true);
        // setSelected alone emits no itemClicked, so the click is emitted by hand. That reopens
        // the table and leaves working-copy mode.
        emit p.window.lbTables->itemClicked(p.window.lbTables->item(0));
        QVERIFY(!p.state.workingCopyMode);
        QCOMPARE(p.window.windowTitle(), loggedIn);
        QVERIFY((*prompts).notices.isEmpty());
    }

    // Closing the program offers to save back the working copy's edits first.
    void closingOffersSavingBack()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        p.window.show();
        p.controller.activate();
        p.window.SearchField->setCurrentText("联系人");
        p.window.SearchValue->setText("王3499");
        QTest::keyClick(p.window.SearchValue, Qt::Key_Return);
        p.dm.khzl.setValue("职务", "关窗前");
        p.dm.khzl.post();
        (*prompts).answers = {true};
        QVERIFY(p.window.close());
        QCOMPARE((*prompts).questions, QStringList{"是否保存修改过的数据到正式数据库中?"});
        // A separate connection reads the server's table, so the check sees what was saved back
        // and not the client's working copy.
        auto other = server_.connect();
        QCOMPARE(testing::rowsOf(*other, "select 联系人 from 客户基本数据 where 职务 = '关窗前'"), QStringList{"王3499"});
    }

    // Saving back follows the combined search once its window closes: off after a search of two
    // tables, on after one of one table, off again after one the server rejects.
    void savingBackFollowsTheSearch()
    {
        // Makes two empty tables: 客户副本 with every column of 客户基本数据, and 客户窄 with only ID and 公司名称.
        server_.connect()->execute("runsql_dp", "select top 0 * into 客户副本 from 客户基本数据\r\n"
                                                "select top 0 ID, 公司名称 into 客户窄 from 客户基本数据");
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        p.controller.activate();
        QVERIFY(!p.window.BitBtn2->isEnabled());
        // Drives one combined search through the modal window that SearchAllButton opens. It
        // replaces the table list, clears the rows, puts 王3499 and operator index 4 into the 联系人
        // row, searches and returns. It reports whether the timer lambda ran.
        auto searchIn = [&](const QStringList &tables) {
            // The lambda captures searched by reference. That is sound only because it runs inside
            // click()'s modal loop, before searchIn returns.
            bool searched = false;
            QTimer::singleShot(0, this, [&] {
                auto *window = qobject_cast<search::TsearchAll *>(QApplication::activeModalWidget());
                QVERIFY(window);
                window->ListBox1->clear();
                window->ListBox1->addItems(tables);
                window->ClearButton->click();
                // std::as_const iterates the rows read-only.
                for (const search::TsearchAll::Row &row : std::as_const(window->rows))
                    if (row.field->currentText() == "联系人") {
                        row.op->setCurrentIndex(4);
                        row.value->setText("王3499");
                    }
                window->SearchButton->click();
                searched = true;
                window->ReturnButton->click();
            });
            p.window.SearchAllButton->click();
            return searched;
        };
        // Expected order: after two tables saving back is off, after 客户基本数据 alone it is on, and
        // after 客户窄 it is off again. BitBtn2 follows each state.
        QVERIFY(searchIn({"客户基本数据", "客户副本"}));
        QVERIFY(p.state.multiTableResult);
        QVERIFY(!p.window.BitBtn2->isEnabled());
        QVERIFY(searchIn({"客户基本数据"}));
        QVERIFY(p.state.workingCopyMode);
        QVERIFY(p.window.BitBtn2->isEnabled());
        QVERIFY(searchIn({"客户窄"}));
        QVERIFY(!p.state.workingCopyMode);
        QVERIFY(!p.window.BitBtn2->isEnabled());
        server_.connect()->execute("runsql_dp", "drop table 客户副本\r\ndrop table 客户窄");
    }

    // Opening a table shows its search tree from the tree file; a click on a node searches.
    void searchTreeFromItsFile()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        // The files are written before login and activate, so opening the table reads them. A
        // tab-indented line is a child of the line above it, so 北京市 has 王7 and 王8 and 上海市 has
        // none. That gives the two top-level items checked below.
        core::writeListFile(p.folder.settings() + "客户基本数据.List", {"省市", "联系人"});
        core::writeListFile(p.folder.settings() + "客户基本数据.tree", {"北京市", "\t王7", "\t王8", "上海市"});
        p.login.login();
        p.controller.activate();
        QCOMPARE(p.window.TreeView1->topLevelItemCount(), 2);
        QTreeWidgetItem *node = p.window.TreeView1->topLevelItem(0)->child(1);
        QCOMPARE(node->text(0), QString("王8"));
        emit p.window.TreeView1->itemClicked(node, 0);
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
        QVERIFY(p.state.workingCopyMode);
        // Every seeded row has 省市 北京市, and only one row has 联系人 王8. One record means the node
        // searched for equality: a contains search for "王8" would also find 王80 to 王899 and more.
        QCOMPARE(p.dm.khzl.recordCount(), 1);
        QCOMPARE(p.window.StatusBar1->text(1), QString("当前数据：  北京市     王8"));
    }

    // The navigator's first and last reach the first and last record of the table, turning pages.
    void navigatorReachesTheEnds()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        p.controller.activate();
        // Last must load page 2 to reach record 3500, and First must go back to page 1.
        p.window.DBNavigator1->click(data::DBNavigator::Last);
        QCOMPARE(p.window.currentPageNumber(), 2);
        QCOMPARE(p.window.StatusBar1->text(3), QString("3500/3500"));
        p.window.DBNavigator1->click(data::DBNavigator::First);
        QCOMPARE(p.window.currentPageNumber(), 1);
        QCOMPARE(p.window.StatusBar1->text(3), QString("1/3500"));
        QVERIFY((*prompts).notices.isEmpty());
    }

    void reconnectAfterTheLocalServerRestarted()
    {
        core::ScopedPrompts prompts;
        // The address "local" goes into servers.cfg in place of server_'s address. The server
        // killed below is matched by this Program's data directory.
        Program p("local", "admin");
        p.login.login();
        QVERIFY2(p.state.loginCompleted, qPrintable((*prompts).notices.join('\n')));
        p.controller.activate();
        // If the connection is not open, -1 is used instead of calling the server, so the
        // comparison fails with a number rather than a failed call.
        const qint64 first = p.dm.sk.isOpen() ? p.dm.callServer("GetAllTables").toArray().size() : -1;
        QCOMPARE(first, 1);
        // The embedded server dies under the client; "登陆" starts a new one and logs in again.
        QCOMPARE(QProcess::execute("pkill", {"-KILL", "-f", "--", "--data " + p.folder.dataDir() + "server"}), 0);
        p.window.khgl->trigger();
        QVERIFY2((*prompts).notices.isEmpty(), qPrintable((*prompts).notices.join('\n')));
        QCOMPARE(p.dm.callServer("GetAllTables").toArray().size(), 1);
    }

    void reconnectAfterTheConnectionDropped()
    {
        core::ScopedPrompts prompts;
        Program p(server_.address(), "admin");
        p.login.login();
        p.controller.activate();
        // Closes the connection by hand. Triggering khgl must reopen it with no notice, and the
        // server must answer again.
        p.dm.sk.close();
        p.window.khgl->trigger();
        QVERIFY(p.dm.sk.isOpen());
        QVERIFY((*prompts).notices.isEmpty());
        QCOMPARE(p.dm.callServer("GetAllTables").toArray().size(), 1);
    }

    // The server dies while saving back: the edits stay in the client, and after "登陆" one saving
    // back puts them into the table once.
    void savingBackSurvivesTheServerDying_data()
    {
        // A prefix of s1's command text: the first statement that opens with it stops the server
        // in the afterOpen hook.
        QTest::addColumn<QString>("killedAt"); // the statement whose opening ends the server
        QTest::addColumn<QString>("notice");
        QTest::newRow("after the change set") << "Select  count(*)" << "更新修改记录失败！";
        QTest::newRow("after the insert") << "Select  max(ID)" << "保存删除记录数据失败！";
    }

    void savingBackSurvivesTheServerDying()
    {
        QFETCH(QString, killedAt);
        QFETCH(QString, notice);
        // A private fixture, not server_, so that stopping and restarting it leaves the other
        // tests alone. The four rows inserted below get IDs 1 to 4.
        testing::ServerFixture server;
        // Each call opens a new connection, so it still works after the server restarts.
        auto table = [&] {
            return testing::rowsOf(*server.connect(), "select ID, 公司名称, 联系人 from 客户基本数据 order by ID");
        };
        server.connect()->execute("runsql_dp", "insert into 客户基本数据 (公司名称, 省市, 录入) values "
                                               "('甲', '上海', 'admin'), ('乙', '上海', 'admin'), ('丙', '上海', 'admin'), "
                                               "('丁', '北京', 'admin')");
        const QStringList before = table();
        core::ScopedPrompts prompts;
        auto &p = *prompts;
        Program c(server.address(), "admin");
        c.login.login();
        c.controller.activate();
        c.window.SearchField->setCurrentText("省市");
        c.window.SearchValue->setText("上海");
        QTest::keyClick(c.window.SearchValue, Qt::Key_Return);
        auto &khzl = c.dm.khzl;
        // Three rows have 省市 上海: 甲, 乙 and 丙, IDs 1 to 3.
        QCOMPARE(khzl.recordCount(), 3);
        // Three changes are pending: ID 1 is modified, ID 2 is deleted (its question answered
        // yes), and one row is appended. suppressEntryForms is set before append().
        khzl.setValue("联系人", "改"); // ID 1
        khzl.post();
        khzl.next(); // ID 2
        p.answers = {true};
        khzl.remove();
        c.dm.suppressEntryForms = true;
        khzl.append();
        khzl.setValue("公司名称", "新增");
        khzl.setValue("省市", "上海");
        khzl.post();

        // armed makes the hook stop the server once only. The hook stays on s1, so later opens,
        // after the restart, pass through it unharmed.
        bool armed = true;
        c.dm.s1.afterOpen = [&](data::ClientDataSet &s1) {
            if (armed && s1.commandText().startsWith(killedAt)) {
                armed = false;
                server.stop();
            }
        };
        c.window.BitBtn2->trigger();
        QVERIFY(!armed);
        QCOMPARE(p.notices, QStringList{notice});
        QVERIFY(c.state.unsavedChanges);
        QVERIFY(khzl.isActive());
        // Worked example: stopped at the count statement, all 3 changes are still pending; stopped
        // at the max(ID) statement, 1 is left. This is the same split the two notices report.
        QCOMPARE(khzl.changeCount(), killedAt.contains("count") ? 3 : 1);

        QVERIFY(server.restart());
        // Only when stopped at the count statement is the table untouched. In the other case part
        // of the save had already reached the server.
        if (killedAt.contains("count"))
            QCOMPARE(table(), before);
        p.notices.clear();
        c.window.khgl->trigger();
        c.window.BitBtn2->trigger();
        QVERIFY2(p.notices.isEmpty(), qPrintable(p.notices.join('\n')));
        QVERIFY(!c.state.unsavedChanges);
        // ID 2 is gone, ID 1 carries 改, and the appended row appears once, as ID 5. The two
        // untouched rows keep 联系人 NULL.
        const QStringList saved{"1|甲|改", "3|丙|NULL", "4|丁|NULL", "5|新增|NULL"};
        QCOMPARE(table(), saved);
        QCOMPARE(khzl.changeCount(), 0);
        // With no changes left, a further saving back leaves the table exactly as it was, with no
        // second copy of 新增.
        c.window.BitBtn2->trigger();
        QCOMPARE(table(), saved);
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
