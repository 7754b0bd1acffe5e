// The .mdb, .xls and .xlsx readers and the .xlsx writer on real files.

#include "transfer/source_reader.h"
#include "transfer/xlsx_reader.h"
#include "transfer/xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace transfer;

namespace {

// Looks in each folder of the build-time VELBOR_FIXTURE_DIRS list, split on '|', and returns the
// absolute path of the first folder that holds testV1997.mdb.
QString fixtureDir()
{
    for (const QString &dir : QStringLiteral(VELBOR_FIXTURE_DIRS).split(u'|'))
        if (QFileInfo::exists(dir + QStringLiteral("/testV1997.mdb")))
            return QDir(dir).absolutePath();
    // An empty result means no candidate folder holds the fixtures, and REQUIRE_FIXTURES turns
    // that into a skip.
    return {};
}

// Declares a local QString with the given name. When no fixture folder is found it skips the
// calling test, because QSKIP returns from that test function.
#define REQUIRE_FIXTURES(dir)                                                                                   \
    const QString dir = fixtureDir();                                                                           \
    if (dir.isEmpty())                                                                                          \
        QSKIP("the Access test databases (shared/fixtures beside the repository) are not on this machine");

// Drains the selected table by calling next until it returns false. The same row list is reused,
// so each appended copy is the row as that call left it.
QList<QVariantList> readAll(SourceReader &reader)
{
    QList<QVariantList> rows;
    QVariantList row;
    while (reader.next(row))
        rows << row;
    return rows;
}

// Turns a row into text for comparison. Null values become NULL, so an empty cell can be told
// apart from an empty string. Everything else goes through valueText, which valueTextForms tests
// directly.
QStringList texts(const QVariantList &row)
{
    QStringList out;
    for (const QVariant &v : row)
        out << (v.isNull() ? QStringLiteral("NULL") : valueText(v));
    return out;
}

// Writes a zip archive from (name, content) pairs.
void writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &entries)
{
    int error = 0;
    // ZIP_TRUNCATE empties an existing archive, so a test that reuses one file name for each data
    // row starts from nothing every time.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    // zip_source_buffer with freep 0 neither copies nor frees the bytes, and libzip reads them
    // only in zip_close. keep holds a QByteArray sharing each content until then.
    std::vector<QByteArray> keep;
    for (const auto &[name, content] : entries) {
        keep.push_back(content);
        zip_source_t *s = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        QVERIFY(zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // zip_close is where the entries are written out, so a nonzero result means the archive is not
    // complete on disk.
    QCOMPARE(zip_close(z), 0);
}

} // namespace

// Each slot is one test. A slot ending in _data supplies rows that QTest feeds to the slot with
// the same name minus the suffix.
class TestTransferIo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valueTextForms_data();
    void valueTextForms();
    void accessJet3();
    void accessJet4Unicode();
    void xlsxBuiltByHand();
    void xlsxRowsIntoOneBuffer();
    void xlsxMarkup_data();
    void xlsxMarkup();
    void xlsxWrittenAndReadBack_data();
    void xlsxWrittenAndReadBack();
    void xlsFromXlwt();
    void badFiles_data();
    void badFiles();
    void damagedAccessCopies_data();
    void damagedAccessCopies();
    void writerRefusesOverlongCell();
    void writerTakesUtf8();
    void writerLeavesNothingWhenAbandoned();
    void writerIntoUnwritableFolder();

private:
    // One temporary folder serves every test and is removed when the object is destroyed. Tests
    // give their files distinct names inside it, and several check afterwards that no name
    // containing .tmp is left.
    QTemporaryDir tmp_;
};

// moc reads the class above; it stumbles over raw strings, so they come after it.
namespace {

// The first relationship targets its sheet relative to xl, while rId9 uses an absolute target
// starting with /xl, so the reader must resolve both forms. rId9 leads to the empty sheet.
const char *const Rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/other.xml"/>
</Relationships>)";

// The two sheets, 客户 then 空表, are tied to the relationships above by r:id. The reader's table list
// keeps this order.
const char *const Workbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="客户" sheetId="1" r:id="rId1"/><sheet name="空表" sheetId="2" r:id="rId9"/></sheets></workbook>)";

