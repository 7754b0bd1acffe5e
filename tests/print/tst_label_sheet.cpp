// The label sheet engine: paper, grid, page counts and which record and copy fill which cell.

#include "core/list_file.h"
#include "print/label_sheet.h"

#include <QTemporaryDir>
#include <QTest>

using namespace print;

// Checks the label sheet engine. sheetGrid gives column and row counts and cell positions for a
// sheet of paper. LabelRun spreads records and their copies over pages and reports errors for bad
// ranges or paper that fits no label. ReadPage reads the label paper named by the default file,
// and the built-in paper names are checked separately. Cells fill down each column before moving
// across, and a page's labels come back in that cell order. PrintMode is declared a metatype so it
// can sit in data rows.
Q_DECLARE_METATYPE(print::PrintMode)

class TestLabelSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grid_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Portrait: 2100 / 1000 gives 2 columns and 2970 / 500 = 5.94 gives 5 rows.
        QTest::newRow("portrait A4, 100 × 50 mm") << 1 << 1000 << 2 << 5;
        // Landscape swaps the sides: 2970 / 1000 gives 2 columns and 2100 / 500 gives 4 rows.
        QTest::newRow("landscape A4, 100 × 50 mm") << 0 << 1000 << 2 << 4;
        // A 2200-wide label gets no column, but the row count is still 5.
        QTest::newRow("label wider than the paper") << 1 << 2200 << 0 << 5;
    }

    void grid()
    {
        QFETCH(int, orientation);
        QFETCH(int, labelWidth);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const SheetGrid grid = sheetGrid(PaperSize{2100, 2970}, labelWidth, 500, orientation);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.rows, rows);
        if (columns == 2 && rows == 5) {
            // Down each column first; cell (1, 4) at 100 mm across and 200 mm down.
            QCOMPARE(grid.cell(4), QPoint(0, 4));
            QCOMPARE(grid.cell(9), QPoint(1, 4));
            QCOMPARE(grid.origin(grid.cell(9)), QPoint(1000, 2000));
        }
    }

    // Each label shows its 0-based record index and a two-digit copy number; row names count
    // records from 1.
    void pages_data()
    {
        QTest::addColumn<PrintMode>("mode");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("page");
        // The page's labels as record:sequence, down each column of the 2 × 5 sheet.
        QTest::addColumn<QStringList>("labels");
        // 23 × 2 = 46 labels at 10 per page make 5 pages. Page 2 starts at label 10, which is
        // record 5, copy 01.
        QTest::newRow("23 records × 2 copies: 5 pages, page 2 starts at record 6")
            << PrintMode::All << 23 << 2 << 1 << 5 << QString() << 2
            << QStringList{"5:01", "5:02", "6:01", "6:02", "7:01", "7:02", "8:01", "8:02", "9:01", "9:02"};
        QTest::newRow("23 records × 2 copies: page 3 starts at record 11, 01")
            << PrintMode::All << 23 << 2 << 1 << 5 << QString() << 3
            << QStringList{"10:01", "10:02", "11:01", "11:02", "12:01", "12:02", "13:01", "13:02", "14:01", "14:02"};
        // The last page holds 46 − 40 = 6 labels.
        QTest::newRow("23 records × 2 copies: last page") << PrintMode::All << 23 << 2 << 1 << 5 << QString() << 5
                                                         << QStringList{"20:01", "20:02", "21:01", "21:02", "22:01", "22:02"};
        // 10 × 3 = 30 labels. Label 10 is record 10 / 3 = 3, copy 10 % 3 + 1 = 2, which is shown
        // as "3:02".
        QTest::newRow("3 copies: page 2 starts with the record's second copy")
            << PrintMode::All << 10 << 3 << 1 << 3 << QString() << 2
            << QStringList{"3:02", "3:03", "4:01", "4:02", "4:03", "5:01", "5:02", "5:03", "6:01", "6:02"};
        QTest::newRow("1 copy: records 1 to 5 down column 0") << PrintMode::All << 12 << 1 << 1 << 2 << QString() << 1
                                                            << QStringList{"0:01", "1:01", "2:01", "3:01", "4:01",
                                                                           "5:01", "6:01", "7:01", "8:01", "9:01"};
        // A single record with 15 copies: page 2 holds labels 10 to 14, numbered 11 to 15.
        QTest::newRow("current record × 15: page 2 goes on at 11")
            << PrintMode::Current << 0 << 15 << 1 << 2 << QString() << 2 << QStringList{"0:11", "0:12", "0:13", "0:14", "0:15"};
        // 3 × 4 = 12 labels. Page 2 holds labels 10 and 11, the last two copies of row 2.
        QTest::newRow("3 selected rows × 4: page 2 at the third row's third copy")
            << PrintMode::Selected << 3 << 4 << 1 << 2 << QString() << 2 << QStringList{"2:03", "2:04"};
        // A range keeps the page numbers of the full run, so its page 3 is the same as the All
        // run's page 3.
        QTest::newRow("pages 2 to 3 of the every-record sheet")
            << PrintMode::Range << 23 << 2 << 2 << 3 << QString() << 3
            << QStringList{"10:01", "10:02", "11:01", "11:02", "12:01", "12:02", "13:01", "13:02", "14:01", "14:02"};
        QTest::newRow("range ending before it starts") << PrintMode::Range << 23 << 2 << 3 << 2 << "打印范围设置错误！" << 2
                                                       << QStringList();
        // Asking for pages 4 to 6 of a 5-page run is refused with the same error as a reversed
        // range.
        QTest::newRow("range past the sheet") << PrintMode::Range << 23 << 2 << 4 << 6 << "打印范围设置错误！" << 4
                                              << QStringList();
    }

    void pages()
    {
        QFETCH(PrintMode, mode);
        QFETCH(int, records);
        QFETCH(int, copies);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, error);
        QFETCH(int, page);
        QFETCH(QStringList, labels);
        const SheetGrid grid = sheetGrid(PaperSize{2100, 2970}, 1000, 500, 1);
        const LabelRun run(grid, mode, records, copies, first, last);
        QCOMPARE(run.error(), error);
        // An erroneous run yields no labels on any page.
        if (!error.isEmpty()) {
            QVERIFY(run.page(page).isEmpty());
            return;
        }
        QCOMPARE(run.firstPage(), first);
        QCOMPARE(run.lastPage(), last);
        QStringList placed;
        const QList<PlacedLabel> onPage = run.page(page);
        for (int i = 0; i < onPage.size(); ++i) {
            // The i-th label on a page must sit in grid cell i.
            QCOMPARE(onPage[i].cell, grid.cell(i));
            placed << QString::number(onPage[i].record) + ":" + sequenceText(onPage[i].sequence);
        }
        QCOMPARE(placed, labels);
    }

    void noLabelFits()
    {
        // This overload takes no page range.
        const LabelRun run(sheetGrid(PaperSize{2100, 2970}, 2200, 500, 1), PrintMode::All, 5, 1);
        QCOMPARE(run.error(), QStringLiteral("纸张放不下一个标签，请检查纸张和标签尺寸！"));
        QVERIFY(run.page(1).isEmpty());
    }

    void paper_data()
    {
        QTest::addColumn<QString>("paperName");
        QTest::addColumn<QString>("defaultFile");
        QTest::addColumn<QStringList>("paperLines");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("refused");
        // With no default file, or a default naming a missing file, the A4 size 2100 × 2970 is
        // used.
        QTest::newRow("no MorenPaper") << "标签纸" << "" << QStringList() << 2100 << 2970 << false;
        QTest::newRow("no paper file") << "标签纸" << "MorenPaper" << QStringList() << 2100 << 2970 << false;
        // A default file whose name starts in lower case is also read. The width 1000.6 is rounded
        // to 1001.
        QTest::newRow("morenPaper, a fraction rounded") << "标签纸" << "morenPaper" << QStringList{"1000.6", "500"} << 1001 << 500
                                                        << false;
        // Text, zero, a negative number or a single line in the paper file is refused with an
        // error.
        QTest::newRow("text") << "标签纸" << "MorenPaper" << QStringList{"宽", "500"} << 0 << 0 << true;
        QTest::newRow("zero") << "标签纸" << "MorenPaper" << QStringList{"0", "500"} << 0 << 0 << true;
        QTest::newRow("negative") << "标签纸" << "MorenPaper" << QStringList{"1000", "-5"} << 0 << 0 << true;
        QTest::newRow("one line") << "标签纸" << "MorenPaper" << QStringList{"1000"} << 0 << 0 << true;
        // Paper names reaching out of the settings folder or containing a backslash are refused
        // even though no paper file exists.
        QTest::newRow("a name reaching out of the folder") << "../标签纸" << "MorenPaper" << QStringList() << 0 << 0 << true;
        QTest::newRow("a name with \\") << "a\\b" << "MorenPaper" << QStringList() << 0 << 0 << true;
    }

    void paper()
    {
        QFETCH(QString, paperName);
        QFETCH(QString, defaultFile);
        QFETCH(QStringList, paperLines);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        // An empty defaultFile means no default file is written, which covers the "no MorenPaper"
        // row.
        if (!defaultFile.isEmpty())
            QVERIFY(core::writeSingleValue(folder.settings() + defaultFile, paperName));
        if (!paperLines.isEmpty())
            QVERIFY(core::writeListFile(folder.settings() + "标签纸.p", paperLines));
        QString error;
        const std::optional<PaperSize> paper = ReadPage(folder, &error);
        // A refusal means no size and a non-empty error, and the reverse.
        QCOMPARE(!paper, refused);
        QCOMPARE(error.isEmpty(), !refused);
        if (paper)
            QCOMPARE(*paper, (PaperSize{width, height}));
    }

    void paperNames()
    {
        QCOMPARE(builtInPaper("A3"), (PaperSize{2970, 4200}));
        QCOMPARE(builtInPaper("32k"), (PaperSize{1300, 1840}));
        // A name that is not built in, here 自定义, gives the A4 size.
        QCOMPARE(builtInPaper("自定义"), (PaperSize{2100, 2970}));
        QVERIFY(isPaperName("标签纸 3×8"));
        // Empty names, names with either slash, and a bare ".p" are not paper names.
        for (const char *bad : {"", "a/b", "a\\b", ".p"})
            QVERIFY2(!isPaperName(QString::fromUtf8(bad)), bad);
    }
};

QTEST_MAIN(TestLabelSheet)
#include "tst_label_sheet.moc"
