// Label sheets through velbor-print --labels: 1,000, 10,000 and 100,000 addresses from JSON Lines
// on the 3 × 8 sheet of A4, five slots and the postal-code digits each, into one PDF; the whole
// process timed with its peak memory. In the same run the bare Qt PDF engine draws the same texts
// at the same places (no fill, no layout), the ratio's yardstick. `bench_labels DIR` keeps the
// program folder in DIR.

#include "bench_support.h"
#include "core/font_table.h"
#include "core/list_file.h"
#include "core/program_folder.h"
#include "waybill/layout_record.h"
#include "waybill/units.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace waybill;

namespace {

constexpr int kLabelWidth = 700;  // 0.1 mm: three across A4
constexpr int kLabelHeight = 371; // eight down
// Slot positions on the label canvas, which at() divides by 3.78 to get millimetres; the order
// matches texts().
const std::pair<const char *, QPoint> kSlots[] = {{"联系人", {20, 15}}, {"手机", {140, 15}}, {"公司名称", {20, 40}},
                                                  {"公司地址", {20, 65}}, {"省市", {20, 90}}};
// Where the postal code's first digit goes; each later digit sits kPostalSpacing further right.
const QPoint kPostal(20, 115);
constexpr int kPostalSpacing = 50; // 0.1 mm

// Writes three things into the folder that velbor-print is given with --home: the label layout, A4
// as the default paper, and A4's size.
void writeFolder(const core::ProgramFolder &folder)
{
    LayoutRecord r;
    r.setLength(Tenths(kLabelWidth));
    r.setHeight(Tenths(kLabelHeight));
    r.setFeed(Feed::Vertical);
    const FontEntry font{QStringLiteral("宋体"), 10, QColor(Qt::black)};
    r.setSlotCount(Side::Recipient, int(std::size(kSlots)));
    for (int k = 1; k <= int(std::size(kSlots)); ++k) {
        r.setSlotColumn(Side::Recipient, k, QString::fromUtf8(kSlots[k - 1].first));
        r.setSlotPos(Side::Recipient, k, kSlots[k - 1].second);
        r.setSlotFont(Side::Recipient, k, font);
    }
    // No sender slots, so each label carries only the recipient's fields.
    r.setSlotCount(Side::Sender, 0);
    r.setPostalColumn(Side::Recipient, QStringLiteral("邮政编码"));
    r.setPostalPos(Side::Recipient, kPostal);
    r.setPostalFont(Side::Recipient, font);
    r.setPostalSpacing(Side::Recipient, Tenths(kPostalSpacing));
    QString error;
    r.writeFile(folder.layouts() + QStringLiteral("地址标签.cs"), &error);
    core::writeSingleValue(folder.settings() + QStringLiteral("MorenPaper"), QStringLiteral("A4"));
    // A4 as 2100 × 2970 in 0.1 mm.
    core::writeListFile(folder.settings() + QStringLiteral("A4.p"), {QStringLiteral("2100"), QStringLiteral("2970")});
}

// The five slot texts of address i, in kSlots order. i = 42 gives the phone 13900000042, and the
// street number wraps every 2,000.
QStringList texts(int i)
{
    return {QStringLiteral("王先生%1").arg(i), QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')),
            QStringLiteral("上海第%1贸易有限公司").arg(i), QStringLiteral("浦东新区世纪大道%1号").arg(i % 2000),
            QStringLiteral("上海市")};
}

// One compact JSON object per line, keyed by slot column, with the same postal code 200120 in
// every record.
void writeRecords(const QString &path, int count)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = 1; i <= count; ++i) {
        const QStringList t = texts(i);
        QJsonObject row{{"邮政编码", QStringLiteral("200120")}};
        for (int k = 0; k < int(std::size(kSlots)); ++k)
            row.insert(QString::fromUtf8(kSlots[k].first), t[k]);
        file.write(QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n');
    }
}