// The third item is rich text in two runs plus an rPh phonetic run. The expected cell text 北京公司
// shows that the runs are joined and the phonetic text is dropped.
const char *const Shared = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">
<si><t>公司名称</t></si><si><t>手机</t></si><si><r><t>北京</t></r><r><t xml:space="preserve">公司</t></r><rPh><t>ペキン</t></rPh></si><si><t>日期</t></si></sst>)";

// Style index 1 uses built-in format 14 and index 2 uses custom format 164, both date forms. So
// serial 36526 reads as 2000-01-01, and 36526.5 reads as 2000-01-01 12:00:00.
const char *const Styles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy/m/d\ h:mm"/></numFmts>
<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

// Row 1 names A, B, D (C unnamed); row 3 is missing; cells placed by reference with a gap.
const char *const Sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="D1" t="s"><v>3</v></c></row>
<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>13800138000</v></c><c r="C2" t="b"><v>1</v></c><c r="D2" s="1"><v>36526</v></c></row>
<row r="4"><c r="A4" t="inlineStr"><is><t>内联</t></is></c><c r="B4"><f>6*2</f><v>12</v></c><c r="C4" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="D4" s="2"><v>36526.5</v></c></row>
<row r="5"><c r="B5"><v>0.1</v></c><c r="E5"><v>5</v></c></row>
</sheetData></worksheet>)";

// The sheetData is empty, with no header row, so the sheet has neither columns nor rows.
const char *const EmptySheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";

} // namespace

// Numbers print without an exponent and without a trailing .0 on whole values. So 1e20 comes out
// as 21 digits, and a phone number held as a double keeps every digit. Booleans print as True or
// False.
void TestTransferIo::valueTextForms_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("phone") << QVariant(13800138000.0) << "13800138000";
    QTest::newRow("whole") << QVariant(12.0) << "12";
    QTest::newRow("fraction") << QVariant(444.555) << "444.555";
    QTest::newRow("small") << QVariant(0.1) << "0.1";
    QTest::newRow("negative") << QVariant(-3.5) << "-3.5";
    QTest::newRow("large") << QVariant(1e20) << "100000000000000000000";
    QTest::newRow("bool") << QVariant(true) << "True";
    // Text passes through unchanged, leading zero included.
    QTest::newRow("text") << QVariant(QStringLiteral("0571")) << "0571";
}

void TestTransferIo::valueTextForms()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(valueText(value), text);
}

