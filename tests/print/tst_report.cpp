// Table reports: the design file, the page geometry, the print range, and reports printed by
// velbor-print read back from their PDF files.

#include "core/list_file.h"
#include "print/report_page.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace print;

namespace {

QByteArray gbk(const QString &text) { return QStringEncoder("GBK")(text); }

void putInt(QByteArray &bytes, int offset, qint32 value) { qToLittleEndian(value, bytes.data() + offset); }

void putString(QByteArray &bytes, int offset, const QString &text)
{
    const QByteArray encoded = gbk(text);
    bytes[offset] = char(encoded.size());
    bytes.replace(offset + 1, encoded.size(), encoded);
}

// A design block filled with a byte pattern, so padding and unused bytes are recognisable.
QByteArray fixture()
{
    QByteArray bytes(ReportDesign::kSize, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(0xA0 + i % 7);
    putString(bytes, 0, u"客户通讯录"_qs);
    putString(bytes, 81, u"黑体"_qs);
    putInt(bytes, 112, 18);
    putInt(bytes, 116, 12);
    putString(bytes, 120, u"楷体_GB2312"_qs);
    putInt(bytes, 152, 9);
    bytes[156] = 1;
    putInt(bytes, 160, 2);
    putString(bytes, 164, u"姓名"_qs);
    putString(bytes, 164 + 31, u"25.5"_qs);
    putString(bytes, 164 + 62, u"居中"_qs);
    putString(bytes, 164 + 93, u"单位"_qs);
    putString(bytes, 164 + 93 + 31, u"40"_qs);
    putString(bytes, 164 + 93 + 62, u"右齐"_qs);
    putInt(bytes, 9464, 8);
    putString(bytes, 9468, u"表格下部居中"_qs);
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

ReportDesign designOf(const QByteArray &bytes)
{
    QString error;
    const std::optional<ReportDesign> design = ReportDesign::fromBytes(bytes, &error);
    if (!design)
        qFatal("%s", qPrintable(error));
    return *design;
}

} // namespace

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
        const QByteArray original = fixture();
        ReportDesign d = designOf(original);
        QTemporaryDir dir;
        QString error;
        QVERIFY(Writebg(dir.filePath(u"a.tbl"_qs), d, &error));
        const std::optional<ReportDesign> back = Readbg(dir.filePath(u"a.tbl"_qs), &error);
        QVERIFY(back);
        QCOMPARE(back->bytes(), original);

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
        d.setBodyFontName(QString(16, QChar(u'宋')));
        QCOMPARE(d.bodyFontName(), QString(15, QChar(u'宋')));
        QCOMPARE(quint8(d.bytes().at(120)), 30);
        QCOMPARE(d.bytes().at(151), fixture().at(151));
    }

    void defaults()
    {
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
        QStringList names;
        for (int i = 1; i <= 101; ++i)
            names << QString::number(i);
        ReportDesign d = InitBiaoGe(names);
        QCOMPARE(d.columnCount(), 100);
        QVERIFY(!d.appendColumn(InitBiaoGeLie(u"101"_qs)));
        d.swapColumns(98, 99);
        QCOMPARE(d.column(98).name, u"100"_qs);
        QCOMPARE(d.column(99).name, u"99"_qs);
        d.removeColumn(0);
        QCOMPARE(d.columnCount(), 99);
        QCOMPARE(d.column(0).name, u"2"_qs);
        QCOMPARE(d.column(98).name, u"99"_qs);
        QVERIFY(d.appendColumn(InitBiaoGeLie(u"新"_qs)));
        QCOMPARE(d.column(99).name, u"新"_qs);
    }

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
        QCOMPARE(d->bytes(), InitBiaoGe({u"姓名"_qs, u"地址"_qs}).bytes());
        for (const QString &bad : {u"a/b"_qs, u"a\\b"_qs, u".hidden"_qs}) {
            QVERIFY(!files.designFor(bad, {}, &error));
            QVERIFY2(error.contains(bad), qPrintable(error));
        }
        ReportDesign wide = InitBiaoGe({u"姓名"_qs});
        wide.setColumn(0, {u"姓名"_qs, u"宽"_qs, u"左齐"_qs});
        QVERIFY(Writebg(files.designPath(u"坏宽"_qs), wide, &error));
        QVERIFY(!files.designFor(u"坏宽"_qs, {}, &error));
        QVERIFY2(error.contains(u"“宽”不是数字"_qs) && error.contains(u"坏宽.tbl"_qs), qPrintable(error));

        QVERIFY(files.writeDesignList({u"甲"_qs, u"乙"_qs}));
        QCOMPARE(files.designList(), (QStringList{u"甲"_qs, u"乙"_qs}));
        QVERIFY(files.setCurrentDesign(u"乙"_qs));
        QCOMPARE(files.currentDesign(), u"乙"_qs);
    }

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
        QVERIFY(!files.printPage());
        QVERIFY(files.writePrintPage(range));
        QCOMPARE(core::readListFile(folder.settings() + u"printPage"_qs), lines);
        QCOMPARE(files.printPage(), range);
        QVERIFY(files.removePrintPage());
        QVERIFY(!files.printPage());
    }

    void rangePages_data()
    {
        QTest::addColumn<PrintRange>("range");
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("printed");
        QTest::newRow("2-9 odd") << PrintRange{PrintRange::Select, 2, 9} << 1 << 12 << QList<int>{3, 5, 7, 9};
        QTest::newRow("2-9 even") << PrintRange{PrintRange::Select, 2, 9} << 2 << 12 << QList<int>{2, 4, 6, 8};
        QTest::newRow("5-8 of 6") << PrintRange{PrintRange::Select, 5, 8} << 0 << 6 << QList<int>{5, 6};
        QTest::newRow("8-9 of 6") << PrintRange{PrintRange::Select, 8, 9} << 0 << 6 << QList<int>{6};
        QTest::newRow("all") << PrintRange{PrintRange::All, 1, 1} << 0 << 3 << QList<int>{1, 2, 3};
        QTest::newRow("current") << PrintRange{PrintRange::Current, 1, 1} << 0 << 3 << QList<int>{2};
        QTest::newRow("current, odd only") << PrintRange{PrintRange::Current, 1, 1} << 1 << 3 << QList<int>{};
    }

    void rangePages()
    {
        QFETCH(PrintRange, range);
        QFETCH(int, filter);
        QFETCH(int, pages);
        QFETCH(QList<int>, printed);
        QCOMPARE(print::rangePages(range, 2, pages, PageFilter(filter)), printed);
        QVERIFY(!checkRange(range));
        QCOMPARE(checkRange(PrintRange{PrintRange::Select, 3, 2}), u"打印范围设定错误！"_qs);
    }

    void geometry_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("rowSlots");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<int>("pagesOf50");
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
        QCOMPARE(g->dataRows, rowSlots - 1);
        QCOMPARE(g->lineY(1), double(top));
        QCOMPARE(g->lineY(rowSlots + 1), bottom);
        QCOMPARE(g->bottom(), bottom);
        QCOMPARE(g->columnLines, (QList<double>{15, 35, 65, 115}));
        QCOMPARE(g->width, 100.0);
        QCOMPARE(reportPageCount(50, g->dataRows), pagesOf50);
        QCOMPARE(reportPageCount(0, g->dataRows), 1);
        QCOMPARE(reportPageCount(48, 24), 2);
        QCOMPARE(reportPageCount(49, 24), 3);
    }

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
        QVERIFY(!JiSuanLineWeiZHi(d, &error));
        QCOMPARE(error, u"表格行高或页边距设置错误，每页放不下一行数据！"_qs);
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