// Processor time of this whole process, so the bare figure can be set beside the user plus system
// time that wait4 gives for velbor-print.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The bare engine: the same texts at the same dots, down the columns of 3 × 8 sheets.
bench::Run bareEngine(const QString &pdf, int count)
{
    // Resets the peak first, so the VmHWM read at the end reflects this drawing rather than an
    // earlier count in the same process.
    bench::resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processSeconds();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&printer);
    QFont font = core::faceFont(QStringLiteral("宋体"));
    // 10 points at 600 dpi: 10 × 600 / 72 = 83.33, rounded to 83 pixels.
    font.setPixelSize(roundHalfEven(10 * 600 / 72.0));
    painter.setFont(font);
    const double emTop = core::emTop(font);
    const PrinterScale scale = PrinterScale::forDpi(600);
    // Canvas units over 3.78 give millimetres, plus the cell's offset. For 联系人 (20, 15) in label
    // 10 (index 9: column 1, row 1), that is 20 / 3.78 + 70 = 75.3 mm across and 15 / 3.78 + 37.1
    // = 41.1 mm down, before emTop is added.
    const auto at = [&](double canvasX, double canvasY, double cellX, double cellY) {
        return QPointF(scale.toDots(Millimetres(canvasX / 3.78 + cellX)), scale.toDots(Millimetres(canvasY / 3.78 + cellY)) + emTop);
    };
    for (int i = 1; i <= count; ++i) {
        // 24 labels to a sheet, so labels 25, 49 and so on each start a new page.
        const int index = (i - 1) % 24;
        if (i > 1 && index == 0)
            printer.newPage();
        // Column-major: index / 8 picks the column and index % 8 the row, so each sheet fills down
        // one column before the next.
        const double cellX = index / 8 * kLabelWidth / 10.0, cellY = index % 8 * kLabelHeight / 10.0;
        const QStringList t = texts(i);
        for (int k = 0; k < int(std::size(kSlots)); ++k)
            painter.drawText(at(kSlots[k].second.x(), kSlots[k].second.y(), cellX, cellY), t[k]);
        // Six digits, each 50 × 3.78 / 10 = 18.9 canvas units (5 mm) right of the one before.
        for (int d = 0; d < 6; ++d)
            painter.drawText(at(kPostal.x() + d * kPostalSpacing * 3.78 / 10, kPostal.y(), cellX, cellY),
                             QStringLiteral("200120").mid(d, 1));
    }
    painter.end();
    // The status is 0 here, since the bare run has no exit code.
    return {0, timer.nsecsElapsed() / 1e9, bench::peakMemoryMb(), processSeconds() - cpuStart};
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    core::installFontTable();
    QTemporaryDir scratch;
    // With DIR given, the folder and its PDFs outlive the run; otherwise they go with the
    // temporary directory.
    const QString homeDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const core::ProgramFolder folder(homeDir);
    folder.ensure();
    writeFolder(folder);

    std::printf("| labels | velbor-print (s) | labels per second | per processor second | peak memory (MB) "
                "| bare engine (s) | labels per second | per processor second | peak memory (MB) | ratio (processor) |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int count : {1000, 10000, 100000}) {
        const QString records = folder.path(QStringLiteral("addresses-%1.jsonl").arg(count));
        writeRecords(records, count);
        // velbor-print runs as a child process, so wait4 gives its peak memory and processor time
        // apart from this process.
        const bench::Run labels = bench::run(VELBOR_PRINT_PATH, {"--home", homeDir, "--layout", "地址标签", "--labels",
                                                                 "--records", records, "--pdf", folder.path("labels.pdf")});
        if (labels.status != 0) {
            std::fprintf(stderr, "velbor-print failed on %d addresses\n", count);
            return 1;
        }
        const bench::Run bare = bareEngine(folder.path("bare.pdf"), count);
        // The last column is velbor-print's processor seconds divided by the bare engine's.
        std::printf("| %d | %.2f | %.0f | %.0f | %.1f | %.2f | %.0f | %.0f | %.1f | %.2f |\n", count, labels.seconds,
                    count / labels.seconds, count / labels.cpuSeconds, labels.peakMb, bare.seconds, count / bare.seconds,
                    count / bare.cpuSeconds, bare.peakMb, labels.cpuSeconds / bare.cpuSeconds);
        // Each row is flushed before the next, larger count starts.
        std::fflush(stdout);
        // Only the address file is removed; the next count overwrites the PDFs.
        QFile::remove(records);
    }
    return 0;
}