void TestTransferIo::accessJet3()
{
    REQUIRE_FIXTURES(dir);
    // openSource picks the reader from the file. This fixture's tables come back in the order
    // listed.
    auto reader = openSource(dir + "/testV1997.mdb");
    QCOMPARE(reader->tables(), QStringList({"Table1", "Table2", "Table3", "Table4"}));
    reader->select("Table1");
    QCOMPARE(reader->columns(), QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
    QCOMPARE(reader->rowCount(), 2);
    const auto rows = readAll(*reader);
    QCOMPARE(rows.size(), 2);
    // Dates compare as yyyy-MM-dd, zero numbers as 0 and booleans as False or True.
    QCOMPARE(texts(rows[0]), QStringList({"a", "b", "0", "0", "0", "0", "1981-12-12", "0", "False"}));
    QCOMPARE(texts(rows[1]),
             QStringList({"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555", "1974-09-21", "3.5", "True"}));
    // Column F stays a double rather than being turned into text.
    QCOMPARE(rows[1][5].typeId(), QMetaType::Double);
    // For Access, rowPlace names the record by the number it is given. The sheet readers below add
    // one to it for the header row.
    QCOMPARE(reader->rowPlace(2), "第2条记录");

    // Table2 has 89 columns and no rows, so next must return false on the first call.
    reader->select("Table2");
    QCOMPARE(reader->columns().size(), 89);
    QCOMPARE(reader->columns().last(), "column89");
    QCOMPARE(reader->rowCount(), 0);
    QVariantList row;
    QVERIFY(!reader->next(row));
}

void TestTransferIo::accessJet4Unicode()
{
    REQUIRE_FIXTURES(dir);
    auto reader = openSource(dir + "/testUnicodeCompV2003.mdb");
    QCOMPARE(reader->tables(), QStringList({"Table"}));
    reader->select("Table");
    QCOMPARE(reader->columns(), QStringList({"ID", "Unicode"}));
    const auto rows = readAll(*reader);
    QCOMPARE(rows.size(), 8);
    QCOMPARE(rows[1][1].toString(), "ääkkösiä");
    QCOMPARE(rows[2][1].toString(), "Мир");
    QCOMPARE(rows[4][1].toString(), "漢字仮名交じり文");
    QString all;
    // The last row holds every character from 1 to 0xFF. Building the same string here checks that
    // none is lost or changed.
    for (char16_t c = 1; c <= 0xFF; ++c)
        all += QChar(c);
    QCOMPARE(rows[7][1].toString(), all);
}

// The workbook above: sheet 客户 with shared and inline strings, numbers, a date and a gap, and
// the empty sheet 空表.
static void writeHandBuiltWorkbook(const QString &path)
{
    // Entries are stored under the paths the relationships name. sheet1.xml is reached through the
    // relative target and other.xml through the absolute one.
    writeZip(path, {{"xl/_rels/workbook.xml.rels", Rels},
                    {"xl/workbook.xml", Workbook},
                    {"xl/sharedStrings.xml", Shared},
                    {"xl/styles.xml", Styles},
                    {"xl/worksheets/sheet1.xml", Sheet},
                    {"xl/worksheets/other.xml", EmptySheet}});
}

void TestTransferIo::xlsxBuiltByHand()
{
    const QString path = tmp_.filePath("手工.xlsx");
    writeHandBuiltWorkbook(path);
    auto reader = openSource(path);
    QCOMPARE(reader->tables(), QStringList({"客户", "空表"}));
    reader->select("客户");
    // The header row names A, B and D. C has no name and becomes F3, that is F plus its one-based
    // position. E5 lies past the named columns and is dropped.
    QCOMPARE(reader->columns(), QStringList({"公司名称", "手机", "F3", "日期"}));
    // rowCount counts sheet rows 2 to 5, the missing row 3 included, which gives 4.
    QCOMPARE(reader->rowCount(), 4);
    const auto rows = readAll(*reader);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(texts(rows[0]), QStringList({"北京公司", "13800138000", "True", "2000-01-01"}));
    // The missing row 3 comes back as a row of NULLs, so later rows keep their sheet positions.
    QCOMPARE(texts(rows[1]), QStringList({"NULL", "NULL", "NULL", "NULL"}));
    // Formula cells give their cached value: 12 from the number cell and ab from the str cell.
    QCOMPARE(texts(rows[2]), QStringList({"内联", "12", "ab", "2000-01-01 12:00:00"}));
    QCOMPARE(texts(rows[3]), QStringList({"NULL", "0.1", "NULL", "NULL"}));
    // Data row 3 is sheet row 4, because the header takes row 1.
    QCOMPARE(reader->rowPlace(3), "第4行");

    reader->select("空表");
    // With no header row, the empty sheet has no columns.
    QVERIFY(reader->columns().isEmpty());
    QCOMPARE(reader->rowCount(), 0);
    QVariantList row;
    QVERIFY(!reader->next(row));
}

// The rows as an import takes them: many rows in one buffer, each cell with its kind.
void TestTransferIo::xlsxRowsIntoOneBuffer()
{
    const QString path = tmp_.filePath("缓冲.xlsx");
    writeHandBuiltWorkbook(path);
    auto reader = openSource(path);
    reader->select("客户");
    SourceRows rows;
    // readRow appends each row to the one buffer and returns false at the end, so the loop needs
    // no body.
    while (reader->readRow(rows)) {
    }
    QCOMPARE(rows.size(), 4);
    using Kind = SourceRows::Kind;
    const auto kinds = [&](qsizetype row) {
        QList<Kind> out;
        // width(row) is four for every row here, the number of named columns, even for the missing
        // row and for row 5 with its extra cell in E.
        for (int c = 0; c < rows.width(row); ++c)
            out << rows.cell(row, c).kind;
        return out;
    };
    QCOMPARE(kinds(0), QList<Kind>({Kind::Text, Kind::Number, Kind::Boolean, Kind::Text}));
    QCOMPARE(rows.text(rows.cell(0, 0)), std::string_view("北京公司"));
    // A number is stored in the cell as a double. Text is held in the buffer and read through
    // rows.text.
    QCOMPARE(rows.cell(0, 1).number, 13800138000.0);
    // Dates arrive already turned into text.
    QCOMPARE(rows.text(rows.cell(0, 3)), std::string_view("2000-01-01"));
    QCOMPARE(kinds(1), QList<Kind>(4, Kind::Empty)); // the missing row 3
    QCOMPARE(kinds(2), QList<Kind>({Kind::Text, Kind::Number, Kind::Text, Kind::Text}));
    QCOMPARE(rows.text(rows.cell(2, 0)), std::string_view("内联"));
    QCOMPARE(kinds(3), QList<Kind>({Kind::Empty, Kind::Number, Kind::Empty, Kind::Empty})); // E5 has no name
    // Column 9 lies past the row's width, and the test expects an Empty cell there rather than a
    // failure.
    QCOMPARE(rows.cell(3, 9).kind, Kind::Empty);
    // values turns a buffered row back into QVariants that match what next gives for the same row.
    QCOMPARE(texts(rows.values(2)), QStringList({"内联", "12", "ab", "2000-01-01 12:00:00"}));
}

// Sheets written by other programs: the XML forms a sheet may take, and broken markup, which fails
// the sheet with a message instead of giving rows.
void TestTransferIo::xlsxMarkup_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("cells"); // the data row; empty when the sheet is refused
    // Every case shares this header row, which gives the columns 甲 and 乙. The cases differ only in
    // what follows.
    const QByteArray head = "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>甲</t></is></c>"
                            "<c t=\"inlineStr\"><is><t>乙</t></is></c></row>";
    // Wraps a row between the shared head and the closing tags, giving a complete sheet.
    const auto sheet = [&](const QByteArray &row) { return head + row + "</sheetData></worksheet>"; };
    // Named and numeric character references are resolved, and &#x9; yields a tab.
    QTest::newRow("references") << sheet("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>&lt;a&gt;&amp;&quot;&apos;"
                                         "&#20013;&#x6587;</t></is></c><c r=\"B2\" t=\"str\"><v>x&#x9;y</v></c></row>")
                                << QStringList{"<a>&\"'中文", "x\ty"};
    // CDATA text is taken literally, so &amp; inside it stays as written. The comments and the
    // processing instruction are skipped.
    QTest::newRow("cdata, comment, instruction")
        << sheet("<!-- 注释 --><row r=\"2\"><?pi x?><c t=\"inlineStr\"><is><t><![CDATA[<b>&amp;]]></t></is></c>"
                 "<c><v>5</v><!--x--></c></row>")
        << QStringList{"<b>&amp;", "5"};
    // Starts with a UTF-8 byte order mark and uses a namespace prefix, single quotes, spaces
    // around =, a tab between attributes and a self-closing empty cell. A2 reads as NULL and the b
    // cell reads as True.
    QTest::newRow("prefixes, quotes, blanks, empty cells")
        << QByteArray("\xEF\xBB\xBF<x:worksheet xmlns:x=\"urn:x\"><x:sheetData><x:row r='1'><x:c t='inlineStr'><x:is>"
                      "<x:t>甲</x:t></x:is></x:c><x:c t='inlineStr'><x:is><x:t>乙</x:t></x:is></x:c></x:row>\n"
                      "<x:row r = '2' ><x:c r='A2'/><x:c r = \"B2\"\tt=\"b\" ><x:v >1</x:v ></x:c ></x:row></x:sheetData></x:worksheet>\n")
        << QStringList{"NULL", "True"};
    // A comment or instruction inside text splits it into pieces, which are joined, so 1 and 2
    // give 12.
    QTest::newRow("text in pieces") << sheet("<row r=\"2\"><c><v>1<!--x-->2</v></c><c t=\"inlineStr\"><is><t>a<?pi?>b</t></is></c></row>")
                                    << QStringList{"12", "ab"};
    // From here on each sheet is malformed and must raise ReadError instead of giving rows.
    QTest::newRow("mismatched end tag") << sheet("<row r=\"2\"><c t=\"inlineStr\"><is><t>x</is></t></c></row>") << QStringList();
    QTest::newRow("cut short") << head + "<row r=\"2\"><c t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData>" << QStringList();
    QTest::newRow("cut inside a tag") << head + "<row r=\"2\"><c t=\"inl" << QStringList();
    QTest::newRow("unknown entity") << sheet("<row r=\"2\"><c t=\"str\"><v>a&nbsp;b</v></c></row>") << QStringList();
    // A document type declaration is refused even though it only declares an entity.
    QTest::newRow("document type") << "<!DOCTYPE worksheet [<!ENTITY a \"b\">]>" + sheet({}) << QStringList();
    QTest::newRow("invalid UTF-8") << sheet("<row r=\"2\"><c t=\"str\"><v>\xE4\xB8</v></c></row>") << QStringList();
    QTest::newRow("unquoted attribute") << sheet("<row r=2><c><v>1</v></c></row>") << QStringList();
    // Trailing text after the document element is refused, and so is a second root element.
    QTest::newRow("text after the end") << sheet({}) + "x" << QStringList();
    QTest::newRow("second root") << sheet({}) + "<worksheet/>" << QStringList();
}

