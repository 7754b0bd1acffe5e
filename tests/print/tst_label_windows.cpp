// Label sheets over a real server: runs of every mode to PDF, the print preview against the PDF,
// the batch label dialog and the paper dialog, prompts answered by script.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "print/print_counters.h"
#include "print/tpfbq.h"
#include "print/tselectpaperw.h"
#include "print/tylw.h"
#include "support/pdf_text.h"
#include "support/server_fixture.h"
#include "waybill/waybill_layout.h"

#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QImage>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace waybill;
using print::PrintMode;

// Lets QTest data columns and QFETCH carry print::PrintMode values; addColumn<PrintMode> needs
// this registration to compile.
Q_DECLARE_METATYPE(print::PrintMode)

namespace {

// Runs a program, waits up to 120 s and returns only its standard output as UTF-8; exit status and
// standard error are not looked at, so the caller judges the run by the file it leaves.
QString tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The labels of a page as company:sequence, down each column first.
QStringList labelsOf(QList<testing::PdfWord> words)
{
    // Sorts column first: x is bucketed by qRound(xMin / 10), so words at xMin 281 and 284 both
    // fall in bucket 28 and are then ordered top to bottom by yMin; a label's two lines share the
    // slot x, so they stay in one bucket.
    std::sort(words.begin(), words.end(), [](const testing::PdfWord &a, const testing::PdfWord &b) {
        return std::pair(qRound(a.xMin / 10), a.yMin) < std::pair(qRound(b.xMin / 10), b.yMin);
    });
    QStringList companies, sequences;
    // A word starting with 公司 is a company, any other a sequence number; both lists keep the
    // sorted order, so down a column each company is followed by its own sequence and the i-th
    // entries of the two lists belong together.
    for (const testing::PdfWord &w : words)
        (w.text.startsWith("公司") ? companies : sequences) << w.text;
    QStringList labels;
    // QStringList::value gives an empty string past the end, so a company without a sequence
    // yields an entry such as "公司6:".
    for (int i = 0; i < companies.size(); ++i)
        labels << companies[i] + ":" + sequences.value(i);
    return labels;
}

// The top-left corners of the lines of ink in each column of cells `cellWidth` pixels wide, down
// each column first: a line is a run of rows with dark pixels in that column.
QList<QPoint> inkLines(const QImage &image, int cellWidth)
{
    QList<QPoint> lines;
    // Grayscale8 gives one byte per pixel, so a pixel is ink when that byte is below 128.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // Only whole cells are scanned: at 2100 pixels wide and cellWidth 1000 the cells start at 0
    // and 1000, and the last 100 pixels are ignored.
    for (int left = 0; left + cellWidth <= gray.width(); left += cellWidth) {
        // top is -1 while no line is open; leftmost starts at cellWidth so the first ink found
        // replaces it.
        int top = -1, leftmost = cellWidth;
        // The loop runs one row past the bottom; that row has no ink, which closes a line touching
        // the image's lower edge.
        for (int y = 0; y <= gray.height(); ++y) {
            int first = -1;
            if (y < gray.height()) {
                const uchar *row = gray.constScanLine(y) + left;
                // Stops at the first dark pixel, so first is that row's leftmost ink inside the
                // cell.
                for (int x = 0; x < cellWidth && first < 0; ++x)
                    if (row[x] < 128)
                        first = x;
            }
            if (first >= 0) {
                top = top < 0 ? y : top;
                leftmost = std::min(leftmost, first);
            } else if (top >= 0) {
                lines << QPoint(left + leftmost, top);
                top = -1;
                leftmost = cellWidth;
            }
        }
    }
    return lines;
}

} // namespace

