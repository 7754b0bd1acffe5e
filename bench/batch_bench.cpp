// Batch printing of "全部" through the runner the dialog uses: 10,000 and 100,000 records of a
// directory table read from a real server, filled and drawn into one PDF at 600 dpi, timed against
// the bare Qt PDF engine drawing the same strings at the same places. Each size runs in a child
// process of its own so its peak memory is its own.

#include "core/list_file.h"
#include "core/program_folder.h"
#include "print/batch_runner.h"
#include "support/server_fixture.h"
#include "waybill/layout_record.h"
#include "waybill/waybill_layout.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace waybill;

namespace {

// The column order here must match the layout slots, the generated values, the bare drawing and
// the column list of the insert statement.
const std::pair<const char *, QPoint> kRecipient[] = {{"联系人", {120, 250}},  {"公司名称", {120, 290}},
                                                     {"公司地址", {120, 330}}, {"手机", {520, 250}},
                                                     {"省市", {120, 370}},     {"县市", {300, 370}}};

// The layout of the velbor-print benchmark, recipient side, without its note and sender.
void writeLayout(const core::ProgramFolder &folder)
{
    LayoutRecord r;
    r.setLength(Tenths(2300));
    r.setHeight(Tenths(1270));
    const FontEntry font{QStringLiteral("宋体"), 12, QColor(Qt::black)};
    r.setSlotCount(Side::Recipient, int(std::size(kRecipient)));
    // Slots are numbered from 1, so slot k takes table entry k-1.
    for (int k = 1; k <= int(std::size(kRecipient)); ++k) {
        r.setSlotColumn(Side::Recipient, k, QString::fromUtf8(kRecipient[k - 1].first));
        r.setSlotPos(Side::Recipient, k, kRecipient[k - 1].second);
        r.setSlotFont(Side::Recipient, k, font);
    }
    r.setSlotCount(Side::Sender, 0);
    r.setAutoPrinterSetup(true);
    QString error;
    // The layout is saved under the name the child later passes to openByName.
    r.writeFile(folder.layouts() + QStringLiteral("快递标签.cs"), &error);
}

// Values vary with the record number so each page carries distinct text; record 42 gets the phone
// "13900000042" and address number 42 % 2000 = 42.
QString value(const char *column, qint64 i)
{
    const QString c = QString::fromUtf8(column);
    if (c == "联系人") return QStringLiteral("王先生%1").arg(i);
    if (c == "公司名称") return QStringLiteral("上海第%1贸易有限公司").arg(i);
    if (c == "公司地址") return QStringLiteral("浦东新区世纪大道%1号").arg(i % 2000);
    if (c == "手机") return QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0'));
    if (c == "省市") return QStringLiteral("上海市");
    return QStringLiteral("浦东新区");
}

// The same strings at the same places, straight onto Qt's PDF engine.
void bare(const QString &pdf, qint64 count)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QSizeF(127, 230), QPageSize::Millimeter));
    QPainter painter(&printer);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    painter.setFont(font);
    // The scale is about 6.26, so the first slot at (120, 250) is drawn near (751, 1665) once the
    // 100 vertical offset is added.
    const double scale = 600 / 25.352 / 3.78;
    for (qint64 i = 1; i <= count; ++i) {
        // New pages are started only between records, so the PDF holds one page per record.
        if (i > 1)
            printer.newPage();
        for (const auto &[column, pos] : kRecipient)
            painter.drawText(QPointF(pos.x() * scale, pos.y() * scale + 100), value(column, i));
    }
}

// In the child process, either draws the bare PDF or logs in, opens the saved layout and prints
// the whole table through the runner. It exits with 0 only when every record was printed.
int child(const QString &home, const QString &address, const QString &table, qint64 count, bool engine)
{
    const QString pdf = home + QStringLiteral("/%1-%2.pdf").arg(engine ? "bare" : "batch").arg(count);
    if (engine) {
        bare(pdf, count);
        return 0;
    }
    auto connection = std::make_unique<wire::ClientConnection>();
    // The address is split at its last colon into host and port.
    const int colon = address.lastIndexOf(':');
    connection->open(address.left(colon), address.mid(colon + 1).toUShort());
    connection->call(QStringLiteral("testmima"), testing::loginArgument("bench", "admin", "1"));
    WaybillLayout layout{core::ProgramFolder(home)};
    layout.openByName(QStringLiteral("快递标签"));
    print::BatchRunner runner(layout, *connection, table, core::ProgramFolder(home).counters());
    runner.searchFields = {"联系人", "公司名称", "公司地址", "手机", "省市", "县市"};
    // Pending Qt events are processed at each progress report during the run.
    runner.progress = [](int) { QCoreApplication::processEvents(); };
    print::BatchSettings settings;
    settings.autoPrinterSetup = true;
    settings.pdfFile = pdf;
    const print::BatchOutcome outcome = runner.PrinterAllDanJu_Danji(settings);
    return outcome.printed == count ? 0 : 1;
}