void TestTransferIo::xlsxMarkup()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, cells);
    const QString path = tmp_.filePath("标记.xlsx");
    // Only the relationships, the workbook and the one sheet are stored; the inline and number
    // cells need no shared strings or styles. 空表's file is absent, but that sheet is never
    // selected.
    writeZip(path, {{"xl/_rels/workbook.xml.rels", Rels}, {"xl/workbook.xml", Workbook}, {"xl/worksheets/sheet1.xml", sheet}});
    auto reader = openSource(path);
    // A refused sheet may throw in select or while rows are read, and both end up in the catch.
    try {
        reader->select("客户");
        QCOMPARE(reader->columns(), QStringList({"甲", "乙"}));
        const auto rows = readAll(*reader);
        // Getting here on a case that expects refusal fails the test.
        QVERIFY2(!cells.isEmpty(), "read without an error");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(texts(rows[0]), cells);
    } catch (const ReadError &e) {
        // An error on a case that expects rows fails the test and shows the message.
        QVERIFY2(cells.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("工作表客户已损坏")), qPrintable(e.message()));
    }
}

void TestTransferIo::xlsxWrittenAndReadBack_data()
{
    // Chooses whether the writer runs in constant-memory mode, which the row names pair with
    // inline strings instead of a shared string table.
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("constant memory, inline strings") << true;
}

