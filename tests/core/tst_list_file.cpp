/*
 * Tests the list file helpers against real files in a fresh temporary folder: writeListFile,
 * readListFile, readFirstLine and writeSingleValue. Each data-driven test pairs exact file bytes,
 * given as hex or raw, with the string list they stand for, so both the encoding and the line
 * breaks are checked byte for byte. Writing is checked by reading the bytes back. Reading is
 * checked by first laying the bytes down with putBytes. The name tests feed the same reader both
 * GBK and UTF-8 input.
 */
#include "core/list_file.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace core;
using namespace Qt::StringLiterals;

class TestListFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writesGbkWithCrLf_data();
    void writesGbkWithCrLf();
    void reads_data();
    void reads();
    void readsNames_data();
    void readsNames();
    void firstLine_data();
    void firstLine();
    void missingFileIsEmpty();
    void writeCreatesFolderAndReplacesContent();

private:
    QByteArray fileBytes(const QString &path);
    void putBytes(const QString &path, const QByteArray &bytes);

    // Replaced before every test function by init, so each test writes into an empty folder and
    // the previous folder goes away with the old QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestListFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestListFile::fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields a marker instead of empty bytes, so a missing file can
    // never pass as the expected empty content of the "empty list" row.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void TestListFile::putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Checks that the full length was written, so a short write fails here rather than as a
    // puzzling mismatch when the file is read later.
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestListFile::writesGbkWithCrLf_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("hex");

    // In the expected bytes every item ends with the CR LF pair 0d0a, the last one included, and
    // the Chinese items are expected in GBK.
    QTest::newRow("chinese and latin") << QStringList{u"中文"_s, u"abc"_s}
                                       << QByteArray("d6d0cec40d0a6162630d0a");
    QTest::newRow("inner empty line") << QStringList{u"客户"_s, QString(), u"数据"_s}
                                      << QByteArray("bfcdbba70d0a0d0acafdbedd0d0a");
    // One empty item writes a single line break, while the empty list below writes no bytes at
    // all; readListFile must tell the two apart on the way back.
    QTest::newRow("one empty item") << QStringList{QString()} << QByteArray("0d0a");
    QTest::newRow("empty list") << QStringList{} << QByteArray("");
}

void TestListFile::writesGbkWithCrLf()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, hex);
    const QString path = m_dir->filePath(u"list.Cfg"_s);

    QVERIFY(writeListFile(path, lines));
    QCOMPARE(fileBytes(path).toHex(), hex);
    // Round trip: the list read back must equal the list written, empty items included.
    QCOMPARE(readListFile(path), lines);
}

void TestListFile::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("gbk crlf") << QByteArray::fromHex("d6d0cec40d0a6162630d0a")
                              << QStringList{u"中文"_s, u"abc"_s};
    // Lines ending in a bare LF, or a last line with no break after it, read the same as CR LF
    // lines.
    QTest::newRow("gbk lf only") << QByteArray::fromHex("d6d0cec40a6162630a")
                                 << QStringList{u"中文"_s, u"abc"_s};
    QTest::newRow("no final line break") << QByteArray("a\r\nb")
                                         << QStringList{u"a"_s, u"b"_s};
    // UTF-8 input is read too, with or without a leading byte order mark, and the mark never
    // becomes part of the first item.
    QTest::newRow("utf-8") << QByteArray::fromHex("e4b8ade696870a78797a0a")
                           << QStringList{u"中文"_s, u"xyz"_s};
    QTest::newRow("utf-8 with bom crlf") << QByteArray::fromHex("efbbbfe5aea2e688b70d0a")
                                         << QStringList{u"客户"_s};
    QTest::newRow("ascii with bom") << QByteArray::fromHex("efbbbf610d0a")
                                    << QStringList{u"a"_s};
    // Empty lines are kept as empty items, but an empty file gives an empty list, not one empty
    // item.
    QTest::newRow("blank lines kept") << QByteArray("\r\n\r\nx\r\n")
                                      << QStringList{QString(), QString(), u"x"_s};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

