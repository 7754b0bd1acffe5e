// The administration windows offscreen: each builds, shows its parts and runs a button path;
// the menu entries open them for administrators only.

#include "admin/account_rules.h"
#include "admin/qxglw.h"
#include "admin/searchfwjlw.h"
#include "admin/setdataqxw.h"
#include "admin_client.h"
#include "core/prompt_service.h"
#include "browse/table_browser.h"
#include "data/db_controls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using data::DBNavigator;
using testing::AdminClient;

namespace {

// Captions are read in index order, so a comparison with a QStringList checks both which tabs
// exist and their order; a widget with no tabs gives an empty list.
QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Row texts come back in display order, so comparisons also check ordering; an empty list widget
// gives an empty QStringList.
QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Only the first exact match is used. If no row has that text, QVERIFY records the failure and
// returns from this helper only, and the calling test keeps running.
void doubleClick(QListWidget *list, const QString &text)
{
    QListWidgetItem *item = list->findItems(text, Qt::MatchExactly).value(0);
    QVERIFY(item);
    // visualItemRect is in viewport coordinates, so both clicks go to the viewport. The single
    // click makes the row current before the double click acts on it.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Typing text as one key press, as an input method delivers CJK text.
void type(QWidget *widget, const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text, Qt::NoModifier);
}

} // namespace

// Each slot builds its own AdminClient over a fresh account set from the shared server, so rows
// written by one slot are not seen by the next.
class TestAdminWindows : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;