void TestTransferIo::xlsxWrittenAndReadBack()
{
    QFETCH(bool, constantMemory);
    // The flag goes into the file name, so each data row writes its own file.
    const QString path = tmp_.filePath(QStringLiteral("导出%1.xlsx").arg(constantMemory));
    const QString long8k(8000, QChar(u'长'));
    {
        XlsxWriter writer(path, constantMemory);
        // The third header is empty, so it reads back as F3.
        writer.writeRow({"公司名称", "邮政编码", "", "备注"});
        writer.writeRow({"上海公司", "010020", "", long8k});
        // A row of empty strings is written, but it reads back as NULLs.
        writer.writeRow({"", "", "", ""});
        writer.writeRow({"a'b\"<c>&", "13800138000", "x", "tab\there"});
        QCOMPARE(writer.rowsWritten(), 4);
        // Nothing appears at the target path until commit.
        QVERIFY(!QFileInfo::exists(path));
        writer.commit();
    }
    QVERIFY(QFileInfo::exists(path));
    // After commit, no name containing .tmp is left in the folder.
    QCOMPARE(QDir(tmp_.path()).entryList(QDir::Hidden | QDir::Files).filter(".tmp"), QStringList());
    auto reader = openSource(path);
    reader->select(reader->tables().value(0));
    QCOMPARE(reader->columns(), QStringList({"公司名称", "邮政编码", "F3", "备注"}));
    const auto rows = readAll(*reader);
    // The header row becomes the columns, which leaves three data rows.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(texts(rows[0]), QStringList({"上海公司", "010020", "NULL", long8k}));
    // 010020 is written as text, not converted to a number, so its leading zero survives.
    QCOMPARE(rows[0][1].typeId(), QMetaType::QString);
    QCOMPARE(texts(rows[1]), QStringList({"NULL", "NULL", "NULL", "NULL"}));
    QCOMPARE(texts(rows[2]), QStringList({"a'b\"<c>&", "13800138000", "x", "tab\there"}));
}