struct Run {
    int status = -1;
    double seconds = 0;
    double peakMb = 0;
};

// Re-runs this program with the given arguments and waits for it. A failed spawn returns the
// default Run with status -1. The seconds include process start-up.
Run spawn(const QStringList &arguments)
{
    QList<QByteArray> bytes{QCoreApplication::applicationFilePath().toLocal8Bit()};
    for (const QString &a : arguments)
        bytes << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // The argv pointers point into the bytes list, which lives until the call returns.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // A child killed by a signal reports status -1. ru_maxrss is in kilobytes on Linux, so
    // dividing by 1024 gives megabytes.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, timer.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0};
}

} // namespace

int main(int argc, char *argv[])
{
    // As velbor-print: freed memory stays in the heap, so the PDF writer's zlib buffers are reused.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // 256 << 20 keeps up to 256 MiB free before the heap is trimmed. Blocks below 64 MiB come from
    // the heap instead of separate mappings.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Offscreen rendering lets the benchmark run without a display, and a platform already set in
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode needs exactly seven arguments: program, flag, folder, server address, table,
    // record count and mode.
    if (args.size() == 7 && args[1] == QStringLiteral("--child"))
        return child(args[2], args[3], args[4], args[5].toLongLong(), args[6] == QStringLiteral("bare"));

    // The scratch folder must outlive both children, since they open the layout and write their
    // PDFs under its path.
    QTemporaryDir scratch;
    const core::ProgramFolder folder(scratch.path());
    folder.ensure();
    writeLayout(folder);
    testing::ServerFixture server;
    auto connection = server.connect(QStringLiteral("bench"));
    std::printf("| records | runner s | waybills per second | bare engine s | ratio | runner peak (MB) | bare peak (MB) |\n"
                "|---:|---:|---:|---:|---:|---:|---:|\n");
    for (qint64 count : {10000, 100000}) {
        const QString table = QStringLiteral("名录%1").arg(count);
        // Selecting the top 0 rows into a new table copies the default table's columns without any
        // rows.
        connection->execute(QStringLiteral("runsql_dp"), QStringLiteral("select top 0 *  into %1 from  默认表结构").arg(table));
        // Rows are inserted 1000 per statement; both sizes are multiples of 1000, so the last
        // batch ends exactly at count.
        for (qint64 done = 0; done < count; done += 1000) {
            QStringList rows;
            for (qint64 i = done + 1; i <= done + 1000; ++i) {
                QStringList values;
                for (const auto &[column, pos] : kRecipient)
                    values << QStringLiteral("'%1'").arg(value(column, i));
                rows << QStringLiteral("(%1)").arg(values.join(','));
            }
            connection->execute(QStringLiteral("runsql_dp"),
                                QStringLiteral("insert into %1 (联系人,公司名称,公司地址,手机,省市,县市) values %2")
                                    .arg(table, rows.join(',')));
        }
        // Each run gets its own process, so each peak memory figure covers that run alone.
        const Run batch = spawn({"--child", folder.root(), server.address(), table, QString::number(count), "batch"});
        const Run engine = spawn({"--child", folder.root(), server.address(), table, QString::number(count), "bare"});
        // A failed child ends the whole benchmark with status 1, and no table row is printed for
        // that size.
        if (batch.status != 0 || engine.status != 0) {
            std::fprintf(stderr, "run failed on %lld records\n", count);
            return 1;
        }
        // A ratio above 1 means the runner took longer than the bare engine; 10,000 records in 20
        // s would show 500 waybills per second.
        std::printf("| %lld | %.2f | %.0f | %.2f | %.2f | %.1f | %.1f |\n", count, batch.seconds, count / batch.seconds,
                    engine.seconds, batch.seconds / engine.seconds, batch.peakMb, engine.peakMb);
        std::fflush(stdout);
    }
    return 0;
}