void TestListFile::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = m_dir->filePath(u"list.Cfg"_s);
    putBytes(path, bytes);

    QCOMPARE(readListFile(path), lines);
}

// Names the program writes in GBK come back as written, also those whose GBK bytes happen to be
// valid UTF-8 ("校准" is d0a3 d7bc); CJK names saved as UTF-8 by hand are still read.
void TestListFile::readsNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("utf8");

    for (const QString &name : {u"校准"_s, u"纸张"_s, u"县市"_s, u"客户基本数据"_s, u"上海浦东新区"_s,
                                u"北京某某科技有限公司"_s})
        QTest::addRow("gbk %s", qPrintable(name)) << name << false;
    for (const QString &name : {u"客"_s, u"中文"_s, u"公司名称"_s, u"申通快递"_s, u"北京某某科技有限公司"_s,
                                u"客户通讯录设置"_s})
        QTest::addRow("utf-8 %s", qPrintable(name)) << name << true;
}

void TestListFile::readsNames()
{
    QFETCH(QString, name);
    QFETCH(bool, utf8);
    QStringEncoder gbk("GBK");
    // Depending on the row, the same name is written either as GBK bytes or as UTF-8.
    const QByteArray encoded = utf8 ? name.toUtf8() : QByteArray(gbk(name));
    const QString path = m_dir->filePath(u"names.Cfg"_s);
    // Two copies, each ending in CR LF, so both readListFile and readFirstLine see the name as a
    // complete line.
    putBytes(path, encoded + "\r\n" + encoded + "\r\n");

    QCOMPARE(readListFile(path), (QStringList{name, name}));
    QCOMPARE(readFirstLine(path), std::optional<QString>(name));
}

void TestListFile::firstLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    QTest::newRow("first of several") << QByteArray::fromHex("d6d0cec40d0a6162630d0a") << true
                                      << u"中文"_s;
    // Without a line break, the whole content counts as the first line.
    QTest::newRow("without line break") << QByteArray("3") << true << u"3"_s;
    // An empty first line is present but empty, unlike an empty file, which has no first line at
    // all.
    QTest::newRow("empty first line") << QByteArray("\r\nb\r\n") << true << QString();
    QTest::newRow("empty file") << QByteArray() << false << QString();
}

void TestListFile::firstLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, present);
    QFETCH(QString, value);
    const QString path = m_dir->filePath(u"moren"_s);
    putBytes(path, bytes);

    const std::optional<QString> line = readFirstLine(path);
    QCOMPARE(line.has_value(), present);
    // The value is compared only when a line is expected, since an empty optional must not be
    // dereferenced.
    if (present)
        QCOMPARE(*line, value);
}

void TestListFile::missingFileIsEmpty()
{
    // Neither the file nor its folder exists, and both readers must treat that as empty rather
    // than fail.
    const QString path = m_dir->filePath(u"absent/none.Cfg"_s);
    QCOMPARE(readListFile(path), QStringList{});
    QVERIFY(!readFirstLine(path).has_value());
}

void TestListFile::writeCreatesFolderAndReplacesContent()
{
    // The folders set and tj do not exist yet, so writeListFile must create them.
    const QString path = m_dir->filePath(u"set/tj/moren_xinfeng"_s);
    QVERIFY(writeListFile(path, {u"a"_s, u"b"_s, u"c"_s}));
    // writeSingleValue replaces the three earlier lines, so the expected bytes hold one GBK value
    // and a single CR LF.
    QVERIFY(writeSingleValue(path, u"顺丰"_s));

    QCOMPARE(fileBytes(path), QByteArray::fromHex("cbb3b7e10d0a"));
    QCOMPARE(readFirstLine(path), std::optional<QString>(u"顺丰"_s));
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_list_file.moc"
