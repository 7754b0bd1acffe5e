// The report windows offscreen: the range dialog and the preview over a view of 100,000 rows,
// printing to a PDF file read back with poppler.

#include "core/prompt_service.h"
#include "print/tbgtou.h"
#include "print/tpbgw.h"
#include "print/tselectpaperbgw.h"
#include "core/list_file.h"
#include "print/table_view_rows.h"
#include "print/tylbgw.h"
#include "browse/table_browser.h"
#include "support/server_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace print;

namespace {

// A view of numbered rows of 姓名 and 电话, made up as they are asked for.
class NumberedRows : public ReportRows {
public:
    // Rows are made up on demand from the index alone, so a view of 100,000 rows holds nothing but
    // the count.
    explicit NumberedRows(qint64 count) : count_(count) {}
    QStringList columns() const override { return {QStringLiteral("姓名"), QStringLiteral("电话")}; }
    qint64 count() const override { return count_; }
    // Returns at most n rows starting at first, stopping at count_; row i is "行i" and 5000 + i, so
    // rows(99998, 24) gives just two rows.
    QList<QStringList> rows(qint64 first, int n) override
    {
        QList<QStringList> rows;
        for (qint64 i = first; i < first + n && i < count_; ++i)
            rows << QStringList{QStringLiteral("行%1").arg(i), QString::number(5000 + i)};
        return rows;
    }

private:
    qint64 count_;
};

// Finds the first child of type T whose text() equals text exactly; the match follows findChildren
// order, so duplicate texts resolve to the earliest one found.
template <typename T> T *child(QWidget &parent, const QString &text)
{
    for (T *w : parent.findChildren<T *>())
        if (w->text() == text)
            return w;
    // A missing control aborts the whole test run through qFatal rather than failing one check,
    // since every caller dereferences the result at once.
    qFatal("no control %s", qPrintable(text));
}

// Collects the page numbers printed as "第 N 页" in a PDF, in document order, by reading pdftotext
// output from standard output ("-"); if pdftotext is absent or silent the list is empty.
QStringList pdfPageNumbers(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits up to 60 seconds; output is read whether or not the process finished.
    p.waitForFinished(60000);
    QStringList numbers;
    static const QRegularExpression number(QStringLiteral("第 (\\d+) 页"));
    for (const auto &m : number.globalMatch(QString::fromUtf8(p.readAllStandardOutput())))
        numbers << m.captured(1);
    return numbers;
}

} // namespace