void TestTransferIo::xlsFromXlwt()
{
    const QString path = tmp_.filePath("旧格式.xls");
    // The script needs Python 3 with xlwt. It writes a header with an empty third name, a date
    // with a yyyy-mm-dd format, and an empty second sheet.
    const QString script = QStringLiteral(R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('名录')
for c, name in enumerate(['公司名称', '手机', '', '日期', '金额']):
    if name: ws.write(0, c, name)
ws.write(1, 0, '杭州公司'); ws.write(1, 1, 13800138000); ws.write(1, 3, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str='yyyy-mm-dd')); ws.write(1, 4, 12.0)
ws.write(2, 0, 'abc'); ws.write(2, 4, 0.5)
wb.add_sheet('第二页')
wb.save(sys.argv[1])
)");
    QProcess python; // Debian's python3, which has python3-xlwt
    python.start("/usr/bin/python3", {"-c", script, path});
    // Allows a minute for the script to finish. The exit-code check shows stderr if it fails.
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    auto reader = openSource(path);
    QCOMPARE(reader->tables(), QStringList({"名录", "第二页"}));
    reader->select("名录");
    QCOMPARE(reader->columns(), QStringList({"公司名称", "手机", "F3", "日期", "金额"}));
    QCOMPARE(reader->rowCount(), 2);
    const auto rows = readAll(*reader);
    QCOMPARE(rows.size(), 2);
    // The date comes back as 2024-02-29, and 12.0 comes back as 12.
    QCOMPARE(texts(rows[0]), QStringList({"杭州公司", "13800138000", "NULL", "2024-02-29", "12"}));
    // Cells the script did not write in the third sheet row come back as NULL.
    QCOMPARE(texts(rows[1]), QStringList({"abc", "NULL", "NULL", "NULL", "0.5"}));
    // The same rule as the xlsx reader applies: data row 2 is sheet row 3.
    QCOMPARE(reader->rowPlace(2), "第3行");
}

void TestTransferIo::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Each row gives a file name, its bytes and a piece of text the error message must contain.
    QTest::newRow("text renamed .xlsx") << "文本.xlsx" << QByteArray("公司名称,手机\n") << "不是有效的xlsx工作簿";
    QTest::newRow("text renamed .xls") << "文本.xls" << QByteArray("公司名称,手机\n") << "不是有效的Excel工作簿";
    QTest::newRow("text renamed .mdb") << "文本.mdb" << QByteArray(5000, 'x') << "不是有效的ACCESS数据库";
    // Eight fixed header bytes, zeros up to 512 bytes, then the stream name EncryptionInfo in
    // UTF-16. The reader must report a password rather than a bad workbook.
    QByteArray encrypted("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    encrypted += QByteArray(504, '\0');
    const QString stream = QStringLiteral("EncryptionInfo");
    encrypted += QByteArray(reinterpret_cast<const char *>(stream.utf16()), stream.size() * 2);
    QTest::newRow("encrypted workbook") << "加密.xlsx" << encrypted << "设有密码";
    // A zero-length file.
    QTest::newRow("empty .xlsx") << "空.xlsx" << QByteArray() << "不是有效的xlsx工作簿";
    // The reader does not know the extension itself.
    QTest::newRow("unknown kind") << "名录.csv" << QByteArray("a,b\n") << "不能识别文件";
}

void TestTransferIo::badFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = tmp_.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // Reading every table is inside the try, so errors raised only on select or while reading
    // still count.
    try {
        auto reader = openSource(path);
        for (const QString &table : reader->tables()) {
            reader->select(table);
            readAll(*reader);
        }
        // Getting here means the bad file was accepted.
        QFAIL("no error");
    } catch (const ReadError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // The message must also name the file's path.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

void TestTransferIo::damagedAccessCopies_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("damage");
    // Gives four rows: both fixtures, each one truncated and each one garbled.
    for (const char *file : {"testV1997.mdb", "testUnicodeCompV2003.mdb"})
        for (const char *damage : {"truncated", "garbled"})
            QTest::addRow("%s %s", file, damage) << QString::fromLatin1(file) << QString::fromLatin1(damage);
}

