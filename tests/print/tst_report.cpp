// Table reports: the design file, the page geometry, the print range, and reports printed by
// velbor-print read back from their PDF files.

#include "core/list_file.h"
#include "print/report_page.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace print;

namespace {

// Encodes text as GBK through QStringEncoder; every string field of the design block holds these
// bytes.
QByteArray gbk(const QString &text) { return QStringEncoder("GBK")(text); }

// Writes a 32-bit little-endian integer over the four bytes at offset, so offset + 4 must stay
// within the array.
void putInt(QByteArray &bytes, int offset, qint32 value) { qToLittleEndian(value, bytes.data() + offset); }

// Writes a length-prefixed string: one byte with the encoded length, then the GBK bytes. Bytes of
// the field past the text are left as they were, and the text is not cut to fit the field.
void putString(QByteArray &bytes, int offset, const QString &text)
{
    const QByteArray encoded = gbk(text);
    bytes[offset] = char(encoded.size());
    // Replacing encoded.size() bytes with as many bytes keeps the array the same size.
    bytes.replace(offset + 1, encoded.size(), encoded);
}

// A design block filled with a byte pattern, so padding and unused bytes are recognisable.
QByteArray fixture()
{
    // The refusal tests imply kSize is 9580, since 9579 and 9581 bytes are both rejected with
    // their size in the message.
    QByteArray bytes(ReportDesign::kSize, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(0xA0 + i % 7);
    // Field offsets as read by readsEveryFieldAtItsOffset: title 0, title font 81, title size 112,
    // title position 116, body font 120, body size 152, wrap flag byte 156, column count 160.
    putString(bytes, 0, u"客户通讯录"_qs);
    putString(bytes, 81, u"黑体"_qs);
    putInt(bytes, 112, 18);
    putInt(bytes, 116, 12);
    putString(bytes, 120, u"楷体_GB2312"_qs);
    putInt(bytes, 152, 9);
    bytes[156] = 1;
    // The count says how many of the column entries that start at 164 are in use; the rest keep
    // the pattern.
    putInt(bytes, 160, 2);
    putString(bytes, 164, u"姓名"_qs);
    // Each column entry is 93 bytes made of three 31-byte strings: name at +0, width text at +31
    // and alignment at +62.
    putString(bytes, 164 + 31, u"25.5"_qs);
    putString(bytes, 164 + 62, u"居中"_qs);
    putString(bytes, 164 + 93, u"单位"_qs);
    putString(bytes, 164 + 93 + 31, u"40"_qs);
    putString(bytes, 164 + 93 + 62, u"右齐"_qs);
    // Row height sits right after room for 100 column entries: 164 + 100 × 93 = 9464.
    putInt(bytes, 9464, 8);
    putString(bytes, 9468, u"表格下部居中"_qs);
    // Here paperHeight is the smaller value with orientation 0 and name A4横; the portrait defaults
    // in the defaults test store the two the other way round.
    putInt(bytes, 9500, 2100);
    putInt(bytes, 9504, 2970);
    putInt(bytes, 9508, 11);
    putInt(bytes, 9512, 12);
    putInt(bytes, 9516, 13);
    putInt(bytes, 9520, 14);
    putInt(bytes, 9524, 0);
    putString(bytes, 9528, u"A4横"_qs);
    return bytes;
}

// Parses a block and stops the whole test process with the parse error if it is refused, so
// callers always get a design.
ReportDesign designOf(const QByteArray &bytes)
{
    QString error;
    const std::optional<ReportDesign> design = ReportDesign::fromBytes(bytes, &error);
    if (!design)
        qFatal("%s", qPrintable(error));
    return *design;
}


// One word of pdftotext output with three of its box edges in points; the bottom edge is not kept.
struct Word {
    QString text;
    double xMin, yMin, xMax;
};

// The words of each page of a PDF with their boxes, in points.
QList<QList<Word>> pagesOf(const QString &pdf)
{
    // Matches the word elements of pdftotext -bbox output and relies on the attributes appearing
    // in the order xMin, yMin, xMax. It is static, so it is compiled once for all calls.
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
    QProcess p;
    // The output file "-" sends the bounding-box markup to standard output, which is read below.
    p.start(u"pdftotext"_qs, {u"-bbox"_qs, pdf, u"-"_qs});
    // If pdftotext cannot start or writes nothing, standard output is empty and the result has no
    // pages, so the page-count checks fail.
    p.waitForFinished(60000);
    QList<QList<Word>> pages;
    // Splitting on "<page " and dropping the first piece removes the header before the first page,
    // leaving one piece per page in order.
    for (const QString &page : QString::fromUtf8(p.readAllStandardOutput()).split(u"<page "_qs).mid(1)) {
        QList<Word> words;
        for (const auto &m : word.globalMatch(page))
            words.append({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
        pages << words;
    }
    return pages;
}

// Returns the first word whose text matches exactly, or nullopt; callers that dereference it need
// the word to be present.
std::optional<Word> find(const QList<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text == text)
            return w;
    return std::nullopt;
}

// Millimetres of the design to PDF points at 600 dpi: the printer scale makes a millimetre
// round(mm × 600 ÷ 180 × 7.1) dots.
double points(double mm) { return std::nearbyint(mm * 600 / 180.0 * 7.1) / 600.0 * 72.0; }

// Outcome of one velbor-print run: exit code, or -1 when the process did not end normally, and its
// standard error.
struct Run {
    int exitCode;
    QString errors;
};

// Runs the velbor-print binary at the path fixed by VELBOR_PRINT_PATH at build time and waits up
// to 120 seconds for it.
Run velborPrint(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VELBOR_PRINT_PATH), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

// A folder with its settings and `count` records of 姓名, 单位 and 电话, written in that order.
struct ReportHome {
    // The temporary folder and everything in it are removed when the ReportHome is destroyed, so
    // each test starts from an empty home.
    QTemporaryDir dir;
    QString records;
    explicit ReportHome(int count)
    {
        // Design files go under set/, which is where design() points.
        QDir().mkpath(dir.filePath(u"set"_qs));
        records = dir.filePath(u"records.jsonl"_qs);
        QFile file(records);
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < count; ++i)
            file.write(QStringLiteral("{\"姓名\": \"张%1\", \"单位\": \"公司%1\", \"电话\": %2}\n")
                           .arg(i)
                           .arg(1000 + i)
                           .toUtf8());
    }
    // Design names map to set/<name>.tbl, the file velbor-print opens for --report <name>.
    QString design(const QString &name) const { return dir.filePath(u"set/"_qs + name + u".tbl"_qs); }
    // Saves a design through Writebg and stops the process if writing fails.
    void write(const QString &name, const ReportDesign &design) const
    {
        QString error;
        if (!Writebg(this->design(name), design, &error))
            qFatal("%s", qPrintable(error));
    }
    // The extra arguments go after the fixed --home, --report, --records and --pdf options.
    Run print(const QString &name, const QStringList &extra = {}) const
    {
        return velborPrint(QStringList{u"--home"_qs, dir.path(), u"--report"_qs, name, u"--records"_qs, records,
                                       u"--pdf"_qs, pdf()} +
                           extra);
    }
    // The PDF is written at the top of the home folder; reportRefuses checks that it is not left
    // behind after a refused run.
    QString pdf() const { return dir.filePath(u"out.pdf"_qs); }
};

// Widths 20, 30, 50 from the left margin 15, with a column the records lack.
ReportDesign threeColumns()
{
    // Starts from the defaults, whose left margin is 15 mm, so the column lines fall at 15, 35,
    // 65, 115 and 135 mm.
    ReportDesign d = InitBiaoGe({});
    d.setTitle(u"客户通讯录"_qs);
    d.setColumns({{u"姓名"_qs, u"20"_qs, u"左齐"_qs},
                  {u"单位"_qs, u"30"_qs, u"居中"_qs},
                  {u"电话"_qs, u"50"_qs, u"右齐"_qs},
                  {u"传真"_qs, u"20"_qs, u"左齐"_qs}});
    d.setPageNumberPosition(u"表格下部靠右"_qs);
    return d;
}

} // namespace

// Each private slot is one test; a slot with a _data twin runs once for each row that twin adds.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void readsEveryFieldAtItsOffset()
    {
        const ReportDesign d = designOf(fixture());
        QCOMPARE(d.title(), u"客户通讯录"_qs);
        QCOMPARE(d.titleFontName(), u"黑体"_qs);
        QCOMPARE(d.titleFontSize(), 18);
        QCOMPARE(d.titlePosition(), 12);
        QCOMPARE(d.bodyFontName(), u"楷体_GB2312"_qs);
        QCOMPARE(d.bodyFontSize(), 9);
        QVERIFY(d.wrapLines());
        QCOMPARE(d.columnCount(), 2);
        QCOMPARE(d.column(0), (ReportColumn{u"姓名"_qs, u"25.5"_qs, u"居中"_qs}));
        QCOMPARE(d.column(1), (ReportColumn{u"单位"_qs, u"40"_qs, u"右齐"_qs}));
        QCOMPARE(d.rowHeight(), 8);
        QCOMPARE(d.pageNumberPosition(), u"表格下部居中"_qs);
        QCOMPARE(d.paperHeight(), 2100);
        QCOMPARE(d.paperWidth(), 2970);
        QCOMPARE(d.leftMargin(), 11);
        QCOMPARE(d.rightMargin(), 12);
        QCOMPARE(d.topMargin(), 13);
        QCOMPARE(d.bottomMargin(), 14);
        QCOMPARE(d.orientation(), 0);
        QCOMPARE(d.paperName(), u"A4横"_qs);
    }

