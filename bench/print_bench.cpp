// velbor-print throughput: 1,000, 10,000 and 100,000 waybills of a realistic layout, from JSON
// Lines, into one PDF, with and without a 300 × 300 icon; the whole process timed, with its peak
// memory. `bench_print DIR` keeps the program folder in DIR (sample waybills are DIR/sample*.pdf).

#include "bench_support.h"
#include "core/list_file.h"
#include "core/program_folder.h"
#include "waybill/layout_record.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace waybill;

namespace {

void writeLayout(const core::ProgramFolder &folder, const QString &name, bool icon)
{
    // Builds a waybill layout with six recipient slots, four sender slots, a postal code, one note
    // and an icon rectangle. It writes the layout and a one-line list file into the layouts
    // folder.
    LayoutRecord r;
    r.setLength(Tenths(2300));
    r.setHeight(Tenths(1270));
    const FontEntry font{QStringLiteral("宋体"), 12, QColor(Qt::black)};
    const std::pair<const char *, QPoint> recipient[] = {{"联系人", {120, 250}},  {"公司名称", {120, 290}},
                                                         {"公司地址", {120, 330}}, {"手机", {520, 250}},
                                                         {"省市", {120, 370}},     {"县市", {300, 370}}};
    // The slot count is set before the slots are filled. Slots are numbered from 1, hence
    // recipient[k - 1].
    r.setSlotCount(Side::Recipient, int(std::size(recipient)));
    for (int k = 1; k <= int(std::size(recipient)); ++k) {
        r.setSlotColumn(Side::Recipient, k, QString::fromUtf8(recipient[k - 1].first));
        r.setSlotPos(Side::Recipient, k, recipient[k - 1].second);
        r.setSlotFont(Side::Recipient, k, font);
    }
    const std::pair<const char *, QPoint> sender[] = {
        {"联系人", {120, 60}}, {"公司名称", {120, 100}}, {"公司地址", {120, 140}}, {"电话", {520, 60}}};
    r.setSlotCount(Side::Sender, int(std::size(sender)));
    for (int k = 1; k <= int(std::size(sender)); ++k) {
        r.setSlotColumn(Side::Sender, k, QString::fromUtf8(sender[k - 1].first));
        r.setSlotPos(Side::Sender, k, sender[k - 1].second);
        r.setSlotFont(Side::Sender, k, font);
    }
    // 邮政编码 is the postal column. The records written by writeRecords carry it alongside the six
    // recipient slot columns.
    r.setPostalColumn(Side::Recipient, QStringLiteral("邮政编码"));
    r.setPostalPos(Side::Recipient, QPoint(120, 420));
    r.setPostalFont(Side::Recipient, {QStringLiteral("宋体"), 16, QColor(Qt::black)});
    r.setPostalSpacing(Side::Recipient, Tenths(70));
    r.setNoteCount(1);
    r.setNotePos(1, QPoint(560, 400));
    r.setNoteSize(1, QSize(250, 60));
    r.setNoteFont(1, font);
    // The icon rectangle is set even when the icon is not shown. The two layouts therefore differ
    // only in this flag.
    r.setIconShown(icon);
    r.setIconRect(QRect(700, 60, 100, 100));
    QString error;
    r.writeFile(folder.layouts() + name + QStringLiteral(".cs"), &error);
    // The list file takes the layout's name plus the suffix -1.留言 and holds one line.
    core::writeListFile(folder.layouts() + name + QStringLiteral("-1.留言"), {QStringLiteral("易碎物品 小心轻放")});
}

// The company logo: 300 × 300 pixels of gradients, as a photo-like JPEG.
void writeIcon(const core::ProgramFolder &folder)
{
    // Red and green are gradients across and down. For example, x = 150 gives 150 × 255 / 300 =
    // 127 red. Blue is (x × y) mod 256, which changes from pixel to pixel, so the picture is not a
    // flat gradient.
    QImage icon(300, 300, QImage::Format_RGB32);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            icon.setPixel(x, y, qRgb(x * 255 / 300, y * 255 / 300, (x * y) % 256));
    icon.save(folder.path("logo.jpg"), "JPG", 90);
    // The JPEG's full path is stored as the single value of the settings entry tubiaoName.
    core::writeSingleValue(folder.settings() + QStringLiteral("tubiaoName"), folder.path("logo.jpg"));
}

// One JSON object per line.
void writeRecords(const QString &path, int count)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = 1; i <= count; ++i) {
        // Keys match the recipient slot columns and the postal column. 手机 is 139 plus the record
        // number padded to eight digits, so record 42 gives 13900000042. Addresses repeat every
        // 2,000 records through i % 2000.
        const QJsonObject row{{"联系人", QStringLiteral("王先生%1").arg(i)},
                              {"公司名称", QStringLiteral("上海第%1贸易有限公司").arg(i)},
                              {"公司地址", QStringLiteral("浦东新区世纪大道%1号").arg(i % 2000)},
                              {"手机", QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0'))},
                              {"省市", QStringLiteral("上海市")},
                              {"县市", QStringLiteral("浦东新区")},
                              {"邮政编码", QStringLiteral("200120")}};
        // Compact output plus a newline keeps each record on one line.
        file.write(QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n');
    }
}

// The medians of `runs` runs of velbor-print, with the largest peak memory among them.
bench::Run runMedian(int runs, const QStringList &arguments)
{
    std::vector<double> wall, cpu;
    bench::Run result{0, 0, 0, 0};
    // A failed run is returned at once with its status, so the caller stops. Otherwise wall and
    // processor times are collected separately.
    for (int i = 0; i < runs; ++i) {
        const bench::Run r = bench::run(VELBOR_PRINT_PATH, arguments);
        if (r.status != 0)
            return r;
        wall.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        // Peak memory is the largest across the runs, not the median.
        result.peakMb = std::max(result.peakMb, r.peakMb);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    // With 3 runs the median is index 1; with 1 run it is index 0.
    result.seconds = wall[wall.size() / 2];
    result.cpuSeconds = cpu[cpu.size() / 2];
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    // A directory argument keeps the program folder after exit. Without one, the temporary
    // directory is used.
    const QString homeDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    const core::ProgramFolder folder(homeDir);
    folder.ensure();
    writeIcon(folder);
    // The two layouts are identical except for the icon flag.
    writeLayout(folder, QStringLiteral("快递标签"), false);
    writeLayout(folder, QStringLiteral("快递标签图标"), true);
    core::writeListFile(folder.settings() + QStringLiteral("xinfeng_TreeView.List"),
                        {QStringLiteral("快递标签"), QStringLiteral("快递标签图标")});
    // The sender's four keys are the four sender slot columns, including 电话 where recipients have
    // 手机.
    QFile sender(folder.path("sender.json"));
    sender.open(QIODevice::WriteOnly);
    sender.write(QJsonDocument(QJsonObject{{"联系人", "李经理"}, {"公司名称", "北京维尔博科技有限公司"},
                                           {"公司地址", "海淀区中关村大街1号"}, {"电话", "010-12345678"}})
                     .toJson());
    sender.close();

    std::printf("| waybills | icon | seconds | waybills per second | per processor second | peak memory (MB) | PDF (MB) |\n"
                "|---:|:---|---:|---:|---:|---:|---:|\n");
    // The single-record pass only produces sample.pdf and sample-icon.pdf. It runs three times
    // like the small counts but is left out of the table.
    for (int count : {1, 1000, 10000, 100000}) {
        const QString records = folder.path(QStringLiteral("records-%1.jsonl").arg(count));
        writeRecords(records, count);
        for (bool icon : {false, true}) {
            // For counts above 1, both icon passes write out-N.pdf, the second replacing the
            // first. Its size is read right after each run, so each row reports its own PDF.
            const QString pdf = count == 1 ? folder.path(icon ? "sample-icon.pdf" : "sample.pdf")
                                           : folder.path(QStringLiteral("out-%1.pdf").arg(count));
            // Three runs each up to 10,000 waybills, the median taken; one run of 100,000.
            const bench::Run r = runMedian(count > 10000 ? 1 : 3,
                                           {"--home", homeDir, "--layout", icon ? "快递标签图标" : "快递标签", "--records", records,
                               "--sender", folder.path("sender.json"), "--pdf", pdf});
            if (r.status != 0) {
                std::fprintf(stderr, "velbor-print failed on %d records\n", count);
                return 1;
            }
            // Per-second figures divide the waybill count by the median times. For example, 10,000
            // waybills in 4 seconds gives 2500.
            if (count > 1)
                std::printf("| %d | %s | %.2f | %.0f | %.0f | %.1f | %.1f |\n", count, icon ? "300 × 300" : "none",
                            r.seconds, count / r.seconds, count / r.cpuSeconds, r.peakMb, QFileInfo(pdf).size() / 1e6);
            std::fflush(stdout);
        }
        // Records are removed after both icon passes, while the PDFs stay in the folder.
        QFile::remove(records);
    }
    return 0;
}
