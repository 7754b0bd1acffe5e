// velbor-print --report throughput: 10,000 and 100,000 rows of 6 columns from JSON Lines into
// one PDF (A4, 24 rows a page), the whole process timed with its peak memory; in the same run
// the bare Qt PDF engine drawing the same lines and texts at the same resolution.

#include "bench_support.h"
#include "core/font_table.h"
#include "core/program_folder.h"
#include "print/report_design.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

const char *const kColumns[] = {"姓名", "单位", "地址", "电话", "邮编", "备注"};
// Widths follow kColumns and sum to 180. The table therefore spans from 15 to 195 in the drawing
// coordinates used by bareEngine.
const int kWidths[] = {20, 40, 50, 30, 15, 25};

QStringList rowValues(int i)
{
    // Both the records and the bare engine call this, so both sides print identical text for row
    // i.
    return {QStringLiteral("王先生%1").arg(i), QStringLiteral("第%1贸易公司").arg(i), QStringLiteral("世纪大道%1号").arg(i % 2000),
            QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')), QStringLiteral("200120"), QStringLiteral("按时送达")};
}

void writeRecords(const QString &path, int count)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = 1; i <= count; ++i) {
        const QStringList values = rowValues(i);
        QByteArray line = "{";
        // Each field is cut out of a one-key JSON object, dropping its braces, and joined by hand.
        // Fields therefore appear in kColumns order.
        for (int c = 0; c < 6; ++c)
            line += (c ? "," : "") + QJsonDocument(QJsonObject{{kColumns[c], values.at(c)}}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        file.write(line + "}\n");
    }
}

// The bare engine: QPdfWriter at 600 dpi, the same 26 + 7 lines and texts a page, placed without measuring.
double bareEngine(const QString &pdf, int rows, double *peakMb)
{
    bench::resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(pdf);
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const double dots = 600 / 180.0 * 7.1;
    // Maps a layout coordinate to device pixels by the fixed factor dots, rounded to the nearest
    // integer.
    const auto at = [&](double mm) { return int(std::lround(mm * dots)); };
    QFont body = core::faceFont(QStringLiteral("宋体"));
    body.setPixelSize(83);
    QFont title = core::faceFont(QStringLiteral("宋体"));
    title.setPixelSize(183);
    // Pages of 24 rows, rounded up: 10,000 rows gives 10,023 / 24 = 417 pages, and 100,000 gives
    // 4167.
    const int pages = (rows + 23) / 24;
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        painter.setPen(QPen(Qt::black, 1));
        // Horizontal rules at 25, 35, … 275, 26 in all, bound the header cell and 24 row cells.
        for (int k = 0; k <= 25; ++k)
            painter.drawLine(at(15), at(25 + 10 * k), at(195), at(25 + 10 * k));
        double x = 15;
        // The left edge plus one rule after each width gives 7 vertical lines, ending at 195.
        painter.drawLine(at(x), at(25), at(x), at(275));
        for (int w : kWidths) {
            x += w;
            painter.drawLine(at(x), at(25), at(x), at(275));
        }
        painter.setFont(title);
        painter.drawText(at(80), at(20), QStringLiteral("新增表格大标题"));
        painter.setFont(body);
        painter.drawText(at(160), at(22), QStringLiteral("第 %1 页  共 %2 页").arg(p + 1).arg(pages));
        x = 15;
        for (int c = 0; c < 6; ++c) {
            // Header texts sit at 32 inside the first cell, 2 units into each column.
            painter.drawText(at(x + 2), at(32), QString::fromUtf8(kColumns[c]));
            x += kWidths[c];
        }
        // The last page stops early: row 24p + r must be below rows. Row numbers start at 1,
        // matching writeRecords.
        for (int r = 0; r < 24 && p * 24 + r < rows; ++r) {
            const QStringList values = rowValues(p * 24 + r + 1);
            x = 15;
            for (int c = 0; c < 6; ++c) {
                // Row r's text sits at 42 + 10r inside its cell, from 35 + 10r to 45 + 10r, so row
                // 23 lands at 272, above the last rule at 275.
                painter.drawText(at(x + 1), at(42 + 10 * r), values.at(c));
                x += kWidths[c];
            }
        }
    }
    painter.end();
    *peakMb = bench::peakMemoryMb();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets QGuiApplication start without a display. Font-based text drawing
    // needs a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    core::installFontTable();
    QTemporaryDir scratch;
    const QString homeDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const core::ProgramFolder folder(homeDir);
    folder.ensure();
    QStringList names;
    for (const char *c : kColumns)
        names << QString::fromUtf8(c);
    print::ReportDesign design = print::InitBiaoGe(names);
    for (int c = 0; c < 6; ++c)
        design.setColumn(c, {names.at(c), QString::number(kWidths[c]), c == 3 ? QStringLiteral("右齐") : QStringLiteral("左齐")});
    QString error;
    // The design is saved as 通讯录.tbl in settings, which the --report 通讯录 argument below names.
    print::Writebg(folder.settings() + QStringLiteral("通讯录.tbl"), design, &error);

    std::printf("| rows | pages | velbor-print s | pages per second | peak memory (MB) | bare engine s | bare pages per second "
                "| bare peak (MB) | ratio |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int rows : {10000, 100000}) {
        const QString records = folder.path(QStringLiteral("report-%1.jsonl").arg(rows));
        writeRecords(records, rows);
        const int pages = (rows + 23) / 24;
        // One run per size, without a median.
        const bench::Run r = bench::run(VELBOR_PRINT_PATH, {"--home", homeDir, "--report", "通讯录", "--records", records,
                                                            "--pdf", folder.path(QStringLiteral("report-%1.pdf").arg(rows))});
        if (r.status != 0) {
            std::fprintf(stderr, "velbor-print failed on %d rows\n", rows);
            return 1;
        }
        double barePeak = 0;
        // The bare engine runs after velbor-print in the same process, writing its own PDF.
        const double bare = bareEngine(folder.path(QStringLiteral("bare-%1.pdf").arg(rows)), rows, &barePeak);
        // The ratio divides velbor-print's seconds by the bare engine's, so 3.00 means three times
        // as long.
        std::printf("| %d | %d | %.2f | %.0f | %.1f | %.2f | %.0f | %.1f | %.2f |\n", rows, pages, r.seconds,
                    pages / r.seconds, r.peakMb, bare, pages / bare, barePeak, r.seconds / bare);
        std::fflush(stdout);
        // Only the records are removed; both PDFs stay in the folder.
        QFile::remove(records);
    }
    return 0;
}