    // Writing fields back in place changes their bytes only; padding and unused entries stay.
    void roundTripKeepsPadding()
    {
        // A byte-exact round trip shows that Writebg writes bytes() unchanged and that Readbg
        // keeps every padding byte.
        const QByteArray original = fixture();
        ReportDesign d = designOf(original);
        QTemporaryDir dir;
        QString error;
        QVERIFY(Writebg(dir.filePath(u"a.tbl"_qs), d, &error));
        const std::optional<ReportDesign> back = Readbg(dir.filePath(u"a.tbl"_qs), &error);
        QVERIFY(back);
        QCOMPARE(back->bytes(), original);

        // 新标题 is 6 GBK bytes against the old title's 10, so the last 4 old bytes stay in the
        // field, as the expected block built with putString also keeps them.
        d.setTitle(u"新标题"_qs);
        d.setRowHeight(9);
        QByteArray expected = original;
        putString(expected, 0, u"新标题"_qs);
        putInt(expected, 9464, 9);
        QCOMPARE(d.bytes(), expected);
    }

    // GBK strings are cut at a character boundary: 16 characters of two bytes fill a string[30] with 15.
    void longNamesCutAtCharacters()
    {
        ReportDesign d = designOf(fixture());
        // Sixteen two-byte characters need 32 bytes; the field holds 30, so 15 characters are kept
        // rather than splitting the sixteenth.
        d.setBodyFontName(QString(16, QChar(u'宋')));
        QCOMPARE(d.bodyFontName(), QString(15, QChar(u'宋')));
        QCOMPARE(quint8(d.bytes().at(120)), 30);
        // Byte 151 is just past the 31-byte body-font field at 120, so the cut must not spill into
        // it.
        QCOMPARE(d.bytes().at(151), fixture().at(151));
    }

