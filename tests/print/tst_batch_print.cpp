// Batch waybill runs on a real server, read back from the PDF files they write.

#include "core/list_file.h"
#include "support/pdf_text.h"
#include "core/prompt_service.h"
#include "print/batch_runner.h"
#include "print/print_counters.h"
#include "support/server_fixture.h"
#include "waybill/waybill_layout.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace waybill;

namespace {

using Word = testing::PdfWord;

// The program gets up to 120000 ms to finish. The result is only what it wrote to standard output,
// and it is empty if it could not start.
QString tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages: N" line of pdfinfo. With no match, the empty capture converts to 0.
int pageCount(const QString &pdf)
{
    static const QRegularExpression pages("Pages:\\s+(\\d+)");
    return pages.match(tool("pdfinfo", {pdf})).captured(1).toInt();
}

// A canvas position of a layout at designer scale 2.0 in PDF points, through the printer scale
// that makes every length 25.4 / 25.352 of what it stands for.
double printedPoints(double canvasPx) { return canvasPx / 2.0 * 25.4 / 25.352 / 25.4 * 72.0; }

} // namespace

// initTestCase builds the tables once on one direct connection, and a temporary folder serves as
// the program folder for layouts and counters. init clears the counters before every test, so each
// test's counts start from nothing.
class TestBatchPrint : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    std::unique_ptr<wire::ClientConnection> connection_;
    QTemporaryDir home_;
    core::ProgramFolder folder_{home_.path()};
    // The sender record maps 寄件人 to 寄件者 and fills the layout's sender slot.
    const MapRecord sender_{{{"寄件人", "寄件者"}}};

    // Setup statements go straight through runsql_dp on the test's own connection, not through a
    // client's datasets.
    void exec(const QString &sql) { connection_->execute("runsql_dp", sql); }
    // Each insert carries at most 1000 value lists. For example, 4000 rows take four inserts.
    // Company names run 公司1, 公司2, … in ID order, which the expected output relies on.
    void makeTable(const QString &name, int rows)
    {
        exec("select top 0 *  into " + name + " from  默认表结构");
        for (int done = 0; done < rows; done += 1000) {
            QStringList values;
            for (int i = done + 1; i <= std::min(rows, done + 1000); ++i)
                values << QStringLiteral("('公司%1')").arg(i);
            exec("insert into " + name + " (公司名称) values " + values.join(','));
        }
    }

    // 公司名称 at canvas (378, 100), the sender at (100, 300); `photo` adds a slot for 照片路径.
    void writeLayout(const QString &name, bool photo)
    {
        LayoutRecord r;
        r.setLength(Tenths(2100));
        r.setHeight(Tenths(1000));
        // Slots are numbered from 1. The photo layout adds a second recipient slot, for 照片路径.
        r.setSlotCount(Side::Recipient, photo ? 2 : 1);
        r.setSlotColumn(Side::Recipient, 1, "公司名称");
        r.setSlotPos(Side::Recipient, 1, QPoint(378, 100));
        r.setSlotFont(Side::Recipient, 1, {"宋体", 12, QColor(Qt::black)});
        if (photo) {
            r.setSlotColumn(Side::Recipient, 2, "照片路径");
            r.setSlotPos(Side::Recipient, 2, QPoint(378, 200));
            r.setSlotFont(Side::Recipient, 2, {"宋体", 12, QColor(Qt::black)});
        }
        r.setSlotCount(Side::Sender, 1);
        r.setSlotColumn(Side::Sender, 1, "寄件人");
        r.setSlotPos(Side::Sender, 1, QPoint(100, 300));
        r.setSlotFont(Side::Sender, 1, {"宋体", 12, QColor(Qt::black)});
        r.setAutoPrinterSetup(true);
        QString error;
        // The file is written as <name>.cs in the layouts folder, where openByName finds it.
        QVERIFY(r.writeFile(folder_.layouts() + name + ".cs", &error));
    }

    // Opened as 批量 in initTestCase. Every runner holds a reference to it.
    std::unique_ptr<WaybillLayout> layout_;

    std::unique_ptr<print::BatchRunner> runner(const QString &source)
    {
        auto r = std::make_unique<print::BatchRunner>(*layout_, *connection_, source, folder_.counters());
        r->sender = &sender_;
        r->searchFields = {"公司名称", "照片路径"};
        return r;
    }

    // autoPrinterSetup skips the printer dialog, and the job goes to a PDF in the temporary
    // folder.
    print::BatchSettings toPdf(const QString &file, int copies = 1)
    {
        print::BatchSettings s;
        s.copies = copies;
        s.autoPrinterSetup = true;
        s.pdfFile = home_.filePath(file);
        return s;
    }

    // The company printed on each page, each checked to stand where the layout puts it.
    QStringList companies(const QString &pdf)
    {
        QStringList seen;
        for (const QList<Word> &page : testing::pdfPages(pdf)) {
            for (const Word &w : page) {
                if (!w.text.startsWith("公司"))
                    continue;
                seen << w.text;
                if (qAbs(w.xMin - printedPoints(378)) > 1.0 || qAbs(w.yMin - printedPoints(100)) > 1.0)
                    return {QStringLiteral("misplaced %1 at %2, %3 not %4, %5").arg(w.text).arg(w.xMin).arg(w.yMin).arg(printedPoints(378)).arg(printedPoints(100))};
            }
        }
        return seen;
    }

    // Copies of one company are adjacent; for example, names(1, 3, 2) gives 公司1, 公司1, 公司2, 公司2,
    // 公司3, 公司3.
    static QStringList names(int from, int to, int copies = 1)
    {
        QStringList list;
        for (int i = from; i <= to; ++i)
            for (int c = 0; c < copies; ++c)
                list << QStringLiteral("公司%1").arg(i);
        return list;
    }

