// The batch waybill dialog offscreen over a real server, its messages through scripted prompts.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "print/print_counters.h"
#include "print/printer_choice.h"
#include "print/tpf.h"
#include "support/server_fixture.h"
#include "waybill/waybill_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace waybill;

namespace {

// Reads the page count from the "Pages:" line of pdfinfo; a missing tool or file gives 0 because
// an empty capture converts to 0.
int pageCount(const QString &pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(60000);
    static const QRegularExpression pages("Pages:\\s+(\\d+)");
    return pages.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toInt();
}

// Takes the first "公司N" on page 1 only (-l 1), which identifies the first record printed.
QString firstCompany(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-l", "1", pdf, "-"});
    p.waitForFinished(60000);
    static const QRegularExpression company("公司\\d+");
    return company.match(QString::fromUtf8(p.readAllStandardOutput())).captured(0);
}

} // namespace

class TestTpf : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    // Opened from server_ in initTestCase; every query and each BatchRunner goes through it.
    std::unique_ptr<wire::ClientConnection> connection_;
    QTemporaryDir home_;
    // Built from home_.path(), so home_ must stay declared above it: members are initialised in
    // declaration order.
    core::ProgramFolder folder_{home_.path()};
    std::unique_ptr<WaybillLayout> layout_;
    // The dialog gets a pointer to this string through the context, so the test can see whether
    // choosing a printer changes it.
    QString programPrinter_;
    // Set by the dialog's autoSetupChanged callback; activation resets it before each open.
    bool menuChecked_ = false;

    void exec(const QString &sql) { connection_->execute("runsql_dp", sql); }

    // runner is declared before dialog, so the dialog, which holds a reference to the runner, is
    // destroyed first.
    struct Open {
        std::unique_ptr<print::BatchRunner> runner;
        std::unique_ptr<print::Tpf> dialog;
    };
    // selected is captured by value, so the dialog sees the same IDs every time it asks; choosePdf
    // is replaced so no file dialog opens and the output always lands in 批量.pdf.
    Open open(const QString &table, QList<qint64> selected = {})
    {
        Open o;
        o.runner = std::make_unique<print::BatchRunner>(*layout_, *connection_, table, folder_.counters());
        o.runner->searchFields = {"公司名称"};
        print::TpfContext context{folder_, "0", "0", 7};
        context.selectedIds = [selected] { return selected; };
        context.autoSetupChanged = [this](bool on) { menuChecked_ = on; };
        context.programPrinter = &programPrinter_;
        o.dialog = std::make_unique<print::Tpf>(*layout_, *o.runner, std::move(context));
        o.dialog->choosePdf = [this] { return home_.filePath("批量.pdf"); };
        o.dialog->show();
        return o;
    }

    // Chooses "PDF文件", answered with 批量.pdf.
    static void choosePdf(print::Tpf &dialog)
    {
        // "PDF文件" is the last entry, as activation checks; setCurrentIndex alone does not emit
        // activated, so the signal is emitted by hand to run the dialog's handler.
        dialog.cbPrinter->setCurrentIndex(dialog.cbPrinter->count() - 1);
        emit dialog.cbPrinter->activated(dialog.cbPrinter->count() - 1);
    }

    // Switches to the record-range mode, which enables Edit1 and Edit2, before filling them.
    static void range(print::Tpf &dialog, const QString &from, const QString &to)
    {
        dialog.RadioButton3->click();
        dialog.Edit1->setText(from);
        dialog.Edit2->setText(to);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.isRunning());
        QVERIFY(folder_.ensure());
        connection_ = server_.connect();
        // The tables hold 25 and 4000 rows; std::min cuts the last batch, so 二十五行 gets one insert
        // of 25.
        for (auto [name, rows] : {std::pair{"二十五行", 25}, std::pair{"四千行", 4000}}) {
            exec(QStringLiteral("select top 0 *  into %1 from  默认表结构").arg(name));
            for (int done = 0; done < rows; done += 1000) {
                QStringList values;
                for (int i = done + 1; i <= std::min(rows, done + 1000); ++i)
                    values << QStringLiteral("('公司%1')").arg(i);
                exec(QStringLiteral("insert into %1 (公司名称) values %2").arg(name, values.join(',')));
            }
        }
        // The layout has one recipient slot showing 公司名称 and no sender slots; it is written as
        // 批量.cs and then opened by name.
        LayoutRecord r;
        r.setLength(Tenths(2100));
        r.setHeight(Tenths(1000));
        r.setSlotCount(Side::Recipient, 1);
        r.setSlotColumn(Side::Recipient, 1, "公司名称");
        r.setSlotPos(Side::Recipient, 1, QPoint(378, 100));
        r.setSlotFont(Side::Recipient, 1, {"宋体", 12, QColor(Qt::black)});
        r.setSlotCount(Side::Sender, 0);
        r.setFeed(Feed::Vertical);
        QString error;
        QVERIFY(r.writeFile(folder_.layouts() + "批量.cs", &error));
        layout_ = std::make_unique<WaybillLayout>(folder_);
        QVERIFY(layout_->openByName("批量"));
    }

    // Each test starts with no counters, no zdse.cfg, no PDF and automatic printer setup off,
    // because the dialog reads all of these when it opens.
    void init()
    {
        QDir(folder_.counters()).removeRecursively();
        QFile::remove(folder_.path("zdse.cfg"));
        QFile::remove(home_.filePath("批量.pdf"));
        layout_->record().setAutoPrinterSetup(false);
    }

    // Activation: the feed shown without switching the option on, counters, zdse.cfg.
    void activation_data()
    {
        QTest::addColumn<QStringList>("zdse");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("no zdse.cfg") << QStringList{} << false;
        QTest::newRow("exactly 1") << QStringList{"1"} << true;
        // Only a line of exactly "1" turns automatic setup on; a trailing blank does not.
        QTest::newRow("1 and a blank") << QStringList{"1 "} << false;
    }
    void activation()
    {
        QFETCH(QStringList, zdse);
        QFETCH(bool, automatic);
        core::ScopedPrompts prompts;
        if (!zdse.isEmpty())
            QVERIFY(core::writeListFile(folder_.path("zdse.cfg"), zdse));
        const print::PrintCounters counters(folder_.counters());
        QVERIFY(core::writeListFile(counters.totalFile(), {"41"}));
        QVERIFY(core::writeListFile(counters.todayFile(QDate::currentDate()), {"5"}));
        menuChecked_ = false;
        Open o = open("二十五行");
        print::Tpf &d = *o.dialog;
        QVERIFY(d.RadioButton6->isChecked());
        // When zdse.cfg turns it on, the check box, the layout record and the menu callback must
        // all agree.
        QCOMPARE(d.CheckBox2->isChecked(), automatic);
        QCOMPARE(layout_->record().autoPrinterSetup(), automatic);
        QCOMPARE(menuChecked_, automatic);
        QVERIFY(d.RadioButton4->isChecked());
        QVERIFY(!d.Edit1->isEnabled() && !d.Button1->isEnabled() && !d.Button3->isEnabled());
        QCOMPARE(d.UpDown1->value(), 1);
        QCOMPARE(d.UpDown1->maximum(), 10000);
        // The total and today's counts are shown as read from the counter files: 41 and 5.
        QCOMPARE(d.Edit4->text(), "41");
        QCOMPARE(d.Edit5->text(), "5");
        QCOMPARE(d.Label9->text(), "工作状态");
        QCOMPARE(d.cbPrinter->itemText(d.cbPrinter->count() - 1), "PDF文件");
        // A list holding only "PDF文件" means no printer is installed, which must be reported.
        if (d.cbPrinter->count() == 1)
            QCOMPARE(prompts->notices, QStringList{"没有安装打印机！"});
    }

    // Messages before any job: nothing written, nothing counted.
    void refused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("message");
        QTest::newRow("from no number") << "a" << "3" << "0" << "记录范围应该填写数字!";
        QTest::newRow("to no number") << "1" << "2.5" << "0" << "记录范围应该填写数字!";
        QTest::newRow("from 0") << "0" << "3" << "0" << "记录范围不正确!";
        QTest::newRow("to before from") << "5" << "4" << "0" << "记录范围不正确!";
        QTest::newRow("from past the last") << "26" << "30" << "0" << "记录范围不正确!";
        QTest::newRow("offset no number") << "1" << "3" << "1,5" << "位置校正应该填写数字!";
    }
    void refused()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, offset);
        QFETCH(QString, message);
        core::ScopedPrompts prompts;
        Open o = open("二十五行");
        choosePdf(*o.dialog);
        range(*o.dialog, from, to);
        o.dialog->Edit6->setText(offset);
        // Notices raised while the dialog was being set up are cleared, so only the message from
        // "Button4" is compared.
        prompts->notices.clear();
        o.dialog->Button4->click();
        QCOMPARE(prompts->notices, QStringList{message});
        QVERIFY(!QFile::exists(home_.filePath("批量.pdf")));
        QVERIFY(!QFile::exists(folder_.counters() + "heji.txt"));
    }

    // 继续打印 goes on with ranges of the same length up to the last record of the table.
    void continuePrinting()
    {
        core::ScopedPrompts prompts;
        Open o = open("二十五行");
        print::Tpf &d = *o.dialog;
        // "Button1" is enabled by force while not in range mode, to reach its guard message.
        d.Button1->setEnabled(true);
        d.Button1->click();
        QCOMPARE(prompts->notices.last(), "选择打印记录范围时有效！");
        d.CheckBox2->setChecked(true);
        choosePdf(d);
        QCOMPARE(d.pdfFileBox->text(), home_.filePath("批量.pdf"));
        range(d, "1", "10");
        prompts->notices.clear();
        d.Button4->click();
        QCOMPARE(d.Label9->text(), "打印任务完成");
        QCOMPARE(pageCount(home_.filePath("批量.pdf")), 10);
        // Each "继续打印" moves to the next range of the same length, 11–20 and then 21–25, where it
        // is cut at record 25; the answer is "yes" to overwriting 批量.pdf.
        for (auto [from, to, first, pages] : {std::tuple{"11", "20", "公司11", 10}, std::tuple{"21", "25", "公司21", 5}}) {
            prompts->answers = {true};
            d.Button1->click();
            QCOMPARE(prompts->questions.last(), "PDF文件已经存在，是否覆盖?");
            QCOMPARE(d.Edit1->text(), from);
            QCOMPARE(d.Edit2->text(), to);
            QCOMPARE(pageCount(home_.filePath("批量.pdf")), pages);
            QCOMPARE(firstCompany(home_.filePath("批量.pdf")), first);
        }
        // Past the last record it only reports the end; 25 pages have been counted both in total
        // and for today.
        d.Button1->click();
        QCOMPARE(prompts->notices, QStringList{"打印完毕"});
        QCOMPARE(d.Edit4->text(), "25");
        QCOMPARE(d.Edit5->text(), "25");
        // "否" prints nothing.
        prompts->answers = {false};
        d.RadioButton1->click();
        d.Button4->click();
        // Answering no to overwriting leaves the 5-page PDF from the last run and adds nothing to
        // the counts.
        QCOMPARE(pageCount(home_.filePath("批量.pdf")), 5);
        QCOMPARE(d.Edit4->text(), "25");
        // The close box loses nothing: the counts are on disk.
        d.close();
        QCOMPARE(core::readListFile(folder_.counters() + "heji.txt"), QStringList{"25"});
    }

    // "停止打印" during a run: the place is kept and the PDF holds what was counted.
    void stop()
    {
        core::ScopedPrompts prompts;
        Open o = open("四千行");
        print::Tpf &d = *o.dialog;
        d.CheckBox2->setChecked(true);
        choosePdf(d);
        d.RadioButton1->click();
        // Two copies a record, so the page count at the stop must be even.
        d.UpDown1->setValue(2);
        // Taken at the run's first letting events through.
        QTimer::singleShot(0, &d, [&d] {
            QVERIFY(d.Button3->isEnabled());
            QVERIFY(!d.Button4->isEnabled());
            d.Button3->click();
        });
        d.Button4->click();
        QCOMPARE(d.Label9->text(), "打印已取消");
        const int printed = d.Edit7->text().toInt();
        QVERIFY(printed > 0 && printed % 2 == 0);
        QCOMPARE(pageCount(home_.filePath("批量.pdf")), printed);
        QVERIFY(d.RadioButton3->isChecked());
        // The range resumes after the last whole record: 40 pages printed at two each gives 20
        // records, so it starts at 21 and runs to 4000.
        QCOMPARE(d.Edit1->text(), QString::number(printed / 2 + 1));
        QCOMPARE(d.Edit2->text(), "4000");
        QCOMPARE(d.Edit4->text(), QString::number(printed));
        QVERIFY(!d.Button3->isEnabled());
        QVERIFY(d.Button4->isEnabled());
    }

    // The current record and the selected rows, in grid order.
    void currentAndSelection()
    {
        core::ScopedPrompts prompts;
        // Selected IDs are given as 9 then 3 to show that the print follows grid order, not list
        // order.
        Open o = open("二十五行", {9, 3});
        print::Tpf &d = *o.dialog;
        d.CheckBox2->setChecked(true);
        choosePdf(d);
        d.UpDown1->setValue(3);
        // The default mode prints the current record, the one giving 公司7, three times.
        d.Button4->click();
        QCOMPARE(pageCount(home_.filePath("批量.pdf")), 3);
        QCOMPARE(firstCompany(home_.filePath("批量.pdf")), "公司7");
        prompts->answers = {true};
        d.RadioButton8->click();
        d.Button4->click();
        // Two selected records at three copies each make 6 pages, starting with 公司3.
        QCOMPARE(pageCount(home_.filePath("批量.pdf")), 6);
        QCOMPARE(firstCompany(home_.filePath("批量.pdf")), "公司3");
        QCOMPARE(d.Edit7->text(), "6");
    }

    // "PDF文件" changes neither the program's printer nor the user's default destination; with no
    // CUPS scheduler to name the printers, no default is written either.
    void printerChoice()
    {
        QTemporaryDir cupsHome;
        // HOME and CUPS_SERVERROOT point to an empty directory, so any file written for the
        // printer settings would show up in the check below.
        qputenv("HOME", cupsHome.path().toUtf8());
        qputenv("CUPS_SERVERROOT", cupsHome.path().toUtf8());
        core::ScopedPrompts prompts;
        programPrinter_ = "办公室";
        Open o = open("二十五行");
        choosePdf(*o.dialog);
        QCOMPARE(programPrinter_, "办公室");
        // With no printers listed, setting a default must fail; with printers present only the
        // empty directory is checked.
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            QVERIFY(!print::setDefaultPrinter("办公室"));
        QCOMPARE(QDir(cupsHome.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }
};

QTEST_MAIN(TestTpf)
#include "tst_tpf.moc"