private Q_SLOTS:
    // QtTest skips every later slot when initTestCase fails, so a server that did not start stops
    // the run here.
    void initTestCase() { QVERIFY(server_.isRunning()); }

    void groupRightsWindow()
    {
        // While this object lives, messages shown by the code under test are collected in notices
        // (and questions), and the checks below read them there.
        core::ScopedPrompts prompts;
        AdminClient c(server_, testing::freshAccountSet());
        admin::Tqxglw w(c.dm);
        w.show();
        // The sizes are compared exactly, so any change to the form's layout size breaks this
        // check.
        QCOMPARE(w.size(), QSize(704, 616));
        QCOMPARE(w.windowTitle(), QString("组权限管理窗口"));
        // A fresh account set holds one group and one account, and each box title carries that
        // count.
        QCOMPARE(w.groupTreeBox->title(), QString("组账号1个"));
        QCOMPARE(w.accountTreeBox->title(), QString("用户账号1个"));
        QCOMPARE(w.groupTree->currentItem()->text(0), QString("系统管理员"));
        QCOMPARE(w.groupName->text(), QString("系统管理员"));
        // The position label reads current/total, here the first of one group.
        QCOMPARE(w.groupPosition->text(), QString("1/1"));
        QCOMPARE(tabTexts(w.tabs), (QStringList{"客户", "表文件权限"}));
        QStringList captions;
        for (QCheckBox *box : w.rightBoxes) {
            captions << box->text();
            // The starter group has every right ticked except 限制查询.
            QCOMPARE(box->isChecked(), box->text() != "限制查询"); // the starter group
        }
        QCOMPARE(captions, admin::groupRightColumns());
        QVERIFY(w.administrator->isChecked());
        QCOMPARE(w.secrecy->value(), 9);
        QVERIFY(itemTexts(w.allTables).contains("客户基本数据"));
        QCOMPARE(w.userName->text(), QString("admin"));
        QCOMPARE(w.userGroup->count(), 1);
        QStringList shown;
        // Hidden columns are skipped. Each shown column must be exactly 100 wide, and only these
        // three may be shown, in this order.
        for (int col = 0; col < w.accountGrid->model()->columnCount(); ++col)
            if (!w.accountGrid->isColumnHidden(col)) {
                shown << w.accountGrid->model()->headerData(col, Qt::Horizontal).toString();
                QCOMPARE(w.accountGrid->columnWidth(col), 100);
            }
        QCOMPARE(shown, (QStringList{"用户名称", "所属组名", "查询宽度"}));

        // A new group through the navigator, one right ticked, saved.
        w.groupNavigator->click(DBNavigator::Insert);
        // Insert fills in the default name 新组名, and the position then reads 1/2.
        QCOMPARE(w.groupName->text(), QString("新组名"));
        QCOMPARE(w.groupPosition->text(), QString("1/2"));
        QCheckBox *export_ = w.rightBoxes.at(admin::groupRightColumns().indexOf("导出数据"));
        export_->click();
        w.saveButton->click();
        // Rows come back as column texts joined by "|", with booleans as true/false. Ordering by
        // ID puts the starter group first. The ticked 导出数据 is stored, and 录入数据 keeps its default
        // of true.
        QCOMPARE(c.rows("select 组名, 导出数据, 录入数据 from 组权限 order by ID"),
                 (QStringList{"系统管理员|true|true", "新组名|true|true"}));
        // The group box title and the account's group combo both follow the saved group count.
        QCOMPARE(w.groupTreeBox->title(), QString("组账号2个"));
        QCOMPARE(w.userGroup->count(), 2);

        // Table rights of the selected group.
        w.tabs->setCurrentIndex(1);
        // A double-click in the full table list adds the table to the selected group's accessible
        // list.
        doubleClick(w.allTables, "客户基本数据");
        QCOMPARE(itemTexts(w.accessibleTables), QStringList{"客户基本数据"});
        w.saveTableRightsButton->click();
        // Exactly one notice is expected, so any other message makes this check fail.
        QCOMPARE((*prompts).notices, QStringList{"保存成功！"});
        QCOMPARE(c.rows("select 组名, 表名 from 表权限"), QStringList{"系统管理员|客户基本数据"});
        // A double-click in the accessible list takes the table out again.
        doubleClick(w.accessibleTables, "客户基本数据");
        QVERIFY(itemTexts(w.accessibleTables).isEmpty());

        // The tree's first context action reloads it, and the two top-level items are the two
        // stored groups.
        w.groupTree->actions().first()->trigger(); // "刷新查询列表"
        QCOMPARE(w.groupTree->topLevelItemCount(), 2);
        // Return hides the window and closes both the group and account datasets.
        w.returnButton->click();
        QVERIFY(!w.isVisible());
        QVERIFY(!c.dm.ygzm.isActive());
        QVERIFY(!c.dm.ygzh.isActive());
    }

    void dataViewRightsDialog()
    {
        core::ScopedPrompts prompts;
        AdminClient c(server_, testing::freshAccountSet());
        // The single row's 权限组 is 系统管理员, and the dialog starts from this value.
        c.run("insert into 客户基本数据 (公司名称, 权限组, 录入) values ('甲', '系统管理员', 'admin')");
        c.dm.currentTable = "客户基本数据";
        c.dm.khzl.open();
        // The dialog gets the grid's query as a list of lines.
        admin::Tsetdataqxw w(c.dm, {"select * from 客户基本数据"});
        w.show();
        QCOMPARE(w.size(), QSize(524, 229));
        // The list shows the stored groups, with 所有人 added at the end.
        QCOMPARE(itemTexts(w.groupList), (QStringList{"系统管理员", "所有人"}));
        QCOMPARE(w.viewRights->text(), QString("系统管理员"));
        // Each double-click appends the picked name after a space, and a name already present is
        // skipped. "系统管理员" becomes "系统管理员 所有人", and picking 系统管理员 again leaves it unchanged.
        doubleClick(w.groupList, "所有人");
        doubleClick(w.groupList, "系统管理员");
        QCOMPARE(w.viewRights->text(), QString("系统管理员 所有人"));
        // This button writes the text only into the current row of khzl.
        w.changeCurrentButton->click();
        QCOMPARE(c.dm.khzl.text("权限组"), QString("系统管理员 所有人"));
        w.viewRights->clear();
        type(w.viewRights, "所有人");
        // Return in the field shows no notice.
        QTest::keyClick(w.viewRights, Qt::Key_Return);
        QVERIFY((*prompts).notices.isEmpty());
        // The change is applied to every row of the query and then reported with 修改成功.
        w.changeAllButton->click();
        QCOMPARE((*prompts).notices, QStringList{"修改成功！"});
        QCOMPARE(c.rows("select 权限组 from 客户基本数据"), QStringList{"所有人"});
        w.returnButton->click();
        QVERIFY(!w.isVisible());
    }

    void accessRecordViewerWindow()
    {
        core::ScopedPrompts prompts;
        AdminClient c(server_, testing::freshAccountSet());
        // Three log rows come from two visitors, 甲 twice and 乙 once.
        c.run("insert into 访问记录 (访问人, 访问内容, sql语句) values ('甲', '打开', 'select 1'), ('乙', '删除', 'select 2'), "
              "('甲', '查询', 'select 3')");
        admin::Tsearchfwjlw w(c.dm);
        w.show();
        QCOMPARE(w.size(), QSize(862, 606));
        QCOMPARE(w.font().pointSize(), 14);
        QCOMPARE(tabTexts(w.tabs), (QStringList{"单独显示", "列表显示"}));
        // The tree has one top-level item per distinct visitor, so 甲 and 乙 give 2.
        QCOMPARE(w.userTree->topLevelItemCount(), 2);
        QCOMPARE(w.ComboBox1->currentText(), QString("ID"));
        QVERIFY(w.Edit1->text().isEmpty());
        QCOMPARE(w.position->text(), QString("1/3"));
        // Each panel cell is sized to PanelSize.
        QCOMPARE(w.panels->rowHeight(0), admin::Tsearchfwjlw::PanelSize.height());
        QCOMPARE(w.panels->columnWidth(0), admin::Tsearchfwjlw::PanelSize.width());

        // Nothing in the window changes an entry.
        for (DBNavigator::Button b : {DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Post,
                                      DBNavigator::Cancel, DBNavigator::Refresh})
            QVERIFY(!w.navigator->button(b)->isVisibleTo(&w));
        // Both views refuse editing, both through their edit triggers and through the model's item
        // flags.
        for (QTableView *view : {w.panels, w.grid}) {
            QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
            QVERIFY(!(view->model()->flags(view->model()->index(0, 1)) & Qt::ItemIsEditable));
        }
        w.tabs->setCurrentIndex(1);
        // Picking row index 1 moves the dataset there, so the position reads 2/3. Typing and F2
        // must leave the pending change count at 0.
        w.grid->setCurrentIndex(w.grid->model()->index(1, 4));
        type(w.grid, "改");
        QTest::keyClick(w.grid, Qt::Key_F2);
        QCOMPARE(c.dm.fwjl.changeCount(), 0);
        QCOMPARE(w.position->text(), QString("2/3"));

        w.navigator->click(DBNavigator::Last);
        QCOMPARE(w.position->text(), QString("3/3"));
        w.ComboBox1->setCurrentText("访问内容");
        // With Edit1 empty, Return runs no search and all three rows stay.
        QTest::keyClick(w.Edit1, Qt::Key_Return); // empty value: nothing
        QCOMPARE(c.dm.fwjl.recordCount(), 3);
        // The value 删 keeps the row whose 访问内容 is 删除, so a partial value matches here.
        type(w.Edit1, "删");
        QTest::keyClick(w.Edit1, Qt::Key_Return);
        QCOMPARE(c.dm.fwjl.recordCount(), 1);
        QCOMPARE(w.position->text(), QString("1/1"));
        QTreeWidgetItem *jia = w.userTree->findItems("甲", Qt::MatchExactly).value(0);
        QVERIFY(jia);
        // Clicking a visitor replaces the search with that visitor's rows: 甲 has two, and the
        // current one reads 查询.
        QTest::mouseClick(w.userTree->viewport(), Qt::LeftButton, {}, w.userTree->visualItemRect(jia).center());
        QCOMPARE(c.dm.fwjl.recordCount(), 2);
        QCOMPARE(c.dm.fwjl.value("访问内容").toString(), QString("查询"));

        w.returnButton->click();
        // Closing the window leaves the dataset on a query that returns no rows, while the three
        // stored rows stay in place.
        QCOMPARE(c.dm.fwjl.commandText(), QString("Select top 0 * from 访问记录"));
        QCOMPARE(c.rows("select count(*) from 访问记录"), QStringList{"3"});
        QVERIFY((*prompts).notices.isEmpty());
    }

    // Three entries times two roles gives six rows.
    void menuEntriesForAdministrators_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("administrator");
        for (int entry = 0; entry < 3; ++entry) {
            QTest::addRow("entry %d, administrator", entry) << entry << true;
            QTest::addRow("entry %d, other group", entry) << entry << false;
        }
    }

    void menuEntriesForAdministrators()
    {
        QFETCH(int, entry);
        QFETCH(bool, administrator);
        core::ScopedPrompts prompts;
        const QString set = testing::freshAccountSet();
        {
            AdminClient admin(server_, set);
            // The two statements are separated by CRLF and sent in one run. They add the
            // non-administrator group 销售 and its account 小王 with password 1.
            admin.run("insert into 组权限 (组名, 管理员) values ('销售', 0)\r\n"
                      "insert into 员工账号 (用户名称, 密码, 所属组名) values ('小王', '1', '销售')");
        }
        AdminClient c(server_, set, administrator ? "admin" : "小王");
        browse::TableBrowser browser(c.dm, c.state, c.lists);
        QString opened;
        // A zero-time single shot fires once an event loop runs. When an entry opens a modal
        // window, that window's own loop runs it, so the title is recorded and the window closed.
        // When no modal window is open, opened stays empty.
        QTimer::singleShot(0, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                modal->close();
            }
        });
        // The entry index picks the run function here and the expected title from titles below, so
        // the two orders must match.
        if (entry == 0)
            admin::runGroupRights(c.dm, nullptr);
        else if (entry == 1)
            admin::runDataViewRights(c.dm, browser, nullptr);
        else
            admin::runAccessRecordViewer(c.dm, nullptr);
        // This gives the pending timer a chance to run when no modal window started its own loop.
        QCoreApplication::processEvents();
        const QStringList titles{"组权限管理窗口", "设置数据查看权限", "查询访问记录"};
        QCOMPARE(opened, administrator ? titles[entry] : QString());
        // Whether or not a window opened, fwjl is left on the query that returns no rows.
        QCOMPARE(c.dm.fwjl.commandText(), QString("Select top 0 * from 访问记录"));
    }
};

// QTEST_MAIN creates the application and runs every private slot, calling each _data function
// first to fill its rows.
QTEST_MAIN(TestAdminWindows)
#include "tst_admin_windows.moc"
