// The envelope preview Tylxfw offscreen: the preset rules, the offsets written through, the
// stock feeding pictures, and the sheet shown against the PDF it prints.

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "core/stock_files.h"
#include "print/envelope_presets.h"
#include "print/tylxfw.h"
#include "support/pdf_text.h"
#include "waybill/record_source.h"
#include "waybill/waybill_fill.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace print;
using namespace waybill;
using Word = testing::PdfWord;

// Drives the envelope preview window Tylxfw offscreen against a layout written into a temporary
// program folder. It checks each preset's offset correction rule, that stock pictures and
// instruction files are installed without overwriting the user's own, that edited offsets reach
// the context's offsetsChanged callback, and that the drawn sheet matches the page it prints. The
// fixture's three records and current_ index are shared with the preview through the context's
// move, position and fill callbacks. init clears written_ and current_ before every test slot.
// Offsets is declared a metatype so data rows and QFETCH can carry it.
Q_DECLARE_METATYPE(Offsets)

namespace {

// The words of a one-page PDF.
QList<Word> wordsOf(const QString &pdf) { return testing::pdfPages(pdf).value(0); }

// Keeps the words' order, so comparing two of these lists also checks that both PDFs yield their
// words in the same sequence.
QStringList textsOf(const QList<Word> &words)
{
    QStringList texts;
    for (const Word &w : words)
        texts << w.text;
    return texts;
}

} // namespace

class TestEnvelopePreview : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Built from home_'s path, so home_ must stay declared above folder_: members are constructed
    // in declaration order.
    core::ProgramFolder folder_{home_.path()};
    const QString name_ = QStringLiteral("汇款单信封");
    const QStringList searchFields_{QStringLiteral("公司名称"), QStringLiteral("联系人"), QStringLiteral("金额小写")};
    // Filled once in initTestCase; current_ indexes into it and is kept in range by the context's
    // move callback.
    QList<MapRecord> records_;
    int current_ = 0;
    // Every Offsets value the preview reports through offsetsChanged, in order; a rejected edit
    // must leave it empty.
    QList<Offsets> written_;

    // Slots 公司名称, 联系人 and 地址 (not in the search field list) on a picture, so the layout is
    // read at 3.78 whatever its name says; the amount boxes of a "汇款单" layout.
    std::unique_ptr<WaybillLayout> openLayout()
    {
        // Sizes are in tenths and match the landscape sheet that previewIsPrint prints as 297 ×
        // 210 mm.
        LayoutRecord r;
        r.setLength(Tenths(2200));
        r.setHeight(Tenths(1100));
        r.setFeed(Feed::Vertical);
        const FontEntry font{"宋体", 14, QColor(Qt::black)};
        const std::pair<QString, QPoint> items[] = {
            {"公司名称", {300, 150}}, {"联系人", {300, 250}}, {"地址", {300, 350}}};
        // Slot numbers run from 1, so item k comes from items[k - 1].
        r.setSlotCount(Side::Recipient, int(std::size(items)));
        for (int k = 1; k <= int(std::size(items)); ++k) {
            r.setSlotColumn(Side::Recipient, k, items[k - 1].first);
            r.setSlotPos(Side::Recipient, k, items[k - 1].second);
            r.setSlotFont(Side::Recipient, k, font);
        }
        // With no sender slots, only the three recipient columns can put text on the sheet.
        r.setSlotCount(Side::Sender, 0);
        r.setAmountSpacing(Tenths(60));
        QString error;
        // Returning nullptr on any failure makes the caller's QVERIFY(layout) stop the test
        // instead of opening half-written files.
        if (!r.writeFile(folder_.layouts() + name_ + ".cs", &error))
            return nullptr;
        // Saved under the same base name as the .cs file, so openByName finds the picture that
        // sets the 3.78 scale.
        QImage background(832, 416, QImage::Format_RGB32);
        background.fill(Qt::white);
        background.save(folder_.layouts() + name_ + ".jpg", "JPG");
        auto layout = std::make_unique<WaybillLayout>(folder_);
        if (!layout->openByName(name_))
            return nullptr;
        return layout;
    }

    // The lambdas capture this, so the fixture must outlive every preview built from the returned
    // context.
    TylxfwContext context(Offsets offsets)
    {
        TylxfwContext c;
        c.searchFields = searchFields_;
        c.offsets = offsets;
        c.offsetsChanged = [this](const Offsets &o) { written_ << o; };
        // Clamps to [0, size − 1]: with 3 records, current_ 2 plus 1 stays 2, and 0 minus 1 stays
        // 0.
        c.move = [this](int delta) { current_ = qBound(0, current_ + delta, int(records_.size()) - 1); };
        // Reports a 1-based place and the total, which the preview shows as "1" and "3" when it
        // opens.
        c.position = [this] { return std::pair(current_ + 1, int(records_.size())); };
        // Always allows printing here; printNeedsRight replaces this with a refusal.
        c.mayPrint = [] { return true; };
        return c;
    }

    // The fill captures the layout by reference, so the layout must outlive the preview.
    void bindFill(TylxfwContext &c, WaybillLayout &layout)
    {
        // Each call reads records_[current_] again, which is why step(1) changes slot 0 from 公司1
        // to 公司2.
        c.fill = [this, &layout] {
            return SetKhZl_To_TongXunDanJu(
                layout, FillInput{&records_[current_], nullptr, searchFields_, QDateTime::currentDateTime()});
        };
    }