class TestReportWindows : public QObject {
    Q_OBJECT

private slots:
    // Walks the range dialog through a bad range (5 to 2) and then a good one (5 to 9, odd pages),
    // checking what is written to the report files each time.
    void rangeDialog()
    {
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        const ReportFiles files(folder);
        core::ScopedPrompts prompts;
        {
            Tpbgw dialog(folder);
            // The range box showing "1" starts disabled and is enabled only once "选择范围" is chosen.
            QVERIFY(!child<QLineEdit>(dialog, QStringLiteral("1"))->isEnabled());
            child<QRadioButton>(dialog, QStringLiteral("选择范围"))->click();
            const QList<QLineEdit *> boxes = dialog.findChildren<QLineEdit *>();
            QVERIFY(boxes.at(0)->isEnabled());
            boxes.at(0)->setText(QStringLiteral("5"));
            boxes.at(1)->setText(QStringLiteral("2"));
            // accept() with from 5 after to 2 must raise exactly one notice, leave the dialog
            // rejected and write no print range.
            dialog.accept();
            QCOMPARE(prompts->notices, QStringList{QStringLiteral("打印范围设定错误！")});
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!files.printPage());
            boxes.at(1)->setText(QStringLiteral("9"));
            child<QRadioButton>(dialog, QStringLiteral("奇数页"))->click();
            dialog.accept();
            // The same dialog accepted again after the fix stores Select 5 to 9, and the odd
            // filter is kept apart from the stored range.
            QCOMPARE(files.printPage(), (PrintRange{PrintRange::Select, 5, 9}));
            QCOMPARE(dialog.pageFilter(), PageFilter::Odd);
        }
        // The close box cancels: no range is left for "打印".
        Tpbgw dialog(folder);
        // Showing and then closing through the close box must not store a range either.
        dialog.show();
        dialog.close();
        QVERIFY(!files.printPage());
    }

    // Builds the preview over 100,000 generated rows, checks paging at both ends, then prints a
    // range to PDF through a page filter.
    void preview()
    {
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        const ReportFiles files(folder);
        core::ScopedPrompts prompts;
        NumberedRows view(100000);
        Tylbgw window(folder, view);
        QVERIFY(prompts->notices.isEmpty());
        // 4167 is 100,000 divided by 24 and rounded up, which holds for 24 rows a page: 4166 full
        // pages plus one of 16 rows.
        QCOMPARE(window.pages(), 4167);
        window.show();
        child<QPushButton>(window, QStringLiteral("后一页"))->click();
        QCOMPARE(window.page(), 2);
        window.setPage(4167);
        child<QPushButton>(window, QStringLiteral("后一页"))->click();
        // "后一页" on the last page stays on 4167 rather than wrapping or going past the end.
        QCOMPARE(window.page(), 4167);
        QVERIFY(!window.grab().isNull());

        // The range 2 to 9 is written straight to the file; the window reads it at print time, not
        // from the dialog.
        QVERIFY(files.writePrintPage({PrintRange::Select, 2, 9}));
        window.setPageFilter(PageFilter::Odd);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("r.pdf")));
        printer.setResolution(300);
        window.printPages(printer, false);
        // Range 2 to 9 with the odd filter keeps 3, 5, 7 and 9, read back from the footers in the
        // PDF.
        QCOMPARE(pdfPageNumbers(printer.outputFileName()), (QStringList{"3", "5", "7", "9"}));
        // Printing leaves the page shown in the preview where it was.
        QCOMPARE(window.page(), 4167);

        // No printPage: nothing printed.
        QVERIFY(files.removePrintPage());
        // The old PDF is removed first so that its absence proves the second call wrote nothing.
        QFile::remove(printer.outputFileName());
        window.printPages(printer, false);
        QVERIFY(!QFile::exists(printer.outputFileName()));
    }

    // The rows of the table shown, read page by page through a cursor of their own: the grid's
    // page and current row stay where they are.
    void tableRows()
    {
        // Needs a running server; the table 间隔 is built with 7000 rows in inserts of 1000, and
        // then every even ID is deleted, leaving 3500.
        testing::ServerFixture server;
        QVERIFY(server.isRunning());
        core::MainState state;
        state.loginUser = QStringLiteral("admin");
        data::WorkingCopyLists lists;
        data::TDataModule1 dm(state, lists);
        dm.host = server.host();
        dm.port = server.port();
        dm.connect();
        dm.callServer(QStringLiteral("testmima"), testing::loginArgument("test", "admin", "1"));
        dm.sk.execute("runsql_dp", QStringLiteral("select top 0 *  into 间隔 from  默认表结构"));
        for (int done = 0; done < 7000; done += 1000) {
            QStringList values;
            for (int i = done + 1; i <= done + 1000; ++i)
                values << QStringLiteral("('公司%1')").arg(i);
            dm.sk.execute("runsql_dp", QStringLiteral("insert into 间隔 (公司名称) values ") + values.join(u','));
        }
        dm.sk.execute("runsql_dp", QStringLiteral("delete from 间隔 where ID % 2 = 0"));
        browse::TableBrowser browser(dm, state, lists);
        browser.lbTablesClick(QStringLiteral("间隔"));
        QCOMPARE(dm.totalRows, 3500);
        // Moving the grid's record to 7 first lets the later checks prove that reading rows
        // through the view leaves it there.
        dm.khzl.setRecNo(7);

        TableViewRows view(dm, browser.source(), dm.khzl.fieldNames(), dm.totalRows);
        const int name = int(view.columns().indexOf(QStringLiteral("公司名称")));
        QVERIFY(name >= 0);
        // Row 48 (0-based) of the odd IDs is 2 × 48 + 1 = 97, which holds if the IDs run 1 to 7000
        // in the same order as the company numbers.
        QCOMPARE(view.rows(48, 1).value(0).value(name), QStringLiteral("公司97"));
        // From 2990, the 10th row is index 2999, i.e. 公司5999, and the next is 公司6001, because 6000
        // was deleted; the read crosses a block boundary in the rows.
        const QList<QStringList> across = view.rows(2990, 24);
        QCOMPARE(across.size(), 24);
        QCOMPARE(across.at(9).value(name), QStringLiteral("公司5999"));
        QCOMPARE(across.at(10).value(name), QStringLiteral("公司6001"));
        // Only 3500 − 3490 = 10 rows are left at the end, so the view returns a short list rather
        // than padding it.
        QCOMPARE(view.rows(3490, 24).size(), 10);
        QCOMPARE(browser.currentPage(), 1);
        QCOMPARE(dm.khzl.recNo(), 7);

        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        core::ScopedPrompts prompts;
        // Given an explicit list of two IDs, the preview shows only those rows, which fit on one
        // page.
        Tylbgw window(folder, view, QList<qint64>{3, 3000});
        QCOMPARE(window.pages(), 1);
        QVERIFY(prompts->notices.isEmpty());
        QVERIFY(!window.grab().isNull());
    }

    // "删除表格" reads the first design at once, so "返  回" writes it as it was.
    void deleteThenBack()
    {
        // Three designs, 甲, 乙 and 丙, are written and their bytes kept so that the files can be
        // compared after the window is left.
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        const ReportFiles files(folder);
        QMap<QString, QByteArray> before;
        QString error;
        for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}) {
            ReportDesign d = InitBiaoGe({QStringLiteral("姓名"), name});
            d.setTitle(name + QStringLiteral("表"));
            QVERIFY(Writebg(files.designPath(name), d, &error));
            before.insert(name, d.bytes());
        }
        QVERIFY(files.writeDesignList({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
        QVERIFY(files.setCurrentDesign(QStringLiteral("乙")));
        core::ScopedPrompts prompts;
        Tbgtou window(folder, {QStringLiteral("姓名"), QStringLiteral("电话")});
        QCOMPARE(window.designer().name(), QStringLiteral("乙"));
        QCOMPARE(child<QLineEdit>(window, QStringLiteral("乙表"))->text(), QStringLiteral("乙表"));
        // A change to 乙's row height in memory, made before the delete, must not reach any file.
        window.designer().design().setRowHeight(12);
        child<QPushButton>(window, QStringLiteral("删除表格"))->click();
        // Deleting 乙 makes 甲, the first one left, current both in the window and in the report
        // files.
        QCOMPARE(window.designer().name(), QStringLiteral("甲"));
        QCOMPARE(files.currentDesign(), QStringLiteral("甲"));
        QCOMPARE(files.designList(), (QStringList{QStringLiteral("甲"), QStringLiteral("丙")}));
        child<QPushButton>(window, QStringLiteral("返  回"))->click();
        // Every file, deleted 乙 included, must match its original bytes byte for byte after "返
        // 回".
        for (auto it = before.begin(); it != before.end(); ++it) {
            QFile file(files.designPath(it.key()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), it.value());
        }
        QVERIFY(prompts->notices.isEmpty());

        // Column edits go into the design at once; moves and deletes want a selection.
        Tbgtou again(folder, {QStringLiteral("姓名"), QStringLiteral("电话")});
        // Index −1 means no selection; each call must only raise its own notice.
        again.designer().moveUp(-1);
        again.designer().remove(-1);
        QCOMPARE(prompts->notices,
                 (QStringList{QStringLiteral("请先选择要移动的字段！"), QStringLiteral("请选择要删除的打印字段！")}));
        QVERIFY(again.designer().appendColumn(QStringLiteral("电话")));
        // With 电话 appended as the third column, moving index 2 up returns its new index 1.
        QCOMPARE(again.designer().moveUp(2), 1);
        QCOMPARE(again.designer().design().column(1).name, QStringLiteral("电话"));
        // Adding a name that is already in the list is refused with a notice; a new name is
        // appended last.
        again.addDesign(QStringLiteral("甲"));
        QCOMPARE(prompts->notices.last(), QStringLiteral("新建表格文件已经存在！"));
        again.addDesign(QStringLiteral("丁"));
        QCOMPARE(files.designList().last(), QStringLiteral("丁"));
        QCOMPARE(Readbg(files.designPath(QStringLiteral("丁")), &error)->columns().size(), 2);
    }

    // The built-in A3 entry is 297 × 420 mm and gets its paper file at once; the design takes it.
    void paperDialog()
    {
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        const ReportFiles files(folder);
        QVERIFY(files.setCurrentDesign(QStringLiteral("客户资料报表")));
        core::ScopedPrompts prompts;
        Tselectpaperbgw dialog(folder, {QStringLiteral("姓名")});
        // Choosing A3 writes its paper file at once in tenths of a millimetre (297 mm → 2970, 420
        // mm → 4200) and stores them in the current design.
        dialog.choosePaper(QStringLiteral("A3(297mm * 420mm)"));
        QCOMPARE(core::readListFile(folder.settings() + QStringLiteral("A3(297mm * 420mm).p")),
                 (QStringList{QStringLiteral("2970"), QStringLiteral("4200")}));
        QString error;
        std::optional<ReportDesign> saved = Readbg(files.designPath(QStringLiteral("客户资料报表")), &error);
        QVERIFY(saved);
        QCOMPARE(saved->paperWidth(), 2970);
        QCOMPARE(saved->paperHeight(), 4200);
        QCOMPARE(saved->paperName(), QStringLiteral("A3(297mm * 420mm)"));

        dialog.addPaper(QStringLiteral("A3(297mm * 420mm)"));
        QCOMPARE(prompts->notices.last(), QStringLiteral("纸张名称 A3(297mm * 420mm) 已经存在！请重新输入添加纸张！"));
        // A name containing ".." must not create a paper file in the temporary folder's root.
        dialog.addPaper(QStringLiteral("../外"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("外.p"))));
        dialog.addPaper(QStringLiteral("信纸"));
        QCOMPARE(prompts->notices.last(), QStringLiteral("新纸张添加成功！"));
        QCOMPARE(core::readListFile(folder.settings() + QStringLiteral("paperList")).last(), QStringLiteral("信纸"));
        QCOMPARE(core::readListFile(folder.settings() + QStringLiteral("信纸.p")),
                 (QStringList{QStringLiteral("2100"), QStringLiteral("2970")}));
        // The orientation radio is clicked before the paper is chosen, and save() then writes the
        // design; the stored values below come from that save.
        child<QRadioButton>(dialog, QStringLiteral("横向"))->click();
        dialog.choosePaper(QStringLiteral("信纸"));
        QVERIFY(dialog.save());
        saved = Readbg(files.designPath(QStringLiteral("客户资料报表")), &error);
        QCOMPARE(saved->orientation(), 0);
        QCOMPARE(saved->paperWidth(), 2100);
        QCOMPARE(saved->paperName(), QStringLiteral("信纸"));
    }

    // A design with a row height of zero can hold no data row; the preview must say so once,
    // refuse to print, and still paint.
    void designWithoutDataRow()
    {
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        const ReportFiles files(folder);
        ReportDesign design = InitBiaoGe({QStringLiteral("姓名")});
        design.setRowHeight(0);
        QString error;
        QVERIFY(Writebg(files.designPath(QStringLiteral("客户资料报表")), design, &error));
        QVERIFY(files.setCurrentDesign(QStringLiteral("客户资料报表")));
        core::ScopedPrompts prompts;
        NumberedRows view(10);
        Tylbgw window(folder, view);
        QCOMPARE(prompts->notices, QStringList{QStringLiteral("表格行高或页边距设置错误，每页放不下一行数据！")});
        QVERIFY(!window.canPrint());
        window.show();
        QVERIFY(!window.grab().isNull());
    }
};

QTEST_MAIN(TestReportWindows)
#include "tst_report_windows.moc"
