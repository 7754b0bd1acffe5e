// The import windows and the export field dialog, driven as a user would, against a real server.

#include "core/prompt_service.h"
#include "support/server_fixture.h"
#include "transfer/indata_access.h"
#include "transfer/indata_excel.h"
#include "transfer/outfieldw.h"
#include "transfer/xlsx_writer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace transfer;

// Drives the windows against a live server. initTestCase logs in as admin and creates the empty
// table 窗口表, which the later tests import into.
class TestTransferWindows : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    core::MainState state_;
    data::WorkingCopyLists lists_;
    // dm_ takes references to state_ and lists_, so it must be declared after them, because
    // members are built in declaration order.
    data::TDataModule1 dm_{state_, lists_};
    QTemporaryDir tmp_;

    // Runs one SQL statement through dm_.sk's runsql_dp command.
    void exec(const QString &sql) { dm_.sk.execute("runsql_dp", sql); }

    // Writes and commits a workbook with the given header, then returns its path. Each data cell
    // reads 值i-c, with one-based row i and column c, so row 1 column 2 is 值1-2.
    QString workbook(const QString &name, const QStringList &header, int rows)
    {
        const QString path = tmp_.filePath(name);
        XlsxWriter writer(path);
        writer.writeRow(header);
        for (int i = 1; i <= rows; ++i) {
            QStringList row;
            for (int c = 0; c < header.size(); ++c)
                row << QString("值%1-%2").arg(i).arg(c + 1);
            writer.writeRow(row);
        }
        writer.commit();
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        state_.loginUser = "admin";
        dm_.host = server_.host();
        dm_.port = server_.port();
        dm_.connect();
        dm_.callServer("testmima", testing::loginArgument("test", "admin", "1"));
        dm_.zh.setCommandText("Select * from 员工账号,组权限\r\nwhere 用户名称 ='admin'\r\nand 密码 ='1'\r\nand 组名=所属组名");
        dm_.zh.open();
        // top 0 copies the columns of 默认表结构 without any rows, giving an empty table to import
        // into.
        exec("select top 0 *  into 窗口表 from  默认表结构");
        dm_.currentTable = "窗口表";
        dm_.khzl.setCommandText("select * from 窗口表");
        dm_.khzl.open();
    }

    void excelWindowImports()
    {
        const QString path = workbook("窗口.xlsx", {"公司名称", "联系人", "备用"}, 150);
        Tindata_excel window(dm_, state_, openSource(path), "窗口表");
        QCOMPARE(window.windowTitle(), "导入Excel数据文件");
        // The preview stays disabled until a table is chosen, and importing before that only gives
        // a notice.
        QVERIFY(!window.preview->isEnabled());
        core::ScopedPrompts prompts;
        window.importButton->click();
        QCOMPARE(prompts->notices, QStringList({"请先选择表文件！"}));

        window.tableList->setCurrentRow(0);
        QVERIFY(window.preview->isEnabled());
        // recordCount shows all 150 rows, while the preview holds only PreviewRows of them.
        QCOMPARE(window.recordCount->text(), "150");
        QCOMPARE(window.preview->model()->rowCount(), ImportWindow::PreviewRows);
        QCOMPARE(window.numberBoxes.size(), 3);
        // Headers that match field names get their numbers, 2 and 3. 备用 matches no field and gets
        // 0.
        QCOMPARE(window.numberBoxes[0]->text(), "2");
        QCOMPARE(window.numberBoxes[1]->text(), "3");
        QCOMPARE(window.numberBoxes[2]->text(), "0");

        // The preview's current row does not decide where the import starts.
        window.preview->setCurrentIndex(window.preview->model()->index(40, 0));
        // Mapping the third column to 23 sends 值1-3 into 备注, as the last query checks.
        window.numberBoxes[2]->setText("23");
        window.importButton->click();
        QCOMPARE(prompts->notices.last(), "共完成150条数据导入完成");
        QCOMPARE(window.imported(), 150);
        QCOMPARE(testing::rowsOf(dm_.sk, "select count(*) from 窗口表"), QStringList({"150"}));
        // rowsOf joins the columns of each result row with |.
        QCOMPARE(testing::rowsOf(dm_.sk, "select 公司名称, 联系人, 备注 from 窗口表 where ID = (select min(ID) from 窗口表)"),
                 QStringList({"值1-1|值1-2|值1-3"}));
    }

    void numberBoxesAreChecked()
    {
        const QString path = workbook("编号.xlsx", {"甲", "乙"}, 2);
        Tindata_excel window(dm_, state_, openSource(path), "窗口表");
        window.tableList->setCurrentRow(0);
        core::ScopedPrompts prompts;
        // Headers 甲 and 乙 match no field, so every box is blank and the first import is refused.
        window.importButton->click();
        QCOMPARE(prompts->notices,
                 QStringList({"导入数据项目没有填写对应号码！\n在对应号中填入左边的数据库标准项目中的项目名称前面的序号"}));
        window.numberBoxes[1]->setText("99");
        window.importButton->click();
        // 99 lies outside 0 to 30 and is refused too. imported() stays -1 because no import ran.
        QCOMPARE(prompts->notices.last(), "对应号必须是0到30之间的整数！");
        QCOMPARE(window.imported(), -1);
    }

    void sixtyMappingRowsAtMost()
    {
        QStringList header;
        for (int i = 1; i <= 75; ++i)
            header << QString("列%1").arg(i);
        Tindata_excel window(dm_, state_, openSource(workbook("宽表.xlsx", header, 1)), "窗口表");
        window.tableList->setCurrentRow(0);
        // The sheet has 75 columns, but only 60 mapping boxes are made.
        QCOMPARE(window.numberBoxes.size(), 60);
    }

    void accessWindow()
    {
        QString dir;
        // Unlike fixtureDir, this loop keeps the last folder that holds the fixture.
        for (const QString &d : QStringLiteral(VELBOR_FIXTURE_DIRS).split(u'|'))
            if (QFileInfo::exists(d + "/testV1997.mdb"))
                dir = d;
        if (dir.isEmpty())
            QSKIP("the Access test databases (shared/fixtures beside the repository) are not on this machine");
        Tindata_access window(dm_, state_, openSource(dir + "/testV1997.mdb"), "窗口表");
        QCOMPARE(window.windowTitle(), "导入ACCESS数据文件");
        QCOMPARE(window.tableList->count(), 4);
        // Table2 has no rows and 89 columns, so it gets the 60-box cap.
        window.tableList->setCurrentRow(1);
        QCOMPARE(window.recordCount->text(), "0");
        QCOMPARE(window.numberBoxes.size(), 60);
        window.tableList->setCurrentRow(0);
        QCOMPARE(window.numberBoxes.size(), 9);
        QCOMPARE(window.preview->model()->rowCount(), 2);
        // Table1's double 444.555 shows in the preview unchanged.
        QCOMPARE(window.preview->model()->index(1, 5).data().toString(), "444.555");
    }

    void exportFieldDialog()
    {
        Toutfieldw dialog({"公司名称", "联系人", "手机"});
        QCOMPARE(dialog.windowTitle(), "选择导出字段");
        core::ScopedPrompts prompts;
        // Clicking both buttons with nothing selected gives one notice each.
        dialog.addButton->click();
        dialog.removeButton->click();
        QCOMPARE(prompts->notices, QStringList({"请在左边列表中选择一个字段！", "请在右边的列表中选择一个字段！"}));
        dialog.allFields->setCurrentRow(2);
        dialog.addButton->click();
        // Adding the same field twice keeps one copy, and the output keeps the order the fields
        // were added in.
        dialog.addButton->click();
        dialog.allFields->setCurrentRow(0);
        dialog.addButton->click();
        QCOMPARE(dialog.out_fieldName(), QStringList({"手机", "公司名称"}));
        dialog.outFields->setCurrentRow(0);
        dialog.removeButton->click();
        QCOMPARE(dialog.out_fieldName(), QStringList({"公司名称"}));
        // allButton adds the missing fields in the source list's order.
        dialog.allButton->click();
        QCOMPARE(dialog.out_fieldName(), QStringList({"公司名称", "联系人", "手机"}));
        // Double-clicking an output item removes it.
        emit dialog.outFields->itemDoubleClicked(dialog.outFields->item(1));
        QCOMPARE(dialog.out_fieldName(), QStringList({"公司名称", "手机"}));
        dialog.removeAllButton->click();
        QCOMPARE(dialog.out_fieldName(), QStringList());

        QVERIFY(!dialog.limitNumber->isEnabled());
        dialog.limitNumber->setValue(3);
        // limit() is 0 while the box is unchecked, whatever the spin box holds.
        QCOMPARE(dialog.limit(), 0);
        dialog.limitBox->setChecked(true);
        QVERIFY(dialog.limitNumber->isEnabled());
        QCOMPARE(dialog.limit(), 3);
    }
};

QTEST_MAIN(TestTransferWindows)
#include "tst_transfer_windows.moc"