// A damaged copy either reads (what it still holds) or says why; it never brings the client down.
void TestTransferIo::damagedAccessCopies()
{
    QFETCH(QString, fixture);
    QFETCH(QString, damage);
    REQUIRE_FIXTURES(dir);
    QFile source(dir + "/" + fixture);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Truncation keeps the first third of the file. Garbling XORs every seventh byte from offset
    // 4096 onward with 0x5A and leaves the first 4096 bytes as they were.
    if (damage == "truncated")
        bytes.truncate(bytes.size() / 3);
    else
        for (qsizetype i = 4096; i < bytes.size(); i += 7)
            bytes[i] = char(bytes[i] ^ 0x5A);
    const QString path = tmp_.filePath(damage + fixture);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    // The test passes if reading succeeds or throws ReadError naming the path. Any other
    // exception, or a crash, fails it.
    try {
        auto reader = openSource(path);
        for (const QString &table : reader->tables()) {
            reader->select(table);
            readAll(*reader);
        }
    } catch (const ReadError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

void TestTransferIo::writerRefusesOverlongCell()
{
    const QString path = tmp_.filePath("过长.xlsx");
    try {
        XlsxWriter writer(path);
        writer.writeRow({"公司名称", "备注"});
        // 32768 characters is one more than the 32767 the message must name. The message must also
        // name the column in brackets.
        writer.writeRow({"a", QString(32768, QChar(u'x'))});
        QFAIL("no error");
    } catch (const WriteError &e) {
        QVERIFY2(e.message().contains("[备注]") && e.message().contains("32767"), qPrintable(e.message()));
    }
    // The writer is destroyed during unwinding without a commit, so neither the target nor a
    // temporary file is left.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(tmp_.path()).entryList(QDir::Hidden | QDir::Files).filter(".tmp"), QStringList());
}

// Cells handed over in UTF-8: the limit counts characters, not bytes, and bytes that are not UTF-8
// are written as QString reads them.
void TestTransferIo::writerTakesUtf8()
{
    const QString path = tmp_.filePath("字节.xlsx");
    // 20000 characters take 60000 bytes in UTF-8. That is over 32767 bytes but under 32767
    // characters, so the row must be accepted.
    const QString wide(20000, QChar(u'长'));
    const QByteArray wideUtf8 = wide.toUtf8();
    {
        XlsxWriter writer(path);
        writer.writeRow({"名称", "备注", "空"});
        // The cells are byte views: bytes that are not valid UTF-8, the long UTF-8 text, and an
        // empty view that reads back as NULL.
        const QByteArrayView cells[] = {"a\xff" "b\xe9", wideUtf8, {}};
        writer.writeRow(cells);
        writer.commit();
    }
    auto reader = openSource(path);
    reader->select(reader->tables().value(0));
    const auto rows = readAll(*reader);
    QCOMPARE(rows.size(), 1);
    // The invalid bytes are expected back exactly as QString::fromUtf8 decodes them.
    QCOMPARE(texts(rows[0]), QStringList({QString::fromUtf8("a\xff" "b\xe9"), wide, "NULL"}));
}

void TestTransferIo::writerLeavesNothingWhenAbandoned()
{
    // A file already sits at the target path.
    const QString path = tmp_.filePath("已有.xlsx");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    {
        // The writer is destroyed without a commit at the end of this block.
        XlsxWriter writer(path);
        writer.writeRow({"a"});
    }
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    // The old content survives, so an abandoned writer does not replace the file.
    QCOMPARE(check.readAll(), QByteArray("old"));
    QCOMPARE(QDir(tmp_.path()).entryList(QDir::Hidden | QDir::Files).filter(".tmp"), QStringList());
}

void TestTransferIo::writerIntoUnwritableFolder()
{
    // Permission bits do not stop root, so no failure could be expected.
    if (geteuid() == 0)
        QSKIP("root writes into any folder");
    QDir(tmp_.path()).mkdir("只读");
    const QString folder = tmp_.filePath("只读");
    // The owner may read and enter the folder but not create files in it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // The error may come from the constructor, from writeRow or from commit; WriteError from any
    // of them passes.
    QVERIFY_THROWS_EXCEPTION(WriteError, {
        XlsxWriter writer(folder + "/x.xlsx");
        writer.writeRow({"a"});
        writer.commit();
    });
    // Gives write permission back so that the temporary folder can be removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs without a GUI application, since none of these tests opens a window.
QTEST_GUILESS_MAIN(TestTransferIo)
#include "tst_transfer_io.moc"