// One server, one connection and one temporary program folder serve all test functions, so
// counters and paper files written by one test remain for the next.
class TestLabelWindows : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    // Opened in initTestCase; idOf and runner dereference it, so they need initTestCase to have
    // run.
    std::unique_ptr<wire::ClientConnection> connection_;
    QTemporaryDir home_;
    // Built from home_.path(), so home_ must stay declared before folder_: members are initialised
    // in declaration order.
    core::ProgramFolder folder_{home_.path()};
    std::unique_ptr<WaybillLayout> layout_;
    // Created and filled by initTestCase with the 23 rows 公司1 to 公司23.
    const QString table_ = QStringLiteral("二十三行");

    // The ID of the row whose 公司名称 is 公司N, taken from the first value the query returns.
    qint64 idOf(int company)
    {
        return testing::rowsOf(*connection_, QStringLiteral("select ID from %1 where 公司名称='公司%2'").arg(table_).arg(company))
            .value(0)
            .toLongLong();
    }

    // A fresh runner per test: search on 公司名称, current record 公司7, selection 公司12, 公司3, 公司9; the
    // selected-mode row expects 公司12's labels last, so the run does not follow this listing order.
    std::unique_ptr<print::LabelRunner> runner()
    {
        auto r = std::make_unique<print::LabelRunner>(*layout_, *connection_, table_, folder_);
        r->searchFields = {"公司名称"};
        r->currentId = idOf(7);
        r->selectedIds = {idOf(12), idOf(3), idOf(9)};
        return r;
    }

    // Rereads the counter files under settings/tj/ with key bq on each call, so a value taken
    // before a run and one after differ by what that run recorded.
    int totalLabels() const { return print::PrintCounters(folder_.settings() + "tj/", "bq").total(); }

    // The printer-setup dialog answered with a PDF file; counts how often it is shown.
    std::function<bool(QPrinter &)> dialogTo(const QString &pdf, int *shown)
    {
        // Stands in for the printer-setup dialog: counts the showing, points the printer at the
        // PDF and returns true as if accepted.
        return [pdf, shown](QPrinter &printer) {
            ++*shown;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        QVERIFY(folder_.ensure());
        connection_ = server_.connect();
        // Copies the columns of 默认表结构 into the new table with no rows (top 0); one insert then
        // adds 公司1 to 公司23 in that order.
        connection_->execute("runsql_dp", "select top 0 *  into " + table_ + " from  默认表结构");
        QStringList values;
        for (int i = 1; i <= 23; ++i)
            values << QStringLiteral("('公司%1')").arg(i);
        connection_->execute("runsql_dp", "insert into " + table_ + " (公司名称) values " + values.join(','));

        // A 100 × 50 mm label: 2 × 5 on portrait A4.
        LayoutRecord r;
        // 1000 × 500 tenths is 100 × 50 mm: A4's 210 mm width holds two, its 297 mm height five,
        // so a sheet has 10 labels.
        r.setLength(Tenths(1000));
        r.setHeight(Tenths(500));
        r.setSlotCount(Side::Recipient, 2);
        r.setSlotColumn(Side::Recipient, 1, "公司名称");
        r.setSlotPos(Side::Recipient, 1, QPoint(100, 40));
        r.setSlotFont(Side::Recipient, 1, {"宋体", 12, QColor(Qt::black)});
        // The second line prints each label's sequence number, 01, 02 and on, as the expected
        // labels show.
        r.setSlotColumn(Side::Recipient, 2, "标签序号");
        r.setSlotPos(Side::Recipient, 2, QPoint(100, 120));
        r.setSlotFont(Side::Recipient, 2, {"宋体", 10, QColor(Qt::black)});
        // With no sender slots a label prints only these two lines, which previewMatchesPdf counts
        // as 20 lines a page.
        r.setSlotCount(Side::Sender, 0);
        r.setFeed(Feed::Vertical);
        QString error;
        // The layout file must exist before WaybillLayout opens it by name.
        QVERIFY(r.writeFile(folder_.layouts() + "地址标签.cs", &error));
        layout_ = std::make_unique<WaybillLayout>(folder_);
        QVERIFY(layout_->openByName("地址标签"));
    }

    // Each test starts with automatic printer setup on; previewPrints turns it off.
    void init() { layout_->record().setAutoPrinterSetup(true); }

    // Every mode through the record cursor, one job each, the counters raised on disk.
    void runs_data()
    {
        QTest::addColumn<PrintMode>("mode");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("printed");
        QTest::addColumn<int>("page"); // of the PDF
        QTest::addColumn<QStringList>("labels");
        // Down each column: 公司6:01 to 公司8:01 fill column one's five rows, 公司8:02 to 公司10:02 column
        // two.
        const QStringList page2{"公司6:01", "公司6:02", "公司7:01", "公司7:02", "公司8:01",
                                "公司8:02", "公司9:01", "公司9:02", "公司10:01", "公司10:02"};
        QTest::newRow("every record × 2") << PrintMode::All << 2 << 1 << 5 << 5 << 46 << 2 << page2;
        QTest::newRow("pages 2 to 3") << PrintMode::Range << 2 << 2 << 3 << 2 << 20 << 1 << page2;
        QTest::newRow("current record × 15: numbers go on") << PrintMode::Current << 15 << 1 << 2 << 2 << 15 << 2
                                                            << QStringList{"公司7:11", "公司7:12", "公司7:13", "公司7:14", "公司7:15"};
        QTest::newRow("3 selected rows × 4") << PrintMode::Selected << 4 << 1 << 2 << 2 << 12 << 2
                                             << QStringList{"公司12:03", "公司12:04"};
    }

    void runs()
    {
        QFETCH(PrintMode, mode);
        QFETCH(int, copies);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, pages);
        QFETCH(int, printed);
        QFETCH(int, page);
        QFETCH(QStringList, labels);
        // Captures every prompt of the run; the test ends by asserting none was shown.
        core::ScopedPrompts prompts;
        auto r = runner();
        QString error;
        const std::optional<print::LabelSheet> sheet = r->sheet(&error);
        QVERIFY(sheet);
        print::LabelChoice choice{mode, copies, first, last};
        // The sheet's grid lets plan turn the choice into sheet page bounds.
        const print::LabelRun run = r->plan(sheet->grid, choice);
        QCOMPARE(run.error(), QString());
        print::BatchSettings settings;
        settings.autoPrinterSetup = true;
        settings.pdfFile = home_.filePath("run.pdf");
        const int before = totalLabels();
        // Pages come from the plan, so for the range row they are sheet pages 2 and 3.
        const print::BatchOutcome outcome = r->print(settings, *sheet, choice, run.firstPage(), run.lastPage());
        QCOMPARE(outcome.status, print::BatchOutcome::Complete);
        QCOMPARE(outcome.printed, printed);
        // The counters on disk grow by exactly the number of labels printed.
        QCOMPARE(totalLabels(), before + printed);
        const QList<QList<testing::PdfWord>> pdf = testing::pdfPages(settings.pdfFile);
        QCOMPARE(pdf.size(), pages);
        QCOMPARE(labelsOf(pdf[page - 1]), labels);
        QCOMPARE(prompts->notices, QStringList());
    }

    // What the preview shows on page 2 lands where the PDF's page 2 puts it.
    void previewMatchesPdf()
    {
        core::ScopedPrompts prompts;
        auto r = runner();
        // Every record, two copies, with offsets of 15 and -7 tenths; the same choice goes to
        // print below, so preview and PDF get the same offsets.
        const print::LabelChoice choice{PrintMode::All, 2, 1, 1, Tenths(15), Tenths(-7)};
        print::Tylw preview(*r, choice, folder_);
        preview.resize(1000, 800);
        preview.show();
        // Edit2 shows the sheet count, 5 for 46 labels at 10 a sheet.
        QCOMPARE(preview.Edit2->text(), QStringLiteral("5"));
        preview.nextButton->click();
        QCOMPARE(preview.page(), 2);

        // The preview's page as its scene shows it, at 10 pixels per millimetre.
        auto *view = preview.preview->findChild<QGraphicsView *>();
        QVERIFY(view && view->scene());
        const int resolution = preview.printer().resolution();
        const QSize paper = preview.printer().pageLayout().fullRectPixels(resolution).size();
        QGraphicsItem *sheet = nullptr;
        // Keeps the last scene item wider than the paper in printer pixels and takes its scene
        // position as the paper's corner.
        for (QGraphicsItem *item : view->scene()->items())
            if (item->boundingRect().width() > paper.width())
                sheet = item;
        QVERIFY(sheet);
        // Sized at 254 dpi, 10 pixels per mm: at 1200 dpi, for instance, A4's 9921-pixel width ×
        // 254 / 1200 rounds to 2100.
        QImage shown((QSizeF(paper) * 254.0 / resolution).toSize(), QImage::Format_RGB32);
        shown.fill(Qt::white);
        {
            QPainter painter(&shown);
            view->scene()->render(&painter, QRectF(shown.rect()), QRectF(sheet->scenePos(), QSizeF(paper)));
        }

        QString error;
        const std::optional<print::LabelSheet> labels = r->sheet(&error);
        print::BatchSettings settings;
        settings.autoPrinterSetup = true;
        settings.pdfFile = home_.filePath("printed.pdf");
        // The full job, all 5 sheets and 46 labels; PDF page 2 must hold 10 labels like the
        // preview's page 2.
        QCOMPARE(r->print(settings, *labels, choice, 1, 5).printed, 46);
        QCOMPARE(labelsOf(testing::pdfPages(settings.pdfFile).value(1)).size(), 10);
        // Rasterises PDF page 2 alone at 254 dpi, the preview image's scale; -singlefile names the
        // output printed.png.
        tool("pdftoppm", {"-f", "2", "-l", "2", "-r", "254", "-png", "-singlefile", settings.pdfFile, home_.filePath("printed")});
        const QImage printed(home_.filePath("printed.png"));
        QVERIFY(qAbs(printed.width() - shown.width()) <= 1 && qAbs(printed.height() - shown.height()) <= 1);

        // Every line of text, company and sequence number of each label, within 0.3 mm (3 pixels).
        const QList<QPoint> seen = inkLines(shown, 1000), onPaper = inkLines(printed, 1000);
        // 10 labels × 2 lines of text.
        QCOMPARE(seen.size(), 20);
        QCOMPARE(onPaper.size(), seen.size());
        // Corners may differ by 3 pixels summed over x and y, 0.3 mm.
        for (int i = 0; i < seen.size(); ++i)
            QVERIFY2((seen[i] - onPaper[i]).manhattanLength() <= 3,
                     qPrintable(QStringLiteral("line %1 at %2, %3 shown, %4, %5 printed")
                                    .arg(i).arg(seen[i].x()).arg(seen[i].y()).arg(onPaper[i].x()).arg(onPaper[i].y())));
        QCOMPARE(prompts->notices, QStringList());
    }

    // "打印" prints the page shown, a page range once with one dialog; "比例" the sheet shown.
    void previewPrints_data()
    {
        QTest::addColumn<PrintMode>("mode");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("scale");
        QTest::addColumn<int>("pages");
        // Printing from the preview gives 1 page for every record, both range pages through a
        // single dialog, and with 比例 the 15 labels of the current record on 2 sheets.
        QTest::newRow("every record: the page shown") << PrintMode::All << 1 << false << 1;
        QTest::newRow("pages 2 to 3: the range, one dialog") << PrintMode::Range << 1 << false << 2;
        QTest::newRow("比例 in current-record mode: its own sheet") << PrintMode::Current << 15 << true << 2;
    }

    void previewPrints()
    {
        QFETCH(PrintMode, mode);
        QFETCH(int, copies);
        QFETCH(bool, scale);
        QFETCH(int, pages);
        core::ScopedPrompts prompts;
        // With automatic setup off the preview goes through printerDialog, which must be shown
        // exactly once.
        layout_->record().setAutoPrinterSetup(false);
        auto r = runner();
        // First and last pages 2 and 3 are set for every row; the range row is the one that prints
        // them.
        print::Tylw preview(*r, print::LabelChoice{mode, copies, 2, 3}, folder_);
        int dialogs = 0;
        const QString pdf = home_.filePath("preview.pdf");
        // Removes an earlier PDF so the page count reads this run's file.
        QFile::remove(pdf);
        preview.printerDialog = dialogTo(pdf, &dialogs);
        const int before = totalLabels();
        // Label3 is a QLabel, which has no click(), so a mouse event is sent.
        if (scale)
            QTest::mouseClick(preview.Label3, Qt::LeftButton);
        else
            preview.printButton->click();
        QCOMPARE(dialogs, 1);
        QCOMPARE(testing::pdfPages(pdf).size(), pages);
        // Printing from the preview leaves the label counters as they were.
        QCOMPARE(totalLabels(), before);
        QCOMPARE(prompts->notices, QStringList());
    }

    // The batch label dialog: page figures, its messages, a run to PDF whose counters stay when
    // the dialog is closed by its close box.
    void batchDialog()
    {
        core::ScopedPrompts prompts;
        auto r = runner();
        print::LabelChoice choice;
        print::Tpfbq dialog(*r, choice, folder_);
        // The file chooser answers with a fixed path in the home folder.
        dialog.choosePdf = [this] { return home_.filePath("批量标签.pdf"); };
        dialog.show();
        // Drops any notice given on showing, so the later comparison sees only the test's own
        // messages.
        prompts->notices.clear(); // "没有安装打印机！" where none is
        QCOMPARE(dialog.pagesLabel->text(), QStringLiteral("3"));
        QCOMPARE(dialog.perPageLabel->text(), QStringLiteral("10"));
        QVERIFY(dialog.RadioButton5->isChecked());
        // RadioButton4 selects the current record, as choice.mode shows after the run; 15 copies
        // need 2 sheets of 10.
        dialog.RadioButton4->click();
        dialog.UpDown1->setValue(15);
        QCOMPARE(dialog.pagesLabel->text(), QStringLiteral("2"));

        // RadioButton3 enables the range edit; a non-digit first page, then a range from 3 back to
        // 2, each give one notice, in that order.
        dialog.RadioButton3->click();
        QVERIFY(dialog.Edit1->isEnabled());
        dialog.Edit1->setText("二");
        dialog.Button4->click();
        dialog.Edit1->setText("3");
        dialog.Edit2->setText("2");
        dialog.Button4->click();
        QCOMPARE(prompts->notices, (QStringList{"必须输入数字!", "打印范围设置错误！"}));

        dialog.RadioButton4->click();
        dialog.UpDown1->setValue(3);
        // setCurrentIndex does not emit activated, which QComboBox sends only for user choices, so
        // the test emits it to run the dialog's handler for the last printer entry.
        dialog.cbPrinter->setCurrentIndex(dialog.cbPrinter->count() - 1);
        emit dialog.cbPrinter->activated(dialog.cbPrinter->count() - 1);
        const int before = totalLabels();
        dialog.Button4->click();
        // The PDF at choosePdf's path shows 公司7:01 to 03 down the first column.
        QCOMPARE(dialog.Label9->text(), QStringLiteral("打印任务完成"));
        QCOMPARE(dialog.Edit7->text(), QStringLiteral("3"));
        QCOMPARE(labelsOf(testing::pdfPages(home_.filePath("批量标签.pdf")).value(0)),
                 (QStringList{"公司7:01", "公司7:02", "公司7:03"}));
        // The dialog writes its settings back into the choice it was given.
        QCOMPARE(choice.mode, PrintMode::Current);
        QCOMPARE(choice.copies, 3);
        dialog.close();
        QCOMPARE(totalLabels(), before + 3);
        // Today's count equals the total because every count in this temporary folder was made
        // during this test run.
        QCOMPARE(print::PrintCounters(folder_.settings() + "tj/", "bq").today(QDate::currentDate()), before + 3);
    }

    // The paper dialog: built-in papers without paperList, a paper without its file gets its
    // size, adding and saving papers.
    void paperDialog()
    {
        core::ScopedPrompts prompts;
        QFile::remove(folder_.settings() + "A4.p");
        print::Tselectpaperw dialog(folder_, Feed::Vertical);
        // Seven built-in papers are listed while settings holds no paperList.
        QCOMPARE(dialog.papers->count(), 7);
        QVERIFY(dialog.portrait->isChecked());
        // Choosing A3 fills the edits with 2970 × 4200 tenths and writes them to A3.p.
        dialog.choosePaper("A3");
        QCOMPARE(dialog.Edit1->value(), 2970);
        QCOMPARE(dialog.Edit2->value(), 4200);
        QCOMPARE(core::readListFile(folder_.settings() + "A3.p"), (QStringList{"2970", "4200"}));

        QStringList answers{"A3", "标签纸"};
        // Answers A3 first, a name already present, refused with a notice; then 标签纸, which is
        // added.
        dialog.askPaperName = [&answers] { return answers.takeFirst(); };
        dialog.addPaper();
        dialog.addPaper();
        QCOMPARE(prompts->notices, (QStringList{"纸张名称 A3 已经存在！请重新输入添加纸张！", "新纸张添加成功！"}));
        // paperList holds the seven papers and 标签纸; the new paper's file starts at 2100 × 2970.
        QCOMPARE(core::readListFile(folder_.settings() + "paperList").size(), 8);
        QCOMPARE(core::readListFile(folder_.settings() + "标签纸.p"), (QStringList{"2100", "2970"}));

        dialog.choosePaper("标签纸");
        dialog.Edit1->setValue(1000);
        dialog.Edit2->setValue(600);
        // save stores 标签纸 as MorenPaper with its edited size, which ReadPage returns as 1000 ×
        // 600.
        QVERIFY(dialog.save());
        QCOMPARE(core::readListFile(folder_.settings() + "MorenPaper"), QStringList{"标签纸"});
        QString error;
        QCOMPARE(print::ReadPage(folder_, &error), (print::PaperSize{1000, 600}));
        // Leaves no default paper in the folder.
        QFile::remove(folder_.settings() + "MorenPaper");
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestLabelWindows)
#include "tst_label_windows.moc"