private Q_SLOTS:
    // In 图片, only rows 1 and 2 get a path to an existing image. Row 3 keeps NULL, which
    // failingFill relies on.
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        QVERIFY(folder_.ensure());
        connection_ = server_.connect();
        makeTable("三行", 3);
        makeTable("四千行", 4000);
        makeTable("图片", 3);
        exec("alter table 图片 add 照片路径 varchar(200) null");
        QImage(4, 4, QImage::Format_RGB32).save(home_.filePath("有.jpg"));
        exec("update 图片 set 照片路径='" + home_.filePath("有.jpg") + "' where ID<3");
        writeLayout("批量", false);
        writeLayout("带图", true);
        layout_ = std::make_unique<WaybillLayout>(folder_);
        QVERIFY(layout_->openByName("批量"));
    }

    void init() { QDir(folder_.counters()).removeRecursively(); }

    // arguments holds the from and to record numbers for a range, one record number for current,
    // and the selected records for selection.
    void runs_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("run"); // all, range, current, selection
        QTest::addColumn<QList<qint64>>("arguments");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("all 3 × 2") << "三行" << "all" << QList<qint64>{} << 2 << names(1, 3, 2);
        QTest::newRow("range 2-4") << "四千行" << "range" << QList<qint64>{2, 4} << 1 << names(2, 4);
        QTest::newRow("range over the page boundary") << "四千行" << "range" << QList<qint64>{3000, 3001} << 1
                                                      << names(3000, 3001);
        // A to past the last record stops at record 4000.
        QTest::newRow("to past the end") << "四千行" << "range" << QList<qint64>{3998, 5000} << 1 << names(3998, 4000);
        // A to before its from prints nothing and still completes.
        QTest::newRow("to before from") << "四千行" << "range" << QList<qint64>{5, 4} << 1 << QStringList{};
        QTest::newRow("current × 3") << "四千行" << "current" << QList<qint64>{7} << 3 << names(7, 7, 3);
        // The selection is given as 3001 then 2, but record 2 is printed first, each record with
        // its copies together.
        QTest::newRow("selection in grid order") << "四千行" << "selection" << QList<qint64>{3001, 2} << 2
                                                 << (names(2, 2, 2) + names(3001, 3001, 2));
        QTest::newRow("no selection") << "四千行" << "selection" << QList<qint64>{} << 2 << QStringList{};
    }
    void runs()
    {
        QFETCH(QString, table);
        QFETCH(QString, run);
        QFETCH(QList<qint64>, arguments);
        QFETCH(int, copies);
        QFETCH(QStringList, printed);
        core::ScopedPrompts prompts;
        auto r = runner(table);
        const print::BatchSettings settings = toPdf("run.pdf", copies);
        // An earlier run's file is removed, so the existence check reflects this run only.
        QFile::remove(settings.pdfFile);
        print::BatchOutcome outcome;
        if (run == "all")
            outcome = r->PrinterAllDanJu_Danji(settings);
        else if (run == "range")
            outcome = r->PrinterFanWei_DanJi(settings, arguments[0], arguments[1]);
        else if (run == "current")
            outcome = r->PrintOne_ManyCopy(settings, arguments[0]);
        else
            outcome = r->Printer_SelectMany_DanJi(settings, arguments);
        QCOMPARE(prompts->notices, QStringList{});
        QCOMPARE(outcome.status, print::BatchOutcome::Complete);
        QCOMPARE(outcome.printed, printed.size());
        // Nothing to print: no job and no file.
        QCOMPARE(QFile::exists(settings.pdfFile), !printed.isEmpty());
        // No hidden .run.pdf* files may be left beside the output.
        QCOMPARE(QDir(home_.path()).entryList({".run.pdf*"}, QDir::Hidden | QDir::Files), QStringList{});
        if (printed.isEmpty())
            return;
        QCOMPARE(pageCount(settings.pdfFile), printed.size());
        QCOMPARE(companies(settings.pdfFile), printed);
        const print::PrintCounters counters(folder_.counters());
        // init cleared the counters, so today's count and the total equal the pages of this run.
        QCOMPARE(counters.today(QDate::currentDate()), printed.size());
        QCOMPARE(counters.total(), printed.size());
    }

    // A stop ends the job after the record being drawn; the run goes on from the first record
    // not printed, into a second file.
    void stopAndResume()
    {
        core::ScopedPrompts prompts;
        auto r = runner("四千行");
        // The fill reads the sender the same number of times for every record.
        int reads = 0;
        // text is overridden to call `read` on every field lookup. Counting those calls gives the
        // number of reads per record.
        struct CountingSender : MapRecord {
            using MapRecord::MapRecord;
            std::function<void()> read;
            QString text(const QString &field) const override
            {
                read();
                return MapRecord::text(field);
            }
        } sender{{{"寄件人", "寄件者"}}};
        sender.read = [&] { ++reads; };
        r->sender = &sender;
        // A one-record run measures how many sender reads a record takes.
        QCOMPARE(r->PrinterFanWei_DanJi(toPdf("one.pdf"), 1, 1).printed, 1);
        const int perRecord = reads;
        QVERIFY(perRecord > 0);
        reads = 0;
        // The stop comes while record 5 is filled.
        sender.read = [&] {
            // The read numbered 4 × perRecord + 1 is the first read of record 5.
            if (++reads == 4 * perRecord + 1)
                r->stop();
        };
        const print::BatchOutcome stopped = r->PrinterAllDanJu_Danji(toPdf("first.pdf", 2));
        QCOMPARE(stopped.status, print::BatchOutcome::Cancelled);
        // Record 5 is still finished after the stop. That makes five records at two copies each,
        // 10 pages, with the run resuming at 6.
        QCOMPARE(stopped.printed, 10);
        QCOMPARE(stopped.resumeFrom, 6);
        QCOMPARE(stopped.lastRecord, 4000);
        sender.read = [] {};
        const print::BatchOutcome rest =
            r->PrinterFanWei_DanJi(toPdf("second.pdf", 2), stopped.resumeFrom, stopped.lastRecord);
        QCOMPARE(rest.status, print::BatchOutcome::Complete);
        // Together, the two files hold records 1 to 4000, each twice, in order.
        QCOMPARE(companies(home_.filePath("first.pdf")) + companies(home_.filePath("second.pdf")), names(1, 4000, 2));
        // The total is 1 from the measuring run plus 4000 records at two copies.
        QCOMPARE(print::PrintCounters(folder_.counters()).total(), 1 + 8000);
        QCOMPARE(prompts->notices, QStringList{});
    }

    // A failing fill ends the job after the last record it completed, with its message.
    void failingFill()
    {
        core::ScopedPrompts prompts;
        WaybillLayout photo(folder_);
        QVERIFY(photo.openByName("带图"));
        print::BatchRunner r(photo, *connection_, "图片", folder_.counters());
        r.sender = &sender_;
        r.searchFields = {"公司名称"};
        // Row 3 has no photo path, so its fill fails. Rows 1 and 2 are already printed twice each,
        // and the run resumes at record 3.
        const print::BatchOutcome outcome = r.PrinterAllDanJu_Danji(toPdf("photo.pdf", 2));
        QCOMPARE(outcome.status, print::BatchOutcome::Incomplete);
        QCOMPARE(outcome.printed, 4);
        QCOMPARE(outcome.resumeFrom, 3);
        // The missing image is reported as tbkong.jpg in the program folder.
        QCOMPARE(prompts->notices, QStringList{"找不到图片文件“" + folder_.path("tbkong.jpg") + "”！"});
        QCOMPARE(companies(home_.filePath("photo.pdf")), names(1, 2, 2));
        QCOMPARE(print::PrintCounters(folder_.counters()).total(), 4);
    }

    // Faults found before the job: the message, no file, the counters as they were.
    void refused_data()
    {
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("message");
        QTest::newRow("unwritable pdf") << "/nonexistent/x.pdf" << "" << "不能写入PDF文件“/nonexistent/x.pdf”！";
        QTest::newRow("pdf is a folder") << home_.path() << "" << "不能写入PDF文件“" + home_.path() + "”！";
        QTest::newRow("unknown printer") << "" << "没有这台打印机" << "不能正确设置打印机！";
    }
    // The total is preset to 12. Each refusal happens before the job, so the total is still 12 and
    // no page is counted.
    void refused()
    {
        QFETCH(QString, pdf);
        QFETCH(QString, printer);
        QFETCH(QString, message);
        core::ScopedPrompts prompts;
        QVERIFY(core::writeListFile(folder_.counters() + "heji.txt", {"12"}));
        auto r = runner("三行");
        print::BatchSettings settings;
        settings.autoPrinterSetup = true;
        settings.pdfFile = pdf;
        settings.printerName = printer;
        const print::BatchOutcome outcome = r->PrinterAllDanJu_Danji(settings);
        QCOMPARE(outcome.status, print::BatchOutcome::Incomplete);
        QCOMPARE(outcome.printed, 0);
        QCOMPARE(prompts->notices, QStringList{message});
        QCOMPARE(print::PrintCounters(folder_.counters()).total(), 12);
    }

    // Cancelling the printer-setup dialog prints nothing.
    void dialogCancelled()
    {
        core::ScopedPrompts prompts;
        auto r = runner("三行");
        int shown = 0;
        // The dialog callback returns false, as a cancelled dialog would. The run then ends as
        // Cancelled after one showing, without a file or counter.
        r->printerDialog = [&](QPrinter &) {
            ++shown;
            return false;
        };
        print::BatchSettings settings = toPdf("cancelled.pdf");
        settings.autoPrinterSetup = false;
        QCOMPARE(r->PrinterAllDanJu_Danji(settings).status, print::BatchOutcome::Cancelled);
        QCOMPARE(shown, 1);
        QVERIFY(!QFile::exists(settings.pdfFile));
        QVERIFY(!QFile::exists(folder_.counters() + "heji.txt"));
    }

    // Counters add to what is on disk; a first line that is no number counts as 0.
    void counters_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("missing") << QStringList{} << "3";
        QTest::newRow("a count") << QStringList{"40"} << "43";
        QTest::newRow("garbled") << QStringList{"四十", "7"} << "3";
        QTest::newRow("empty") << QStringList{""} << "3";
    }
    void counters()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, after);
        const print::PrintCounters counters(folder_.counters());
        const QDate day(2009, 3, 5);
        if (!before.isEmpty()) {
            QVERIFY(core::writeListFile(counters.totalFile(), before));
            QVERIFY(core::writeListFile(counters.todayFile(day), before));
        }
        // One add updates both the total file and the day's file, named yyyy-MM-dd.txt in the
        // counters folder.
        QVERIFY(counters.add(3, day));
        QCOMPARE(counters.todayFile(day), folder_.counters() + "2009-03-05.txt");
        QCOMPARE(core::readListFile(counters.totalFile()), QStringList{after});
        QCOMPARE(core::readListFile(counters.todayFile(day)), QStringList{after});
    }
};

QTEST_MAIN(TestBatchPrint)
#include "tst_batch_print.moc"