    void defaults()
    {
        // Each name becomes one column made by InitBiaoGeLie: width 20, 左齐.
        const ReportDesign d = InitBiaoGe({u"姓名"_qs, u"电话"_qs});
        QCOMPARE(d.bytes().size(), ReportDesign::kSize);
        QCOMPARE(d.title(), u"新增表格大标题"_qs);
        QCOMPARE(d.titleFontName(), u"宋体"_qs);
        QCOMPARE(d.titleFontSize(), 22);
        QCOMPARE(d.titlePosition(), 15);
        QCOMPARE(d.bodyFontName(), u"宋体"_qs);
        QCOMPARE(d.bodyFontSize(), 10);
        QVERIFY(!d.wrapLines());
        QCOMPARE(d.columns(), (QList<ReportColumn>{{u"姓名"_qs, u"20"_qs, u"左齐"_qs}, {u"电话"_qs, u"20"_qs, u"左齐"_qs}}));
        QCOMPARE(d.rowHeight(), 10);
        QCOMPARE(d.pageNumberPosition(), u"表格上部靠右"_qs);
        QCOMPARE(d.paperHeight(), 2970);
        QCOMPARE(d.paperWidth(), 2100);
        QCOMPARE(d.leftMargin(), 15);
        QCOMPARE(d.rightMargin(), 15);
        QCOMPARE(d.topMargin(), 25);
        QCOMPARE(d.bottomMargin(), 20);
        QCOMPARE(d.orientation(), 1);
        QCOMPARE(d.paperName(), u"A4"_qs);
        QCOMPARE(InitBiaoGeLie(u"地址"_qs), (ReportColumn{u"地址"_qs, u"20"_qs, u"左齐"_qs}));
    }

