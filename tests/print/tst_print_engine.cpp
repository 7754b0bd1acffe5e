// The waybill print engine and velbor-print, checked on real PDF output read back with poppler.

#include "core/list_file.h"
#include "support/pdf_text.h"
#include "core/font_table.h"
#include "print/print_job.h"
#include "waybill/record_source.h"
#include "waybill/waybill_layout.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <iconv.h>

using namespace waybill;

namespace {

using Word = testing::PdfWord;

// Runs a poppler tool, waits up to 30 s and returns its standard output as UTF-8; callers search
// that text.
QString tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first page's words, or an empty list when the PDF has no pages.
QList<Word> wordsOf(const QString &pdf) { return testing::pdfPages(pdf).value(0); }

// The words of each page.
QList<QStringList> pageWords(const QString &pdf)
{
    // Only the texts, page by page, for comparisons that ignore positions.
    QList<QStringList> pages;
    for (const QList<Word> &page : testing::pdfPages(pdf)) {
        QStringList words;
        for (const Word &w : page)
            words << w.text;
        pages << words;
    }
    return pages;
}

// Millimetres on the page to PDF points.
double points(double mm) { return mm / 25.4 * 72.0; }

// A printer position in mm for a canvas position at scale 3.78: the printer scale makes every
// length 25.4 / 25.352 of what it stands for.
double printedMm(double canvasPx, double offsetTenths)
{
    // Canvas pixels over 3.78 give mm, tenths over 10 add mm, then the printer scale: canvas x 378
    // with offset -15 gives (100 - 1.5) × 25.4 / 25.352 ≈ 98.69 mm, about 279.7 pt through points.
    return (canvasPx / 3.78 + offsetTenths / 10.0) * 25.4 / 25.352;
}

} // namespace