private slots:
    // Installs the stock files before any test relies on them; presetCorrects deletes one picture
    // and reinstalls them afterwards.
    void initTestCase()
    {
        QVERIFY(folder_.ensure());
        core::installStockFiles(folder_);
        // Each record also has 地址, which is not a search field, and an amount of 1234.5 for the
        // amount boxes.
        for (int i = 1; i <= 3; ++i)
            records_.append(MapRecord({{"公司名称", QStringLiteral("公司%1").arg(i)},
                                       {"联系人", QStringLiteral("联系人%1").arg(i)},
                                       {"地址", QStringLiteral("地址%1").arg(i)},
                                       {"金额小写", "1234.5"}}));
    }

    void init()
    {
        written_.clear();
        current_ = 0;
    }

    // preset is a 1-based index into envelopePresets(). Answers go to the questions in the order
    // they are asked. Messages are the notices of accepted changes. In "A both, no then yes",
    // preset 4 first asks whether left 200 is too large and keeps it on "no"; it then asks whether
    // top 0 is too small and sets 950 on "yes".
    void correctOffsets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<Offsets>("before");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<Offsets>("after");

        const QString leftLarge = "对于当前单据，左边距数值过大，需要软件自动调整吗？";
        const QString leftSmall = "对于当前单据，左边距数值过小，需要软件自动调整吗？";
        const QString topLarge = "对于当前单据，上边距数值过大，需要软件自动调整吗？";
        const QString topSmall = "对于当前单据，上边距数值过小，需要软件自动调整吗？";
        // Rule A, top limit −100; H 2100.
        QTest::newRow("A left 150, yes") << 1 << Offsets{150, 1000} << 2200 << 1100 << QList<bool>{true}
                                         << QStringList{leftLarge} << QStringList{"软件调整左边距为-10！"}
                                         << Offsets{-10, 1000};
        // Declining keeps the offset as it was and produces no message.
        QTest::newRow("A left -121, no") << 1 << Offsets{-121, 1000} << 2200 << 1100 << QList<bool>{false}
                                         << QStringList{leftLarge} << QStringList{} << Offsets{-121, 1000};
        // An offset the rule accepts raises no question at all.
        QTest::newRow("A left 120 quiet") << 1 << Offsets{120, 1000} << 2200 << 1100 << QList<bool>{}
                                          << QStringList{} << QStringList{} << Offsets{120, 1000};
        QTest::newRow("A top r 1000") << 1 << Offsets{0, 0} << 2200 << 1100 << QList<bool>{true}
                                      << QStringList{topSmall} << QStringList{"软件调整上边距为950！"}
                                      << Offsets{0, 950};
        QTest::newRow("A top r -120 limit -100") << 1 << Offsets{0, 1120} << 2200 << 1100 << QList<bool>{true}
                                                 << QStringList{topLarge} << QStringList{"软件调整上边距为950！"}
                                                 << Offsets{0, 950};
        // Same offsets as the row above but preset 4, which asks nothing: presets that use one
        // rule can have different limits.
        QTest::newRow("A top r -120 limit -150") << 4 << Offsets{0, 1120} << 2200 << 1100 << QList<bool>{}
                                                 << QStringList{} << QStringList{} << Offsets{0, 1120};
        QTest::newRow("A both, no then yes") << 4 << Offsets{200, 0} << 2200 << 1100 << QList<bool>{false, true}
                                             << QStringList{leftLarge, topSmall}
                                             << QStringList{"软件调整上边距为950！"} << Offsets{200, 950};
        // Rule B; W 2970, H 2100.
        QTest::newRow("B left s 770") << 2 << Offsets{0, 500} << 2200 << 1100 << QList<bool>{true}
                                      << QStringList{leftSmall} << QStringList{"软件调整左边距为670！"}
                                      << Offsets{670, 500};
        // Preset 5 calls left 1000 too large; declining leaves both offsets unchanged.
        QTest::newRow("B left s -230, no") << 5 << Offsets{1000, 500} << 2200 << 1100 << QList<bool>{false}
                                           << QStringList{leftLarge} << QStringList{} << Offsets{1000, 500};
        QTest::newRow("B top t 1000") << 2 << Offsets{670, 0} << 2200 << 1100 << QList<bool>{true}
                                      << QStringList{topSmall} << QStringList{"软件调整上边距为460！"}
                                      << Offsets{670, 460};
        // An odd height of 1099 still gives the same 460 as the row with height 1100.
        QTest::newRow("B top t -199, halves even") << 5 << Offsets{670, 600} << 2200 << 1099 << QList<bool>{true}
                                                   << QStringList{topLarge} << QStringList{"软件调整上边距为460！"}
                                                   << Offsets{670, 460};
        QTest::newRow("B quiet") << 2 << Offsets{670, 500} << 2200 << 1100 << QList<bool>{} << QStringList{}
                                 << QStringList{} << Offsets{670, 500};
        // Rule C.
        QTest::newRow("C top 200") << 3 << Offsets{0, 200} << 2200 << 1100 << QList<bool>{true}
                                   << QStringList{topLarge} << QStringList{"软件调整上边距为-20！"}
                                   << Offsets{0, -20};
        // A top offset that is too large and one that is too small are both corrected to −20.
        QTest::newRow("C top -151") << 6 << Offsets{0, -151} << 2200 << 1100 << QList<bool>{true}
                                    << QStringList{topSmall} << QStringList{"软件调整上边距为-20！"}
                                    << Offsets{0, -20};
        // Only the left offset is asked about; top 150 passes the rule unchanged.
        QTest::newRow("C left -151, top 150") << 6 << Offsets{-151, 150} << 2200 << 1100 << QList<bool>{true}
                                              << QStringList{leftLarge} << QStringList{"软件调整左边距为-10！"}
                                              << Offsets{-10, 150};
    }

    // Calls print::correctOffsets directly, with no window, recording what it asks and what it
    // reports.
    void correctOffsets()
    {
        QFETCH(int, preset);
        QFETCH(Offsets, before);
        QFETCH(int, length);
        QFETCH(int, height);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, messages);
        QFETCH(Offsets, after);
        QStringList asked, told;
        QList<Offsets> steps;
        // preset − 1 turns the row's 1-based number into an index into the preset array.
        const Offsets result = print::correctOffsets(
            envelopePresets()[size_t(preset - 1)], before, Tenths(length), Tenths(height),
            [&](const QString &q) {
                asked << q;
                // QList::value returns false past the end, so an unexpected extra question is
                // answered "no" and then fails the asked comparison.
                return answers.value(asked.size() - 1);
            },
            [&](const Offsets &o, const QString &m) {
                steps << o;
                told << m;
            });
        QCOMPARE(asked, questions);
        QCOMPARE(told, messages);
        QCOMPARE(result, after);
        // Each reported change carries the offsets at that point, so the last one must equal the
        // final result.
        if (!steps.isEmpty())
            QCOMPARE(steps.last(), after);
    }

    // Every stock picture decodes and every instruction text reads; a file the user has stays.
    void stockFiles()
    {
        for (const EnvelopePreset &preset : envelopePresets()) {
            QVERIFY2(!QImage(folder_.settings() + preset.picture).isNull(), qPrintable(preset.picture));
            // Each instruction file has at least three lines when read back.
            QVERIFY(core::readListFile(folder_.settings() + preset.instructions).size() >= 3);
        }
        // A second, empty folder, where a user file is written before the stock files are
        // installed.
        QTemporaryDir other;
        const core::ProgramFolder mine(other.path());
        QVERIFY(mine.ensure());
        QVERIFY(core::writeListFile(mine.settings() + "喷墨水平上纸.txt", {"我的说明"}));
        core::installStockFiles(mine);
        QCOMPARE(core::readListFile(mine.settings() + "喷墨水平上纸.txt"), QStringList{"我的说明"});
    }

    // Opening: the sheet by the feed, "50%", the offsets and the record's place; the offsets are
    // taken when editing ends, a text that is no number refused.
    void offsetsWrittenThrough()
    {
        // Collects the window's questions, messages and notices for this scope and supplies queued
        // answers.
        core::ScopedPrompts prompts;
        auto layout = openLayout();
        QVERIFY(layout);
        TylxfwContext c = context({30, -40});
        bindFill(c, *layout);
        Tylxfw preview(*layout, c);
        // A vertically fed layout gets the 2970 × 2100 sheet.
        QCOMPARE(preview.sheet(), (PaperSize{2970, 2100}));
        QCOMPARE(preview.zoomBox->currentText(), "50%");
        QCOMPARE(preview.sheetPanel()->size(), QSize(594, 420));
        QCOMPARE(preview.Edit3->text(), "30");
        QCOMPARE(preview.Edit4->text(), "-40");
        QCOMPARE(preview.Edit1->text(), "1");
        QCOMPARE(preview.Edit2->text(), "3");
        // Building the preview already filled the layout once from the first record.
        QCOMPARE(layout->slotItems(Side::Recipient)[0].text, "公司1");

        // A text that is not a number gets a message, the field is reset to the last good value,
        // and nothing is written.
        preview.Edit3->setText("1x");
        emit preview.Edit3->editingFinished();
        QCOMPARE(prompts->messages, QStringList{"请输入正确数字！"});
        QCOMPARE(preview.Edit3->text(), "30");
        QVERIFY(written_.isEmpty());

        // A leading space is still accepted, and the value is reported once, together with the
        // unchanged left offset.
        preview.Edit4->setText(" 25");
        emit preview.Edit4->editingFinished();
        QCOMPARE(written_, (QList<Offsets>{{30, 25}}));
        QCOMPARE(preview.offsets(), (Offsets{30, 25}));

        preview.step(1);
        QCOMPARE(preview.Edit1->text(), "2");
        QCOMPARE(layout->slotItems(Side::Recipient)[0].text, "公司2");
        // Zoom sets the panel size: 594 × 420 at 50%, 1122 × 793 at 100%.
        preview.setZoom("100%");
        QCOMPARE(preview.sheetPanel()->size(), QSize(1122, 793));
    }

    // A preset sizes the sheet, shows its picture and text, and its answers set the offsets; the
    // sheet stays the preset's afterwards.
    void presetCorrects()
    {
        core::ScopedPrompts prompts;
        // The only queued answer, "yes", goes to the single question the third preset asks.
        prompts->answers = {true};
        auto layout = openLayout();
        QVERIFY(layout);
        TylxfwContext c = context({160, 0});
        bindFill(c, *layout);
        Tylxfw preview(*layout, c);
        // Offsets {160, 0} are asked about as "left too large"; with "yes" they become {−10, 0},
        // which reaches both the Edit3 field and written_.
        preview.presetButtons[2]->click();
        QCOMPARE(preview.sheet(), (PaperSize{2100, 2970}));
        QCOMPARE(preview.sheetPanel()->size(), QSize(420, 594));
        QVERIFY(preview.instructions().startsWith("票据横放上纸"));
        QCOMPARE(prompts->questions, (QStringList{"对于当前单据，左边距数值过大，需要软件自动调整吗？"}));
        QCOMPARE(prompts->messages, QStringList{"软件调整左边距为-10！"});
        QCOMPARE(preview.Edit3->text(), "-10");
        QCOMPARE(written_, (QList<Offsets>{{-10, 0}}));
        QVERIFY(preview.presetButtons[2]->isChecked());

        // With the picture gone, choosePreset(5) still sets the sheet but shows a notice, asks
        // nothing new and leaves the instructions empty.
        QFile::remove(folder_.settings() + "ems.jpg");
        preview.choosePreset(5);
        QCOMPARE(preview.sheet(), (PaperSize{2970, 2100}));
        QCOMPARE(prompts->notices, QStringList{"找不到送纸示意图片：" + folder_.settings() + "ems.jpg"});
        QCOMPARE(prompts->questions.size(), 1);
        QVERIFY(preview.instructions().isEmpty());
        // Reinstalls the deleted picture so the test slots after this one find it.
        core::installStockFiles(folder_);
    }

    // The sheet drawn on a 600 dpi PDF page and the page "打印" prints: the same words at the
    // same places, amount boxes in, the slot whose column is not searched out.
    void previewIsPrint()
    {
        core::ScopedPrompts prompts;
        auto layout = openLayout();
        QVERIFY(layout);
        // The scale comes from the picture, not from the layout's name.
        QCOMPARE(layout->scale().pixelsPerMm(), 3.78);
        TylxfwContext c = context({-25, 40});
        bindFill(c, *layout);
        Tylxfw preview(*layout, c);

        QTemporaryDir out;
        const QString shown = out.filePath("shown.pdf");
        {
            // The writer and painter live only in this block, so the PDF is finished and closed
            // before it is read below.
            QPdfWriter writer(shown);
            writer.setResolution(600);
            writer.setPageLayout(QPageLayout(QPageSize(QSizeF(297, 210), QPageSize::Millimeter), QPageLayout::Portrait,
                                             QMarginsF()));
            QPainter painter(&writer);
            // 600 / 25.4 ≈ 23.62 device pixels per millimetre, matching the writer's 600 dpi.
            preview.drawSheet(painter, 600 / 25.4);
        }
        const QString printed = out.filePath("printed.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        QVERIFY(preview.printShown(printer, false));
        // The directory listing shows that printing added only its own PDF and no other files.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"printed.pdf", "shown.pdf"}));
        // 842 × 595 points is a landscape A4 page: 297 mm × 72 / 25.4 ≈ 841.9.
        QCOMPARE(printer.pageLayout().fullRectPoints().size(), QSize(842, 595));

        const QList<Word> a = wordsOf(shown), b = wordsOf(printed);
        // Equal word lists here make index i refer to the same word in both PDFs in the position
        // loop below.
        QCOMPARE(textsOf(a), textsOf(b));
        QVERIFY(textsOf(b).contains("公司1"));
        // The 地址 slot's column is not a search field, so its text is not printed.
        QVERIFY(!textsOf(b).contains("地址1"));
        QVERIFY(textsOf(b).join("").contains("￥"));
        // Points per millimetre, about 2.835, so 0.3 mm allows about 0.85 pt of difference.
        const double mm = 72 / 25.4;
        for (qsizetype i = 0; i < a.size(); ++i) {
            QVERIFY2(qAbs(a[i].xMin - b[i].xMin) < 0.3 * mm && qAbs(a[i].yMin - b[i].yMin) < 0.3 * mm,
                     qPrintable(a[i].text));
        }
        // 公司名称 at canvas x 300 on the 3.78 scale, 2.5 mm to the left, at dpi ÷ 25.352.
        const double expected = (300 / 3.78 - 2.5) * 25.4 / 25.352 * mm;
        // Worked value: 300 / 3.78 = 79.37 mm, minus 2.5 gives 76.87, times 25.4 / 25.352 gives
        // 77.01 mm, which is about 218.3 pt.
        QVERIFY(qAbs(b[textsOf(b).indexOf("公司1")].xMin - expected) < 0.3 * mm);
    }

    void printNeedsRight()
    {
        // With mayPrint refusing, printShown returns false, shows one notice and writes no file
        // into the output folder.
        core::ScopedPrompts prompts;
        auto layout = openLayout();
        QVERIFY(layout);
        TylxfwContext c = context({0, 0});
        bindFill(c, *layout);
        c.mayPrint = [] { return false; };
        Tylxfw preview(*layout, c);
        QTemporaryDir out;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath("x.pdf"));
        QVERIFY(!preview.printShown(printer, false));
        QCOMPARE(prompts->notices, QStringList{"无权打印信封！"});
        QVERIFY(QDir(out.path()).isEmpty());
    }
};

QTEST_MAIN(TestEnvelopePreview)
#include "tst_envelope_preview.moc"