    // All 100 columns are kept through swaps and removals; a 101st is refused.
    void hundredColumns()
    {
        // 101 names are offered, but only the first 100 become columns.
        QStringList names;
        for (int i = 1; i <= 101; ++i)
            names << QString::number(i);
        ReportDesign d = InitBiaoGe(names);
        QCOMPARE(d.columnCount(), 100);
        // appendColumn reports failure once 100 columns are in use.
        QVERIFY(!d.appendColumn(InitBiaoGeLie(u"101"_qs)));
        d.swapColumns(98, 99);
        QCOMPARE(d.column(98).name, u"100"_qs);
        QCOMPARE(d.column(99).name, u"99"_qs);
        // Removing the first column shifts the rest down, so 2 is first and the swapped 99 is
        // last.
        d.removeColumn(0);
        QCOMPARE(d.columnCount(), 99);
        QCOMPARE(d.column(0).name, u"2"_qs);
        QCOMPARE(d.column(98).name, u"99"_qs);
        // After the removal there is room for a 100th column again.
        QVERIFY(d.appendColumn(InitBiaoGeLie(u"新"_qs)));
        QCOMPARE(d.column(99).name, u"新"_qs);
    }

    // Each row gives a block that Readbg must refuse and a part of the message that names the
    // cause: the wrong size, or a count above 100 or below zero.
    void refusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << fixture().left(9579) << u"9579字节"_qs;
        QTest::newRow("long") << fixture() + 'x' << u"9581字节"_qs;
        QByteArray many = fixture();
        putInt(many, 160, 101);
        QTest::newRow("101 columns") << many << u"字段数101"_qs;
        QByteArray negative = fixture();
        putInt(negative, 160, -1);
        QTest::newRow("negative count") << negative << u"字段数-1"_qs;
    }

    // The bytes are written straight to the file, so Readbg sees them as they are; the error must
    // name both the cause and the file path.
    void refusesBadFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"坏.tbl"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QString error;
        QVERIFY(!Readbg(file.fileName(), &error));
        QVERIFY2(error.contains(message) && error.contains(file.fileName()), qPrintable(error));
    }

    // ReportFiles works inside the folders that ProgramFolder::ensure creates.
    void designFiles()
    {
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        const ReportFiles files(folder);
        QString error;
        // No file: a new design over every column of the view.
        std::optional<ReportDesign> d = files.designFor(u"客户资料报表"_qs, {u"姓名"_qs, u"地址"_qs}, &error);
        QVERIFY(d);
        // With no design file, the result is byte-for-byte the new design InitBiaoGe makes over
        // the view's columns.
        QCOMPARE(d->bytes(), InitBiaoGe({u"姓名"_qs, u"地址"_qs}).bytes());
        for (const QString &bad : {u"a/b"_qs, u"a\\b"_qs, u".hidden"_qs}) {
            QVERIFY(!files.designFor(bad, {}, &error));
            QVERIFY2(error.contains(bad), qPrintable(error));
        }
        ReportDesign wide = InitBiaoGe({u"姓名"_qs});
        // Writebg writes a non-numeric width without complaint; designFor checks widths on reading
        // and names both the width text and the file.
        wide.setColumn(0, {u"姓名"_qs, u"宽"_qs, u"左齐"_qs});
        QVERIFY(Writebg(files.designPath(u"坏宽"_qs), wide, &error));
        QVERIFY(!files.designFor(u"坏宽"_qs, {}, &error));
        QVERIFY2(error.contains(u"“宽”不是数字"_qs) && error.contains(u"坏宽.tbl"_qs), qPrintable(error));

        // The design list and the current design are written and read back through the same
        // ReportFiles.
        QVERIFY(files.writeDesignList({u"甲"_qs, u"乙"_qs}));
        QCOMPARE(files.designList(), (QStringList{u"甲"_qs, u"乙"_qs}));
        QVERIFY(files.setCurrentDesign(u"乙"_qs));
        QCOMPARE(files.currentDesign(), u"乙"_qs);
    }

    // The print-range file's lines for each kind: one line for All and Current, and for Select the
    // kind followed by the first and last page.
    void printPageFile_data()
    {
        QTest::addColumn<PrintRange>("range");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all") << PrintRange{PrintRange::All, 1, 1} << QStringList{u"打印全部"_qs};
        QTest::newRow("current") << PrintRange{PrintRange::Current, 1, 1} << QStringList{u"打印当前页"_qs};
        QTest::newRow("select") << PrintRange{PrintRange::Select, 2, 9}
                                << QStringList{u"选择范围"_qs, u"2"_qs, u"9"_qs};
    }

    void printPageFile()
    {
        QFETCH(PrintRange, range);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const core::ProgramFolder folder(dir.path());
        QVERIFY(folder.ensure());
        const ReportFiles files(folder);
        // Before any range is written there is no file, and printPage returns nothing.
        QVERIFY(!files.printPage());
        QVERIFY(files.writePrintPage(range));
        // The file is a plain list file in the settings folder, read here without ReportFiles.
        QCOMPARE(core::readListFile(folder.settings() + u"printPage"_qs), lines);
        QCOMPARE(files.printPage(), range);
        QVERIFY(files.removePrintPage());
        QVERIFY(!files.printPage());
    }

    // Rows give a range, a PageFilter as an int (0 every page, 1 odd, 2 even), the page count and
    // the pages expected.
    void rangePages_data()
    {
        QTest::addColumn<PrintRange>("range");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("printed");
        QTest::newRow("2-9 odd") << PrintRange{PrintRange::Select, 2, 9} << 1 << 12 << QList<int>{3, 5, 7, 9};
        QTest::newRow("2-9 even") << PrintRange{PrintRange::Select, 2, 9} << 2 << 12 << QList<int>{2, 4, 6, 8};
        // A range past the last page is clipped: 5-8 of 6 pages prints 5 and 6, and 8-9 of 6
        // prints only page 6.
        QTest::newRow("5-8 of 6") << PrintRange{PrintRange::Select, 5, 8} << 0 << 6 << QList<int>{5, 6};
        QTest::newRow("8-9 of 6") << PrintRange{PrintRange::Select, 8, 9} << 0 << 6 << QList<int>{6};
        QTest::newRow("all") << PrintRange{PrintRange::All, 1, 1} << 0 << 3 << QList<int>{1, 2, 3};
        QTest::newRow("current") << PrintRange{PrintRange::Current, 1, 1} << 0 << 3 << QList<int>{2};
        // Current means page 2, the current page passed below, so an odd-only filter leaves
        // nothing.
        QTest::newRow("current, odd only") << PrintRange{PrintRange::Current, 1, 1} << 1 << 3 << QList<int>{};
    }

    void rangePages()
    {
        QFETCH(PrintRange, range);
        QFETCH(int, filter);
        QFETCH(int, pages);
        QFETCH(QList<int>, printed);
        // The second argument, 2, is the current page.
        QCOMPARE(print::rangePages(range, 2, pages, PageFilter(filter)), printed);
        // A valid range gives no message; a first page after the last gives 打印范围设定错误！.
        QVERIFY(!checkRange(range));
        QCOMPARE(checkRange(PrintRange{PrintRange::Select, 3, 2}), u"打印范围设定错误！"_qs);
    }

    // Rows give orientation, row height and top margin, and the expected row slots, table bottom
    // in millimetres and page count for 50 records.
    void geometry_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("rowSlots");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<int>("pagesOf50");
        // The bottom is top + rowSlots × rowHeight, e.g. 25 + 25 × 10 = 275 and 25 + 32 × 8 = 281.
        // The 16 and 32 slots come from halves rounded to even, as the row name says.
        QTest::newRow("A4 portrait") << 1 << 10 << 25 << 25 << 275.0 << 3;
        QTest::newRow("A4 landscape, half to even") << 0 << 10 << 25 << 16 << 185.0 << 4;
        QTest::newRow("row 8") << 1 << 8 << 25 << 32 << 281.0 << 2;
    }

    void geometry()
    {
        QFETCH(int, orientation);
        QFETCH(int, rowHeight);
        QFETCH(int, top);
        QFETCH(int, rowSlots);
        QFETCH(double, bottom);
        QFETCH(int, pagesOf50);
        ReportDesign d = InitBiaoGe({u"a"_qs, u"b"_qs, u"c"_qs});
        d.setColumn(0, {u"a"_qs, u"20"_qs, u"左齐"_qs});
        d.setColumn(1, {u"b"_qs, u"30"_qs, u"居中"_qs});
        d.setColumn(2, {u"c"_qs, u"50"_qs, u"右齐"_qs});
        d.setOrientation(orientation);
        d.setRowHeight(rowHeight);
        d.setTopMargin(top);
        QString error;
        const std::optional<ReportGeometry> g = JiSuanLineWeiZHi(d, &error);
        QVERIFY2(g, qPrintable(error));
        QCOMPARE(g->rowSlots, rowSlots);
        // One slot holds the header, so data rows are one fewer than slots.
        QCOMPARE(g->dataRows, rowSlots - 1);
        QCOMPARE(g->lineY(1), double(top));
        QCOMPARE(g->lineY(rowSlots + 1), bottom);
        QCOMPARE(g->bottom(), bottom);
        // Column lines start at the 15 mm left margin and add each width: 15 + 20 = 35, + 30 = 65,
        // + 50 = 115, giving a width of 100.
        QCOMPARE(g->columnLines, (QList<double>{15, 35, 65, 115}));
        QCOMPARE(g->width, 100.0);
        // Pages are records ÷ data rows rounded up: 50 ÷ 24 gives 3, 50 ÷ 15 gives 4, 50 ÷ 31
        // gives 2. No records still make one page.
        QCOMPARE(reportPageCount(50, g->dataRows), pagesOf50);
        QCOMPARE(reportPageCount(0, g->dataRows), 1);
        QCOMPARE(reportPageCount(48, 24), 2);
        QCOMPARE(reportPageCount(49, 24), 3);
    }

    // Three ways to leave no data row: a zero row height, a row so tall only the header slot fits,
    // and a top margin past the page.
    void noDataRow_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("top");
        QTest::newRow("row height 0") << 0 << 25;
        QTest::newRow("one slot") << 200 << 25;
        QTest::newRow("margins beyond the page") << 10 << 300;
    }

    void noDataRow()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, top);
        ReportDesign d = InitBiaoGe({u"a"_qs});
        d.setRowHeight(rowHeight);
        d.setTopMargin(top);
        QString error;
        // The error text is fixed and the same for all three cases.
        QVERIFY(!JiSuanLineWeiZHi(d, &error));
        QCOMPARE(error, u"表格行高或页边距设置错误，每页放不下一行数据！"_qs);
    }
    // 50 rows, 24 a page: three pages, each with the header; page 3 starts at row 48.
    void reportPdf()
    {
        // 50 records at 24 data rows a page fill pages 1 and 2 and put 张48 and 张49 on page 3.
        const ReportHome home(50);
        home.write(u"通讯录"_qs, threeColumns());
        const Run run = home.print(u"通讯录"_qs);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QList<QList<Word>> pages = pagesOf(home.pdf());
        QCOMPARE(pages.size(), 3);
        // The expected distance between rows of 10 mm, taken through the same dot rounding the
        // printer uses.
        const double rowStep = points(10);
        for (int p = 0; p < 3; ++p) {
            const QList<Word> &words = pages.at(p);
            for (const QString &header : {u"姓名"_qs, u"单位"_qs, u"电话"_qs, u"传真"_qs})
                QVERIFY2(find(words, header), qPrintable(header));
            // The first record on page p is 张(p × 24).
            const Word first = *find(words, QStringLiteral("张%1").arg(p * 24));
            QCOMPARE_LT(std::abs(first.xMin - points(16)), 0.6); // "左齐": left line + 1
            // The page number below the table, its right end at the table's right line (135 mm).
            const Word number = *find(words, QString::number(p + 1));
            // The table ends at 275 mm, so the page number must sit just below it, between
            // points(276) − 1 and points(276) + 3.
            QCOMPARE_GT(number.yMin, points(276) - 1);
            QCOMPARE_LT(number.yMin, points(276) + 3);
            // The page-number text is the last word on each page and ends with 页; reportRanges
            // counts back from it.
            QCOMPARE_LT(std::abs(words.last().xMax - points(135)), 0.6);
            QCOMPARE(words.last().text, u"页"_qs);
        }
        const QList<Word> &page1 = pages.at(0);
        // Each row on page 1 is one row step below the one before, within 0.6 point.
        for (int r = 1; r < 24; ++r) {
            const Word above = *find(page1, QStringLiteral("张%1").arg(r - 1));
            const Word row = *find(page1, QStringLiteral("张%1").arg(r));
            QCOMPARE_LT(std::abs(row.yMin - above.yMin - rowStep), 0.6);
        }
        // 张24 belongs on page 2, so page 1 stops after 24 rows.
        QVERIFY(!find(page1, u"张24"_qs));
        // "居中" in 35 … 65 mm within the rounding to whole millimetres; "右齐" ends 1 mm before 115 mm.
        const Word centred = *find(page1, u"公司3"_qs);
        // The midpoint of 35 and 65 is 50 mm.
        QCOMPARE_LT(std::abs((centred.xMin + centred.xMax) / 2 - points(50)), points(1));
        const Word right = *find(page1, u"1003"_qs);
        // 右齐 leaves 1 mm before the 115 mm line, so the text ends at 114 mm.
        QCOMPARE_LT(std::abs(right.xMax - points(114)), points(1));
        // The title centred over the whole table, 15 to 135 mm.
        const Word title = *find(page1, u"客户通讯录"_qs);
        // The midpoint of 15 and 135 is 75 mm.
        QCOMPARE_LT(std::abs((title.xMin + title.xMax) / 2 - points(75)), points(1));
        // Nothing under 传真 but its header.
        int inFax = 0;
        // Counts words between the 115 and 135 mm lines above 270 mm, which excludes the page
        // number below the table.
        for (const Word &w : page1)
            inFax += w.xMin > points(115) && w.xMax < points(135) && w.yMin < points(270);
        QCOMPARE(inFax, 1);
    }

    // At 24 rows a page, 240 records make 10 pages and 140 make 6; an empty view still prints one
    // page.
    void reportRanges_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("2-9 odd") << 240 << QStringList{u"--pages"_qs, u"2-9"_qs, u"--odd"_qs}
                                 << QStringList{u"3"_qs, u"5"_qs, u"7"_qs, u"9"_qs};
        QTest::newRow("2-9 even") << 240 << QStringList{u"--pages"_qs, u"2-9"_qs, u"--even"_qs}
                                  << QStringList{u"2"_qs, u"4"_qs, u"6"_qs, u"8"_qs};
        QTest::newRow("5-8 of 6") << 140 << QStringList{u"--pages"_qs, u"5-8"_qs} << QStringList{u"5"_qs, u"6"_qs};
        QTest::newRow("empty view") << 0 << QStringList{} << QStringList{u"1"_qs};
    }

    void reportRanges()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, args);
        QFETCH(QStringList, printed);
        const ReportHome home(rows);
        home.write(u"通讯录"_qs, threeColumns());
        const Run run = home.print(u"通讯录"_qs, args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QStringList numbers;
        for (const QList<Word> &words : pagesOf(home.pdf())) {
            QVERIFY(find(words, u"姓名"_qs));
            // The page text is five words, so the fifth from the end is the page number.
            numbers << words.at(words.size() - 5).text; // 第 p 页 共 n 页
        }
        QCOMPARE(numbers, printed);
    }

    // No design file: a new design over the records' columns in the order written; landscape paper.
    void reportDesignAndPaper()
    {
        // The name has no design file, so velborPrint makes a new design over the records' columns
        // in the order they were written.
        const ReportHome home(3);
        QVERIFY(home.print(u"无此表格"_qs).exitCode == 0);
        const QList<Word> words = pagesOf(home.pdf()).value(0);
        const Word name = *find(words, u"姓名"_qs), unit = *find(words, u"单位"_qs), phone = *find(words, u"电话"_qs);
        QVERIFY(name.xMin < unit.xMin && unit.xMin < phone.xMin);
        // The new design is used for this run only and is not saved.
        QVERIFY(!QFileInfo::exists(home.design(u"无此表格"_qs)));

        ReportDesign wide = threeColumns();
        // Orientation 0 is landscape, which pdfinfo reports as 842 x 595 points for A4.
        wide.setOrientation(0);
        home.write(u"横向"_qs, wide);
        QVERIFY(home.print(u"横向"_qs).exitCode == 0);
        QProcess info;
        info.start(u"pdfinfo"_qs, {home.pdf()});
        info.waitForFinished();
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(u"842 x 595"_qs));
    }

    // Each row is a design file and arguments that velbor-print must refuse, with part of the
    // message it should print.
    void reportRefuses_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        ReportDesign noRow = threeColumns();
        noRow.setRowHeight(0);
        ReportDesign badWidth = threeColumns();
        badWidth.setColumn(1, {u"单位"_qs, u"三十"_qs, u"居中"_qs});
        // A cut-down file is refused for its size, which the message names.
        QTest::newRow("short file") << threeColumns().bytes().left(9000) << QStringList{} << u"9000字节"_qs;
        QTest::newRow("no data row") << noRow.bytes() << QStringList{} << u"每页放不下一行数据"_qs;
        QTest::newRow("width") << badWidth.bytes() << QStringList{} << u"“三十”不是数字"_qs;
        QTest::newRow("range") << threeColumns().bytes() << QStringList{u"--pages"_qs, u"5-2"_qs}
                               << u"打印范围设定错误！"_qs;
    }

    // The file bytes are written raw, so velbor-print sees exactly what each row gives.
    void reportRefuses()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const ReportHome home(30);
        QFile design(home.design(u"表"_qs));
        QVERIFY(design.open(QIODevice::WriteOnly));
        design.write(file);
        design.close();
        const Run run = home.print(u"表"_qs, args);
        // A refused report ends with exit code 1 and its reason on standard error.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        QVERIFY(!QFileInfo::exists(home.pdf()));
        // Listing files and hidden files of the home root, but not the set folder, shows the run
        // left no PDF and no temporary file behind.
        QCOMPARE(QDir(home.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"records.jsonl"_qs});
        // A report name reaching outside set/ through ../ is refused the same way.
        const Run bad = velborPrint({u"--home"_qs, home.dir.path(), u"--report"_qs, u"../表"_qs, u"--records"_qs,
                                     home.records, u"--pdf"_qs, home.pdf()});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(!QFileInfo::exists(home.pdf()));
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