// All test functions share one temporary program folder; tests that reshape 测试标签 write its default
// shape back, so later tests find it unchanged.
class TestPrintEngine : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // home_ is declared first because folder_ takes its path and members are built in declaration
    // order.
    core::ProgramFolder folder_{home_.path()};
    const QString name_ = QStringLiteral("测试标签");

    // The layout 测试标签: slot 公司名称 at canvas (378, 100), slot 收, a sender slot, a three-line note
    // at 12 points and an icon; 2100 × 1000 tenths in the given feed.
    // The layout 表单: 公司名称, 联系人, 照片路径, 备注 and EMAIL, the postal code, a note and the icon.
    void writeFormLayout()
    {
        LayoutRecord r;
        r.setLength(Tenths(2100));
        r.setHeight(Tenths(1000));
        const FontEntry font{"宋体", 12, QColor(Qt::black)};
        // A 420 × 200 canvas at scale 2.0.
        const std::pair<QString, QPoint> items[] = {{"公司名称", {20, 20}}, {"联系人", {20, 50}}, {"照片路径", {20, 80}},
                                                    {"备注", {200, 20}},    {"EMAIL", {200, 50}}};
        r.setSlotCount(Side::Recipient, int(std::size(items)));
        for (int k = 1; k <= int(std::size(items)); ++k) {
            r.setSlotColumn(Side::Recipient, k, items[k - 1].first);
            r.setSlotPos(Side::Recipient, k, items[k - 1].second);
            r.setSlotFont(Side::Recipient, k, font);
        }
        r.setSlotCount(Side::Sender, 0);
        // The postal code prints from 邮政编码 at 70 tenths a digit; recordsKeepToTheirPages expects
        // 100080 as the six words 1, 0, 0, 0, 8, 0.
        r.setPostalColumn(Side::Recipient, "邮政编码");
        r.setPostalPos(Side::Recipient, QPoint(20, 120));
        r.setPostalFont(Side::Recipient, font);
        r.setPostalSpacing(Side::Recipient, Tenths(70));
        r.setNoteCount(1);
        r.setNotePos(1, QPoint(200, 80));
        r.setNoteSize(1, QSize(200, 60));
        r.setNoteFont(1, font);
        // The icon is shown at (330, 120), 60 × 60.
        r.setIconShown(true);
        r.setIconRect(QRect(330, 120, 60, 60));
        QString error;
        QVERIFY(r.writeFile(folder_.layouts() + "表单.cs", &error));
    }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        // Writes into the home folder, where runPrint runs velbor-print, so relative paths given
        // to it find these files; a QVERIFY failing here returns from this helper only.
        QFile file(home_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // velbor-print in the program folder: its exit status and what it wrote.
    std::pair<int, QString> runPrint(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess p;
        // Working in home lets relative --records and --pdf paths resolve there.
        p.setWorkingDirectory(home_.path());
        // Merged channels put error messages into the returned text beside normal output.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // --home comes first; the mistyped-home row adds a second --home and expects the error for
        // that folder, so the later one takes effect.
        p.start(VELBOR_PRINT_PATH, QStringList{"--home", home_.path()} + arguments);
        p.write(input);
        // Closing the write channel ends standard input, which a run reading --records - needs in
        // order to stop reading.
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }

    void writeLayout(Feed feed, int length, int height, bool iconShown)
    {
        // 测试标签: recipient slots at (378, 100) and (600, 100), one sender slot, a 300 × 80 note at
        // (100, 200), the icon at (500, 200), in the given size and feed.
        LayoutRecord r;
        r.setLength(Tenths(length));
        r.setHeight(Tenths(height));
        r.setFeed(feed);
        r.setSlotCount(Side::Recipient, 2);
        r.setSlotColumn(Side::Recipient, 1, "公司名称");
        r.setSlotPos(Side::Recipient, 1, QPoint(378, 100));
        r.setSlotFont(Side::Recipient, 1, {"宋体", 12, QColor(Qt::black)});
        r.setSlotColumn(Side::Recipient, 2, "收");
        r.setSlotPos(Side::Recipient, 2, QPoint(600, 100));
        r.setSlotFont(Side::Recipient, 2, {"宋体", 12, QColor(Qt::black)});
        r.setSlotCount(Side::Sender, 1);
        r.setSlotColumn(Side::Sender, 1, "寄件人");
        r.setSlotPos(Side::Sender, 1, QPoint(100, 300));
        r.setSlotFont(Side::Sender, 1, {"宋体", 12, QColor(Qt::black)});
        r.setNoteCount(1);
        r.setNotePos(1, QPoint(100, 200));
        r.setNoteSize(1, QSize(300, 80));
        r.setNoteFont(1, {"宋体", 12, QColor(Qt::black)});
        r.setIconShown(iconShown);
        r.setIconRect(QRect(500, 200, 76, 76));
        QString error;
        QVERIFY(r.writeFile(folder_.layouts() + name_ + ".cs", &error));
        // Lines of note 1; the third is wider than the box, so positions checks that it wraps onto
        // a fourth line.
        QVERIFY(core::writeListFile(folder_.layouts() + name_ + "-1.留言", {"备注A", "备注B", "备注C 很长很长很长很长很长很长很长很长很长很长很长很长很长很长的一句 末尾"}));
    }

    // Prints one waybill of 测试标签 to a PDF file and returns its path.
    QString printPdf(int dpi, int offsetX, const QStringList &searchFields = {"公司名称", "收"},
                     const std::function<void(WaybillLayout &)> &afterFill = {})
    {
        // Opened afresh on each call, so changes made by afterFill last only for this job.
        WaybillLayout layout(folder_);
        // QVERIFY returns from its function, which must return void; wrapping it in a lambda lets
        // this QString helper check and go on, the failure still being recorded.
        [&] { QVERIFY(layout.openByName(name_)); }();
        const MapRecord recipient({{"公司名称", "公司甲"}, {"收", "某某"}});
        const MapRecord sender({{"寄件人", "寄件者"}});
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The name carries dpi and offset, so each data row, and the icon test's two jobs, write
        // separate files.
        const QString path = home_.filePath(QStringLiteral("out-%1-%2.pdf").arg(dpi).arg(offsetX));
        printer.setOutputFileName(path);
        // setResolution fixes the dots per inch that the position tolerance is measured in.
        printer.setResolution(dpi);
        [&] { QVERIFY(print::setPrinter1(printer, print::paperFor(layout))); }();
        const print::DeviceGeometry geometry = print::printfblvp(printer, Tenths(offsetX), Tenths(0));
        // One page: the callback fills the layout from both records, then runs afterFill on the
        // filled layout.
        const print::JobResult result = print::printWaybills(printer, layout, searchFields, geometry, 1, [&](int) {
            auto stop = SetKhZl_To_TongXunDanJu(layout, FillInput{&recipient, &sender, searchFields, QDateTime::currentDateTime()});
            if (afterFill)
                afterFill(layout);
            return stop;
        });
        [&] { QCOMPARE(result.error, QString()); }();
        return path;
    }

    // Waybills of 测试标签 at 600 dpi, page i's items set by `edit` after the fill.
    QString printPages(const QString &file, int pages, const std::function<void(WaybillLayout &, int)> &edit)
    {
        // Like printPdf at 600 dpi, with only a recipient, no search fields for the fill and a
        // page count; edit gets the page index from 0, as textLayer's slicing needs.
        WaybillLayout layout(folder_);
        [&] { QVERIFY(layout.openByName(name_)); }();
        const MapRecord recipient({{"公司名称", "公司甲"}});
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = home_.filePath(file);
        printer.setOutputFileName(path);
        printer.setResolution(600);
        [&] { QVERIFY(print::setPrinter1(printer, print::paperFor(layout))); }();
        const print::DeviceGeometry geometry = print::printfblvp(printer, Tenths(0), Tenths(0));
        const print::JobResult result = print::printWaybills(printer, layout, {"公司名称"}, geometry, pages, [&](int i) {
            auto stop = SetKhZl_To_TongXunDanJu(layout, FillInput{&recipient, nullptr, {}, QDateTime::currentDateTime()});
            edit(layout, i);
            return stop;
        });
        [&] { QCOMPARE(result.error, QString()); }();
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installs the face table that faces and textTop check.
        core::installFontTable();
        QVERIFY(folder_.ensure());
        // The tree list names 测试标签 and 第二个; velborPrint's 未列出 row prints a layout not on it.
        QVERIFY(core::writeListFile(folder_.settings() + "xinfeng_TreeView.List", {name_, "第二个"}));
        QImage icon(20, 20, QImage::Format_RGB32);
        icon.fill(Qt::red);
        // A 20 × 20 red icon whose path goes in tubiaoName, for layouts that show the icon.
        QVERIFY(icon.save(folder_.path("icon.jpg")));
        QVERIFY(core::writeSingleValue(folder_.settings() + "tubiaoName", folder_.path("icon.jpg")));
        // Default 测试标签: horizontal feed, 210 × 100 mm, no icon.
        writeLayout(Feed::Horizontal, 2100, 1000, false);
    }

    void positions_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("offsetX");
        QTest::newRow("600 dpi") << 600 << 0;
        QTest::newRow("300 dpi") << 300 << 0;
        QTest::newRow("offset -15 at 600 dpi") << 600 << -15;
        QTest::newRow("offset 25 at 300 dpi") << 300 << 25;
    }

    void positions()
    {
        QFETCH(int, dpi);
        QFETCH(int, offsetX);
        const QList<Word> words = wordsOf(printPdf(dpi, offsetX));
        const auto company = testing::findWord(words, "公司甲");
        QVERIFY(company);
        // Within one printer dot of 100 mm × 25.4 / 25.352 plus the offset.
        const double dot = 72.0 / dpi;
        // Offset 25 at 300 dpi, for example: (100 + 2.5) × 25.4 / 25.352 ≈ 102.69 mm, about 291.1
        // pt, within 0.25 pt.
        QVERIFY2(std::abs(company->xMin - points(printedMm(378, offsetX))) <= dot + 0.01,
                 qPrintable(QString::number(company->xMin)));
        // y is held to 1.5 pt, looser than x.
        QVERIFY(std::abs(company->yMin - points(printedMm(100, 0))) <= 1.5);
        QVERIFY(testing::findWord(words, "收"));   // the slot bound to 收 prints 收, not the record's value
        QVERIFY(!testing::findWord(words, "某某"));
        QVERIFY(testing::findWord(words, "寄件者"));

        // The three note lines are 12 + 6 = 18 canvas pixels apart.
        const auto first = testing::findWord(words, "备注A");
        const auto second = testing::findWord(words, "备注B");
        QVERIFY(first && second && testing::findWord(words, "备注C"));
        // 18 canvas pixels are 18 / 3.78 ≈ 4.76 mm, about 13.5 pt after the printer scale; two
        // dots of slack since both lines round.
        QVERIFY(std::abs((second->yMin - first->yMin) - points(18 / 3.78 * 25.4 / 25.352)) <= 2 * dot + 0.01);
        // A line wider than the note's box goes on as the box wraps it.
        const auto wrapped = testing::findWord(words, "末尾");
        QVERIFY(wrapped);
        // 末尾 lies one line step below 备注C, on the wrapped line.
        QVERIFY(std::abs(wrapped->yMin - (testing::findWord(words, "备注C")->yMin + points(18 / 3.78 * 25.4 / 25.352))) <= 2 * dot + 0.01);
    }

    void slotOutsideTheSearchFieldsPrintsOnlyItsContinuation()
    {
        // With only 收 as search field, slot 1's 公司名称 value does not print; afterFill gives the
        // slot a visible continuation 40 canvas pixels lower, and only that text appears.
        const QList<Word> words = wordsOf(printPdf(600, 0, {"收"}, [](WaybillLayout &layout) {
            SlotItem &slot = layout.slotItems(Side::Recipient)[0];
            slot.continuationText = "续写";
            slot.continuationVisible = true;
            slot.continuationPos = slot.pos + QPoint(0, 40);
        }));
        QVERIFY(!testing::findWord(words, "公司甲"));
        QVERIFY(testing::findWord(words, "续写"));
    }

    void icon()
    {
        // pdfimages -list writes two header lines, then one line per image; offset 1 gives the
        // second job its own file.
        QVERIFY(tool("pdfimages", {"-list", printPdf(300, 0)}).count("\n") <= 2); // header lines only
        writeLayout(Feed::Horizontal, 2100, 1000, true);
        QVERIFY(tool("pdfimages", {"-list", printPdf(300, 1)}).count("\n") >= 3);
        // Puts back the icon-free layout for later tests.
        writeLayout(Feed::Horizontal, 2100, 1000, false);
    }

    void paper_data()
    {
        QTest::addColumn<int>("feed");
        QTest::addColumn<QString>("size");
        // 2200 × 1100 tenths is 220 × 110 mm, about 623.6 × 311.8 pt; both feeds expect the same
        // size string from pdfinfo.
        QTest::newRow("vertical feed: landscape 220 × 110 mm") << int(Feed::Vertical) << "624 x 312 pts";
        QTest::newRow("horizontal feed: 220 × 110 mm upright") << int(Feed::Horizontal) << "624 x 312 pts";
    }

    void paper()
    {
        QFETCH(int, feed);
        QFETCH(QString, size);
        writeLayout(Feed(feed), 2200, 1100, false);
        const QString info = tool("pdfinfo", {printPdf(300, 2)});
        // Restores the default layout before checking, since a failing QVERIFY2 returns at once
        // and would leave the larger layout behind.
        writeLayout(Feed::Horizontal, 2100, 1000, false);
        QVERIFY2(info.contains(size), qPrintable(info));
    }

    // Chinese face names print in Simplified Chinese faces; other names fall back on the Song face
    // for Chinese characters.
    void faces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("face");
        QTest::newRow("宋体") << "宋体" << "UMingCN";
        QTest::newRow("新宋体") << "新宋体" << "UMingCN";
        QTest::newRow("仿宋_GB2312") << "仿宋_GB2312" << "UMingCN";
        QTest::newRow("楷体_GB2312") << "楷体_GB2312" << "UKaiCN";
        QTest::newRow("黑体") << "黑体" << "WenQuanYiMicroHei";
        QTest::newRow("微软雅黑") << "微软雅黑" << "WenQuanYiMicroHei";
        // A Latin face name with Chinese text is expected to show the Song face UMingCN.
        QTest::newRow("Arial") << "Arial" << "UMingCN";
    }

    void faces()
    {
        QFETCH(QString, name);
        QFETCH(QString, face);
        const QString fonts = tool("pdffonts", {printPages("faces.pdf", 1, [&](WaybillLayout &layout, int) {
                                       // Notes and sender slots are cleared so only slot 1's text,
                                       // in the face under test, prints.
                                       layout.notes().clear();
                                       layout.slotItems(Side::Sender).clear();
                                       SlotItem &slot = layout.slotItems(Side::Recipient)[0];
                                       slot.font.name = name;
                                       slot.text = "直骨角次";
                                   })});
        QVERIFY2(fonts.contains(face), qPrintable(fonts));
        // No face whose name contains JP or Noto may appear.
        QVERIFY2(!fonts.contains("JP") && !fonts.contains("Noto"), qPrintable(fonts));
    }

    // The text layer of our PDFs is the text printed: every character of GB2312 level 1, and
    // digits after Latin letters, in each face of the table.
    void textLayer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("宋体") << "宋体";
        QTest::newRow("楷体_GB2312") << "楷体_GB2312";
        QTest::newRow("黑体") << "黑体";
    }

    void textLayer()
    {
        QFETCH(QString, name);
        // 17 characters: five Chinese, then Tel:010-1234, where digits follow Latin letters.
        QString text = "第一行大厦Tel:010-1234";
        iconv_t gb = iconv_open("UTF-8", "GB2312");
        QVERIFY(gb != iconv_t(-1));
        // GB2312 level 1 is rows 0xB0 to 0xD7 of cells 0xA1 to 0xFE, the last row ending at 0xF9:
        // 39 × 94 + 89 = 3755 characters, each converted alone through iconv.
        for (int hi = 0xB0; hi <= 0xD7; ++hi) {
            for (int lo = 0xA1; lo <= (hi == 0xD7 ? 0xF9 : 0xFE); ++lo) {
                char in[2] = {char(hi), char(lo)};
                // Zeroed so the UTF-8 bytes end in a NUL for fromUtf8.
                char out[8] = {};
                char *inp = in, *outp = out;
                size_t inLeft = 2, outLeft = sizeof out;
                QVERIFY(iconv(gb, &inp, &inLeft, &outp, &outLeft) != size_t(-1));
                text += QString::fromUtf8(out);
            }
        }
        iconv_close(gb);
        QCOMPARE(text.size(), 17 + 3755);

        const int perLine = 40, linesPerPage = 16;
        // 3772 characters at 40 a line and 16 lines a page: (3772 + 639) / 640 = 6 pages, the last
        // holding 572 characters.
        const int pages = int((text.size() + perLine * linesPerPage - 1) / (perLine * linesPerPage));
        const QString pdf = printPages("gb2312.pdf", pages, [&](WaybillLayout &layout, int page) {
            // All slot texts are cleared so the note alone prints.
            for (Side side : {Side::Recipient, Side::Sender})
                for (SlotItem &slot : layout.slotItems(side))
                    slot.text.clear();
            NoteArea &note = layout.notes().first();
            note.pos = QPoint(20, 20);
            note.size = QSize(760, 340);
            note.font.name = name;
            note.lines.clear();
            for (int l = 0; l < linesPerPage; ++l)
                note.lines << text.mid((page * linesPerPage + l) * perLine, perLine);
        });
        QString extracted = tool("pdftotext", {pdf, "-"});
        // Removes all whitespace, so pdftotext's line and page breaks do not count.
        extracted.remove(QRegularExpression("\\s"));
        QCOMPARE(extracted.size(), text.size());
        // Reports the first mismatch with 8 characters of each side.
        for (qsizetype i = 0; i < text.size(); ++i)
            QVERIFY2(extracted[i] == text[i], qPrintable(QString("at %1: %2 for %3").arg(i).arg(extracted.mid(i, 8), text.mid(i, 8))));
    }

    // The top of the em box sits at the slot's position in every face: the ink of 国 begins where
    // the face draws it below its em box's top, within one dot.
    void textTop_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"宋体", "楷体_GB2312", "黑体", "仿宋_GB2312", "Arial"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void textTop()
    {
        QFETCH(QString, name);
        WaybillLayout layout(folder_);
        QVERIFY(layout.openByName(name_));
        const int dpi = 600;
        // Only slot 1 prints: the other slots are emptied and the notes cleared.
        for (SlotItem &slot : layout.slotItems(Side::Recipient))
            slot.text.clear();
        SlotItem &slot = layout.slotItems(Side::Recipient)[0];
        slot.text = "国";
        slot.font.name = name;
        slot.font.pointSize = 36;
        layout.notes().clear();
        // The canvas size scaled by 600 / 96 = 6.25 gives a white page image at the test's dpi.
        QImage page(layout.canvasSize() * dpi / 96, QImage::Format_RGB32);
        page.fill(Qt::white);
        // Geometry for 600 dpi with no offsets, built without a printer.
        const print::DeviceGeometry geometry = print::DeviceGeometry::forDpi(dpi, dpi, Tenths(0), Tenths(0));
        {
            QPainter painter(&page);
            print::PrintTongXunAll_GuoChen(painter, layout, {"公司名称"}, geometry);
        }
        int inkTop = -1;
        // The first row holding any pixel darker than gray 128.
        for (int y = 0; y < page.height() && inkTop < 0; ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) < 128) {
                    inkTop = y;
                    break;
                }
            }
        }
        QFont font = core::faceFont(name);
        // 36 pt at 600 dpi is 36 × 600 / 72 = 300 pixels.
        font.setPixelSize(roundHalfEven(36 * dpi / 72.0));
        QPainterPath glyph;
        // Outline drawn at baseline 0, so its bounding top is negative: the ink's height above the
        // baseline.
        glyph.addText(0, 0, font, "国");
        const double top = geometry.toDevice(slot.pos.x(), slot.pos.y(), layout.scale()).y();
        // The slot's device y plus core::emTop(font) plus the outline's top.
        const double expected = top + core::emTop(font) + glyph.boundingRect().top();
        QVERIFY2(std::abs(inkTop - expected) <= 1.0, qPrintable(QString("ink at %1, expected %2").arg(inkTop).arg(expected)));
        // The glyph's ink lies inside its em box: never above the position, not far below it.
        QVERIFY2(inkTop >= top - 1 && inkTop <= top + 0.12 * font.pixelSize(),
                 qPrintable(QString("ink at %1, position %2").arg(inkTop).arg(top)));
    }

    // A printer's origin is the corner of its printable area: a printer with unprintable margins of
    // 14 points left and 11 points top (as a PPD gives them) moves every item by them; a PDF keeps
    // the paper's corner.
    void printableAreaOrigin()
    {
        const QString name = "origin.pdf";
        std::optional<double> paperCornerY;
        // The margin-free pass records the paper-corner y; the pass with 14 × 11 pt margins must
        // shift x by 14 and y by 11.
        for (const QMarginsF &unprintable : {QMarginsF(), QMarginsF(14, 11, 14, 11)}) {
            WaybillLayout layout(folder_);
            QVERIFY(layout.openByName(name_));
            const MapRecord recipient({{"公司名称", "公司甲"}});
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(home_.filePath(name));
            printer.setResolution(600);
            // Minimum margins in points on the printer's page layout stand for a printer's
            // unprintable area.
            QPageLayout device = printer.pageLayout();
            device.setUnits(QPageLayout::Point);
            device.setMinimumMargins(unprintable);
            printer.setPageLayout(device);
            QVERIFY(print::setPrinter1(printer, print::paperFor(layout)));
            const print::DeviceGeometry geometry = print::printfblvp(printer, Tenths(0), Tenths(0));
            const print::JobResult result = print::printWaybills(printer, layout, {"公司名称"}, geometry, 1, [&](int) {
                return SetKhZl_To_TongXunDanJu(layout, FillInput{&recipient, nullptr, {"公司名称"}, QDateTime::currentDateTime()});
            });
            QCOMPARE(result.error, QString());
            const auto company = testing::findWord(wordsOf(home_.filePath(name)), "公司甲");
            QVERIFY(company);
            const double dot = 72.0 / 600;
            QVERIFY2(std::abs(company->xMin - (points(printedMm(378, 0)) + unprintable.left())) <= dot + 0.01,
                     qPrintable(QString::number(company->xMin)));
            // Set from the first, margin-free pass, whose y check then compares the value with
            // itself.
            if (!paperCornerY)
                paperCornerY = company->yMin;
            QVERIFY2(std::abs(company->yMin - *paperCornerY - unprintable.top()) <= dot + 0.01,
                     qPrintable(QString("%1 %2").arg(company->yMin).arg(*paperCornerY)));
            const auto info = tool("pdfinfo", {home_.filePath(name)});
            // 210 × 100 mm is about 595.3 × 283.5 pt, in both passes.
            QVERIFY2(info.contains(QRegularExpression("Page size: +595[.\\d]* x 283[.\\d]* pts")), qPrintable(info));
        }
    }

    // Each picture is decoded once per job, so the PDF holds it once however many pages show it.
    void onePicturePerJob_data()
    {
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<int>("images");
        QTest::newRow("the blank picture on 100 pages") << false << 1;
        QTest::newRow("a photo on every other page of 100") << true << 2;
    }

    void onePicturePerJob()
    {
        QFETCH(bool, alternate);
        QFETCH(int, images);
        writeFormLayout();
        QImage photo(30, 30, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QVERIFY(photo.save(home_.filePath("photo.png")));
        QByteArray lines;
        // Odd lines carry a photo path and even lines only a company, so with alternate every
        // other page shows the photo; otherwise every page shows the blank picture.
        for (int i = 0; i < 100; ++i)
            lines += alternate && i % 2 ? QStringLiteral(R"({"照片路径": "%1"})").arg(home_.filePath("photo.png")).toUtf8() + "\n"
                                        : QByteArray("{\"公司名称\": \"甲\"}\n");
        const auto [exitCode, output] = runPrint({"--layout", "表单", "--records", "-", "--pdf", "many.pdf"}, lines);
        QVERIFY2(exitCode == 0, qPrintable(output));
        QVERIFY(output.contains("100 waybills printed"));
        // page num type width height color comp bpc enc interp object ID …: one row per page, one object per picture
        QSet<QString> objects;
        int uses = 0;
        // mid(2) skips the two header lines; column 10 is the object number, so distinct values
        // count images stored and rows count images shown.
        for (const QString &line : tool("pdfimages", {"-list", home_.filePath("many.pdf")}).split('\n').mid(2)) {
            const QStringList cells = line.simplified().split(' ');
            if (cells.size() > 10) {
                objects << cells[10];
                ++uses;
            }
        }
        // One image shown on each of the 100 pages.
        QCOMPARE(uses, 100);
        QCOMPARE(objects.size(), images);
    }

    // Labels of 100 × 50 mm on A4 through velbor-print: down each column, each at its cell's corner
    // plus the offsets, 11 addresses on two pages; orientation 0 turns the sheet.
    // The label layout 地址标签, 100 × 50 mm: 公司名称 and 标签序号; A4 paper in use; 11 addresses.
    void writeLabelLayout(Feed feed)
    {
        LayoutRecord r;
        r.setLength(Tenths(1000));
        r.setHeight(Tenths(500));
        r.setFeed(feed);
        r.setSlotCount(Side::Recipient, 2);
        r.setSlotColumn(Side::Recipient, 1, "公司名称");
        // Slots at canvas (38, 19) and (300, 19) of each label.
        r.setSlotPos(Side::Recipient, 1, QPoint(38, 19));
        r.setSlotFont(Side::Recipient, 1, {"宋体", 12, QColor(Qt::black)});
        r.setSlotColumn(Side::Recipient, 2, "标签序号");
        r.setSlotPos(Side::Recipient, 2, QPoint(300, 19));
        r.setSlotFont(Side::Recipient, 2, {"宋体", 12, QColor(Qt::black)});
        r.setSlotCount(Side::Sender, 0);
        QString error;
        QVERIFY(r.writeFile(folder_.layouts() + "地址标签.cs", &error));
        // The default paper A4纸, 2100 × 2970 tenths.
        QVERIFY(core::writeSingleValue(folder_.settings() + "MorenPaper", "A4纸"));
        QVERIFY(core::writeListFile(folder_.settings() + "A4纸.p", {"2100", "2970"}));
        QByteArray lines;
        for (int i = 1; i <= 11; ++i)
            lines += QStringLiteral(R"({"公司名称": "公司%1"})").arg(i, 2, 10, QChar('0')).toUtf8() + "\n";
        // velborPrintLabelPages feeds the same file on standard input.
        writeFile("labels.jsonl", lines);
    }

    void velborPrintLabels_data()
    {
        QTest::addColumn<int>("feed");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("rows");
        // Portrait A4 fits 210 / 100 = 2 columns and 297 / 50 = 5 rows; landscape fits 297 / 100 =
        // 2 columns and 210 / 50 = 4 rows.
        QTest::newRow("orientation 1: portrait, 2 × 5") << int(Feed::Vertical) << "595 x 842" << 5;
        QTest::newRow("orientation 0: landscape, 2 × 4") << int(Feed::Horizontal) << "842 x 595" << 4;
    }

    void velborPrintLabels()
    {
        QFETCH(int, feed);
        QFETCH(QString, size);
        QFETCH(int, rows);
        writeLabelLayout(Feed(feed));
        // 10 or 8 labels a sheet, so 11 labels take two pages either way.
        const int perPage = 2 * rows;
        const auto [exitCode, output] = runPrint({"--layout", "地址标签", "--labels", "--records", "labels.jsonl",
                                                  "--offset-x", "20", "--offset-y", "10", "--pdf", "labels.pdf"});
        QVERIFY2(exitCode == 0, qPrintable(output));
        QVERIFY(output.contains("11 labels printed"));
        const QString info = tool("pdfinfo", {home_.filePath("labels.pdf")});
        QVERIFY2(info.contains(QRegularExpression("Page size: +" + size)), qPrintable(info));
        const QList<QList<Word>> pages = testing::pdfPages(home_.filePath("labels.pdf"));
        QCOMPARE(pages.size(), 2);
        const double dot = 72.0 / 600;
        const auto first = testing::findWord(pages[0], "公司01");
        QVERIFY(first);
        for (int i = 1; i <= 11; ++i) {
            // Columns fill first: index / rows is the column and index % rows the row; label 7 on
            // a portrait sheet is index 6, column 1, row 1.
            const int index = (i - 1) % perPage;
            const auto word = testing::findWord(pages[(i - 1) / perPage], QStringLiteral("公司%1").arg(i, 2, 10, QChar('0')));
            QVERIFY2(word, qPrintable(QString::number(i)));
            const int column = index / rows, row = index % rows;
            // The slot's 38 / 3.78 ≈ 10.05 mm plus 2 mm from --offset-x 20 plus 100 mm per column,
            // times the printer scale.
            QVERIFY2(std::abs(word->xMin - points((38 / 3.78 + 2 + column * 100.0) * 25.4 / 25.352)) <= dot + 0.01,
                     qPrintable(QString("label %1 at x %2").arg(i).arg(word->xMin)));
            // Measured from label 1, so the y offset cancels; each row is 50 mm lower.
            QVERIFY2(std::abs(word->yMin - first->yMin - points(row * 50.0 * 25.4 / 25.352)) <= dot + 0.01,
                     qPrintable(QString("label %1 at y %2").arg(i).arg(word->yMin)));
        }
        // The rest with their sequence numbers 01; on 2 × 5 sheets 公司11 alone, in the first cell.
        QCOMPARE(pages[1].size(), 2 * (11 - perPage));
        QVERIFY(testing::findWord(pages[1], "01"));
    }

    // A page range of the every-record sheet: 11 addresses × 2 copies make 3 pages of 10.
    void velborPrintLabelPages_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // 11 addresses × 2 copies are 22 labels on sheets of 10: 10, 10 and 2.
        QTest::newRow("page 2 alone") << "2-2" << 0 << "10 labels printed";
        QTest::newRow("pages 2 to 3") << "2-3" << 0 << "12 labels printed";
        QTest::newRow("past the sheet") << "3-4" << 1 << "打印范围设置错误！";
        QTest::newRow("ending before it starts") << "2-1" << 1 << "打印范围设置错误！";
        QTest::newRow("no range") << "2" << 1 << "--pages takes FIRST-LAST";
    }

    void velborPrintLabelPages()
    {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(QString, message);
        writeLabelLayout(Feed::Vertical);
        QFile::remove(home_.filePath("range.pdf"));
        // Records come on standard input from the labels.jsonl that writeLabelLayout wrote.
        const auto [exitCode, output] = runPrint({"--layout", "地址标签", "--labels", "--copies", "2", "--pages", range,
                                                  "--records", "-", "--pdf", "range.pdf"},
                                                 [this] {
                                                     QFile lines(home_.filePath("labels.jsonl"));
                                                     lines.open(QIODevice::ReadOnly);
                                                     return lines.readAll();
                                                 }());
        QVERIFY2(output.contains(message), qPrintable(output));
        QCOMPARE(exitCode, status);
        if (status != 0) {
            // A rejected range leaves no PDF; any earlier one was removed above.
            QVERIFY(!QFile::exists(home_.filePath("range.pdf")));
            return;
        }
        // Page 2 begins with the 11th label: 公司06, copy 01, in the first cell.
        const QList<QList<Word>> pages = testing::pdfPages(home_.filePath("range.pdf"));
        // 2-2 prints one page, 2-3 pages 2 and 3.
        QCOMPARE(pages.size(), range == "2-2" ? 1 : 2);
        QCOMPARE(pages[0].value(0).text, QStringLiteral("公司06"));
        QCOMPARE(pages[0].value(1).text, QStringLiteral("01"));
    }

    void velborPrint_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QStringList sender{"--sender", "sender.json"};
        QTest::newRow("three records") << QStringList{"--layout", name_, "--records", "records.json", "--pdf", "x.pdf"} + sender
                                       << 0 << "3 waybills printed";
        QTest::newRow("a layout the tree does not list")
            << QStringList{"--layout", "未列出", "--records", "records.json", "--pdf", "x.pdf"} + sender << 0 << "3 waybills";
        // No 二号信封.cs exists in the layouts folder.
        QTest::newRow("no parameter file") << QStringList{"--layout", "二号信封", "--records", "records.json", "--pdf", "x.pdf"}
                                           << 1 << "no parameter file danju/二号信封.cs";
        // The parameter file under the nonexistent home is reported although --sender is also
        // missing.
        QTest::newRow("mistyped home")
            << QStringList{"--home", "/nonexistent", "--layout", name_, "--records", "records.json", "--pdf", "x.pdf"} << 1
            << "no parameter file danju/测试标签.cs";
        QTest::newRow("malformed JSON") << QStringList{"--layout", name_, "--records", "bad.json", "--pdf", "x.pdf"} + sender
                                        << 1 << "not valid JSON";
        QTest::newRow("no records") << QStringList{"--layout", name_, "--records", "empty.json", "--pdf", "x.pdf"} + sender
                                    << 1 << "no records";
        QTest::newRow("record 3 no object")
            << QStringList{"--layout", name_, "--records", "third.json", "--pdf", "x.pdf"} + sender << 1 << "record 3";
        QTest::newRow("JSON Lines line 2 broken")
            << QStringList{"--layout", name_, "--records", "broken.jsonl", "--pdf", "x.pdf"} + sender << 1 << "line 2";
        QTest::newRow("sender slots without --sender")
            << QStringList{"--layout", name_, "--records", "records.json", "--pdf", "x.pdf"} << 1 << "--sender";
        QTest::newRow("unknown printer")
            << QStringList{"--layout", name_, "--records", "records.json", "--printer", "NoSuchPrinter"} + sender << 1
            << "no printer named NoSuchPrinter";
        // 未列出 is a copy of 测试标签, which this row expects to be refused as no label layout.
        QTest::newRow("labels of a layout that is no label")
            << QStringList{"--layout", "未列出", "--labels", "--records", "records.json", "--pdf", "x.pdf"} + sender << 1
            << "no label layout";
        QTest::newRow("unwritable output")
            << QStringList{"--layout", name_, "--records", "records.json", "--pdf", "/nonexistent/dir/x.pdf"} + sender << 1
            << "cannot write /nonexistent/dir/x.pdf";
    }

    void velborPrint()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The input files are rewritten for each row, and x.pdf set to "old" so a failed run can
        // be seen to leave it untouched.
        writeFile("records.json", "[{\"公司名称\": \"甲\"}, {\"公司名称\": \"乙\"}, {\"公司名称\": \"丙\"}]");
        writeFile("sender.json", "{\"寄件人\": \"寄件者\"}");
        writeFile("bad.json", "[{\"公司名称\": ");
        writeFile("empty.json", "[]");
        writeFile("third.json", "[{\"公司名称\": \"甲\"}, {\"公司名称\": \"乙\"}, 3]");
        writeFile("broken.jsonl", "{\"公司名称\": \"甲\"}\n{\"公司名称\": \n{\"公司名称\": \"丙\"}\n");
        // QFile::copy does not overwrite, so the earlier copy is removed first.
        QFile::remove(folder_.layouts() + "未列出.cs");
        QVERIFY(QFile::copy(folder_.layouts() + name_ + ".cs", folder_.layouts() + "未列出.cs"));
        writeFile("x.pdf", "old");

        const auto [exitCode, output] = runPrint(arguments);
        QVERIFY2(output.contains(message), qPrintable(output));
        QCOMPARE(exitCode, status);
        // Written under a temporary name, so a failed job leaves the file before it as it was.
        QCOMPARE(QDir(home_.path()).entryList({".x.pdf*"}, QDir::Files | QDir::Hidden), QStringList());
        if (status != 0) {
            QFile before(home_.filePath("x.pdf"));
            QVERIFY(before.open(QIODevice::ReadOnly));
            QCOMPARE(before.readAll(), QByteArray("old"));
            return;
        }
        // One page per record.
        QCOMPARE(pageWords(home_.filePath("x.pdf")).size(), 3);
    }

    // Each page holds its own record's words and nothing of the record before it.
    void recordsKeepToTheirPages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QList<QStringList>>("pages");
        const QByteArray full = R"({"公司名称": "甲公司", "联系人": "张三", "邮政编码": "100080", "备注": "甲的留言", "Email": "a@jia.cn"})";
        QTest::newRow("missing keys after present ones")
            << QStringList() << QByteArray("[" + full + R"(, {"公司名称": "乙公司"}])")
            << QList<QStringList>{{"甲公司", "张三", "1", "0", "0", "0", "8", "0", "甲的留言", "a@jia.cn"}, {"乙公司"}};
        QTest::newRow("no postal-code key at all")
            << QStringList() << QByteArray(R"([{"公司名称": "丙公司"}])") << QList<QStringList>{{"丙公司"}};
        // A blank line separates the two JSON Lines records.
        QTest::newRow("JSON Lines on standard input")
            << QStringList() << QByteArray(full + "\n\n" + R"({"联系人": "李四"})" + "\n")
            << QList<QStringList>{{"甲公司", "张三", "1", "0", "0", "0", "8", "0", "甲的留言", "a@jia.cn"}, {"李四"}};
        // With --memo 说明, 备注's value prints as slot text, 长文 does not appear, and 留言1 is expected.
        QTest::newRow("备注 not the memo of this table")
            << QStringList{"--memo", "说明"} << QByteArray(R"({"备注": "备注文字", "说明": "长文"})")
            << QList<QStringList>{{"备注文字", "留言1"}};
    }

    void recordsKeepToTheirPages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, records);
        QFETCH(QList<QStringList>, pages);
        writeFormLayout();
        // JSON arrays begin with '[' and go in a file; anything else is sent as JSON Lines on
        // standard input.
        const bool fromStdin = !records.startsWith('[');
        if (!fromStdin)
            writeFile("form.json", records);
        const auto [exitCode, output] =
            runPrint(QStringList{"--layout", "表单", "--records", fromStdin ? "-" : "form.json", "--pdf", "form.pdf"} + arguments,
                     fromStdin ? records : QByteArray());
        QVERIFY2(exitCode == 0, qPrintable(output));
        QList<QStringList> printed = pageWords(home_.filePath("form.pdf"));
        // Both sides are sorted, so only each page's words are compared, not their order.
        for (QStringList &page : printed)
            page.sort();
        for (QStringList &page : pages)
            page.sort();
        QCOMPARE(printed, pages);
    }

    // A record without a photo shows the blank picture, not the photo of the record before.
    void photoThenNone()
    {
        writeFormLayout();
        QImage photo(30, 30, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QVERIFY(photo.save(home_.filePath("photo.png")));
        writeFile("photos.json", QStringLiteral(R"([{"照片路径": "%1"}, {"公司名称": "乙"}])").arg(home_.filePath("photo.png")).toUtf8());
        const auto [exitCode, output] = runPrint({"--layout", "表单", "--records", "photos.json", "--pdf", "photos.pdf"});
        QVERIFY2(exitCode == 0, qPrintable(output));
        // page num type width height …
        QStringList sizes;
        // Column 0 is the page, columns 3 and 4 the width and height.
        for (const QString &line : tool("pdfimages", {"-list", home_.filePath("photos.pdf")}).split('\n').mid(2)) {
            const QStringList cells = line.simplified().split(' ');
            if (cells.size() > 4)
                sizes << cells[0] + ":" + cells[3] + "x" + cells[4];
        }
        // Page 1 shows the 30 × 30 photo, page 2 a 64 × 64 picture instead of the photo again.
        QCOMPARE(sizes, (QStringList{"1:30x30", "2:64x64"}));
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestPrintEngine)
#include "tst_print_engine.moc"
