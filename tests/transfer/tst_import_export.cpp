// Importing Access, .xls and .xlsx files into a directory table and exporting tables and working
// copies to .xlsx workbooks, against a real server.

#include "core/prompt_service.h"
#include "support/server_fixture.h"
#include "transfer/export_job.h"
#include "transfer/import_job.h"
#include "transfer/source_reader.h"
#include "transfer/xlsx_writer.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace transfer;

// One server and one logged-in data module serve every test, so tables, the 访问记录 log and file
// state carry over between slots. QtTest runs the slots in declaration order.
// exportWorkingCopyOnly and exportCancelLeavesNoFile rely on the table 导出甲 made by exportAllPages
// earlier.
class TestImportExport : public QObject {
    Q_OBJECT

    testing::ServerFixture server_;
    core::MainState state_;
    data::WorkingCopyLists lists_;
    // state_ and lists_ are declared before dm_, so they are constructed before it receives
    // references to them.
    data::TDataModule1 dm_{state_, lists_};
    QTemporaryDir tmp_;

    void exec(const QString &sql) { dm_.sk.execute("runsql_dp", sql); }
    // Reads the first field of the first row. An empty result gives an empty string, which
    // converts to 0.
    qint64 scalar(const QString &sql) { return testing::rowsOf(dm_.sk, sql).value(0).toLongLong(); }
    QStringList column(const QString &sql) { return testing::rowsOf(dm_.sk, sql); }
    void makeTable(const QString &name, int rows)
    {
        // Copies the template table's columns with no rows, then inserts in statements of at most
        // 1000 rows. For 2500 rows that is 1–1000, 1001–2000 and 2001–2500. The postal code is '0'
        // plus i modulo 100000 padded to five digits, so 1 gives 000001 and 7001 gives 007001.
        exec("select top 0 *  into " + name + " from  默认表结构");
        for (int done = 0; done < rows; done += 1000) {
            QStringList values;
            for (int i = done + 1; i <= std::min(rows, done + 1000); ++i)
                values << QStringLiteral("('公司%1', '0%2')").arg(i).arg(i % 100000, 5, 10, QChar(u'0'));
            exec("insert into " + name + " (公司名称, 邮政编码) values " + values.join(','));
        }
    }
    // Counts import entries in the access log. Tests compare it before and after to show that a
    // failed import logged nothing.
    qint64 importRecords() { return scalar("select count(*) from 访问记录 where 访问内容 like '导入数据%'"); }

    // A workbook with a header and rows, written through the writer.
    QString workbook(const QString &name, const QStringList &header, const QList<QStringList> &rows)
    {
        const QString path = tmp_.filePath(name);
        XlsxWriter writer(path);
        writer.writeRow(header);
        for (const QStringList &row : rows)
            writer.writeRow(row);
        writer.commit();
        return path;
    }

    ImportMapping mappingFor(SourceReader &reader, const QString &table)
    {
        ImportMapping mapping;
        // Setting the source columns after the standard fields fills numbers with the preset
        // matches that presetNumbers checks.
        mapping.setStandardFields(standardFields(table));
        mapping.setSourceColumns(reader.columns());
        return mapping;
    }

    QStringList standardFields(const QString &table)
    {
        // A zero-row query returns only the column names. The identity column ID is removed
        // because it is never imported into.
        data::ClientDataSet d("d", "runsql_dp", -1);
        d.setConnection(&dm_.sk);
        d.setCommandText("select top 0 * from " + table);
        d.open();
        QStringList fields = d.fieldNames();
        fields.removeAll("ID");
        return fields;
    }

    bool import(const QString &path, const QString &table, const std::function<void(ImportMapping &)> &edit = {},
                std::function<bool(qint64)> progress = {})
    {
        // Always reads the first table or sheet of the source. edit can replace the preset
        // numbers, and a progress callback that returns false cancels the job.
        auto reader = openSource(path);
        reader->select(reader->tables().value(0));
        ImportMapping mapping = mappingFor(*reader, table);
        if (edit)
            edit(mapping);
        ImportJob job(dm_, state_);
        job.progress = std::move(progress);
        return job.run(*reader, mapping, table);
    }

    QList<QVariantList> readBack(const QString &path)
    {
        auto reader = openSource(path);
        reader->select(reader->tables().value(0));
        // Row 0 holds the column names, so the list has one more entry than the data rows.
        QList<QVariantList> rows{QVariantList()};
        for (const QString &c : reader->columns())
            rows[0] << c;
        QVariantList row;
        while (reader->next(row))
            rows << row;
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every other slot depends on this login: dm_ connects, logs in to account set test as
        // admin, opens the account row and opens the access record.
        QVERIFY(server_.isRunning());
        QVERIFY(tmp_.isValid());
        state_.loginUser = "admin";
        dm_.host = server_.host();
        dm_.port = server_.port();
        dm_.connect();
        dm_.callServer("testmima", testing::loginArgument("test", "admin", "1"));
        dm_.zh.setCommandText("Select * from 员工账号,组权限\r\nwhere 用户名称 ='admin'\r\nand 密码 ='1'\r\nand 组名=所属组名");
        dm_.zh.open();
        dm_.openAccessRecord();
    }

    void presetNumbers()
    {
        ImportMapping m;
        m.setStandardFields({"公司名称", "Email", "手机"});
        m.setSourceColumns({" email ", "手机", "未知", "公司名称 "});
        // Each source column gets the 1-based position of the standard field it names, with spaces
        // and letter case ignored. So " email " maps to Email (2) and "公司名称 " maps to 1. A column
        // with no match gets 0.
        QCOMPARE(m.numbers, QStringList({"2", "3", "0", "1"}));
        QStringList many;
        for (int i = 1; i <= 75; ++i)
            many << QString("列%1").arg(i);
        // Only the first 60 of the 75 source columns are kept, and numbers shrinks with them.
        m.setSourceColumns(many);
        QCOMPARE(m.sourceColumns().size(), 60);
        QCOMPARE(m.numbers.size(), 60);
    }

    void mappingChecks_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("message");
        // With three standard fields the accepted numbers are 0 to 3. An empty entry is accepted,
        // as the "fine" row shows, but a mapping of all zeros is refused.
        QTest::newRow("all zero") << QStringList{"0", "0"}
                                  << "导入数据项目没有填写对应号码！\n在对应号中填入左边的数据库标准项目中的项目名称前面的序号";
        QTest::newRow("text") << QStringList{"1", "a"} << "对应号必须是0到3之间的整数！";
        QTest::newRow("too large") << QStringList{"4", "0"} << "对应号必须是0到3之间的整数！";
        QTest::newRow("negative") << QStringList{"-1", "1"} << "对应号必须是0到3之间的整数！";
        QTest::newRow("fine") << QStringList{"3", ""} << "";
    }

    void mappingChecks()
    {
        QFETCH(QStringList, numbers);
        QFETCH(QString, message);
        ImportMapping m;
        m.setStandardFields({"a", "b", "c"});
        m.setSourceColumns({"x", "y"});
        m.numbers = numbers;
        QCOMPARE(m.check().value_or(QString()), message);
    }

    void importXlsxWithPresetNames()
    {
        makeTable("导入甲", 0);
        // The header checks matching that ignores spaces and case. The apostrophe checks quoting
        // of values, and the blank cells must arrive as NULL. 录入, 对勾 and 密级 are expected to be
        // filled without any source column.
        const QString path = workbook("名录.xlsx", {"公司名称", " 手机 ", "邮政编码", "EMAIL", "其他"},
                                      {{"北京公司", "13800138000", "010020", "a@b.cn", "x"},
                                       {"上海'公司", "", "200000", "", ""}});
        core::ScopedPrompts prompts;
        QVERIFY2(import(path, "导入甲"), qPrintable(prompts->notices.join('|')));
        QCOMPARE(prompts->notices, QStringList({"共完成2条数据导入完成"}));
        QCOMPARE(column("select 公司名称, 手机, 邮政编码, Email, 录入, 对勾, 密级 from 导入甲 order by ID"),
                 QStringList({"北京公司|13800138000|010020|a@b.cn|admin|√|0", "上海'公司|NULL|200000|NULL|admin|√|0"}));
        QCOMPARE(scalar("select count(*) from 导入甲 where 录入日期 is null"), 0);
        QCOMPARE(column("select sql语句 from 访问记录 where 访问内容 = '导入数据到数据表文件:导入甲'"),
                 QStringList({"共导入：2 条"}));
        // A successful import must leave both flags as they were.
        QVERIFY(!state_.unsavedChanges);
        QVERIFY(!dm_.suppressEntryForms);
    }

    void importRowCounts_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("empty") << 0;
        // Sizes around BatchSize cover no rows, exactly one full batch, and one row spilling into
        // a second batch.
        QTest::newRow("one batch") << ImportJob::BatchSize;
        QTest::newRow("batch and one") << ImportJob::BatchSize + 1;
    }

    void importRowCounts()
    {
        QFETCH(int, rows);
        const QString table = QString("导入行数%1").arg(rows);
        makeTable(table, 0);
        QList<QStringList> data;
        for (int i = 1; i <= rows; ++i)
            data << QStringList{QString("公司%1").arg(i), QString::number(i)};
        const QString path = workbook(table + ".xlsx", {"公司名称", "手机"}, data);
        core::ScopedPrompts prompts;
        QVERIFY(import(path, table));
        QCOMPARE(scalar("select count(*) from " + table), rows);
        QCOMPARE(prompts->notices.value(0), QString("共完成%1条数据导入完成").arg(rows));
        QCOMPARE(column("select sql语句 from 访问记录 where 访问内容 = '导入数据到数据表文件:" + table + "'"),
                 QStringList({QString("共导入：%1 条").arg(rows)}));
        // The last row is checked to prove that the final, partial batch was written too.
        if (rows > 0)
            QCOMPARE(column("select 手机 from " + table + " where 公司名称 = '公司" + QString::number(rows) + "'"),
                     QStringList({QString::number(rows)}));
    }

    // Text is measured in characters as the field counts them, whatever its length in bytes.
    void textFitsByCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        // U+20000 is two UTF-16 units. The expectations show that each one counts as two of the
        // field's 100, so 50 fit and 51 are refused.
        const QString beyondBasicPlane = QString::fromUcs4(U"\U00020000");
        QTest::newRow("Chinese at the limit") << QString(100, QChar(u'名')) << true;
        QTest::newRow("beyond the basic plane at the limit") << beyondBasicPlane.repeated(50) << true;
        QTest::newRow("beyond the basic plane, one over") << beyondBasicPlane.repeated(51) << false;
    }

    void textFitsByCharacters()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        // The counter gives each data row a table of its own, because makeTable creates the table
        // with select into.
        static int run = 0;
        const QString table = "导入字数" + QString::number(++run);
        makeTable(table, 0);
        const QString path = workbook("字数.xlsx", {"公司名称", "手机"}, {{"好", ""}, {text, "1"}});
        core::ScopedPrompts prompts;
        QCOMPARE(import(path, table), fits);
        if (fits) {
            QCOMPARE(column("select 公司名称 from " + table + " where 手机 = '1'"), QStringList({text}));
        } else {
            // The sheet has the header on row 1 and "好" on row 2, so the long text is row 3.
            QCOMPARE(prompts->notices, QStringList({"第3行[公司名称]的内容超过字段公司名称的长度100，没有导入任何数据。"}));
            QCOMPARE(scalar("select count(*) from " + table), 0);
        }
    }

    void sameNumberTwiceLaterWins()
    {
        makeTable("导入乙", 0);
        const QString path = workbook("两列.xlsx", {"甲", "乙"}, {{"前", "后"}});
        core::ScopedPrompts prompts;
        // Both columns map to field 2, and the value from the later column is the one stored.
        QVERIFY(import(path, "导入乙", [](ImportMapping &m) { m.numbers = {"2", "2"}; }));
        QCOMPARE(column("select 公司名称 from 导入乙"), QStringList({"后"}));
    }

    void refusedValuesImportNothing_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("message");
        // The bad value is data item 2300, which is sheet row 2301 after the header, deep into the
        // file. Many good rows have already been read when it is refused.
        QTest::newRow("too long") << "公司名称" << QString(101, QChar(u'名'))
                                  << "第2301行[公司名称]的内容超过字段公司名称的长度100，没有导入任何数据。";
        QTest::newRow("not a number") << "密级" << "abc"
                                      << "第2301行[密级]的内容“abc”不是数字，不能填入数字字段密级，没有导入任何数据。";
        QTest::newRow("not whole") << "密级" << "1.5"
                                   << "第2301行[密级]的内容“1.5”不是整数，不能填入整数字段密级，没有导入任何数据。";
    }

    void refusedValuesImportNothing()
    {
        QFETCH(QString, header);
        QFETCH(QString, bad);
        QFETCH(QString, message);
        static int run = 0;
        const QString table = "导入丙" + QString::number(++run);
        makeTable(table, 3);
        const qint64 records = importRecords();
        QList<QStringList> data;
        for (int i = 1; i <= 2500; ++i)
            data << QStringList{i == 2300 ? bad : QString(header == "密级" ? "1" : "好")};
        const QString path = workbook("坏值.xlsx", {header}, data);
        core::ScopedPrompts prompts;
        QVERIFY(!import(path, table));
        QCOMPARE(prompts->notices, QStringList({message}));
        // The three rows from makeTable are all that remain, and no import entry was logged.
        QCOMPARE(scalar("select count(*) from " + table), 3);
        QCOMPARE(importRecords(), records);
    }

    void cancelImportsNothing()
    {
        makeTable("导入丁", 5);
        const qint64 records = importRecords();
        QList<QStringList> data;
        for (int i = 1; i <= 1500; ++i)
            data << QStringList{"行"};
        const QString path = workbook("取消.xlsx", {"公司名称"}, data);
        core::ScopedPrompts prompts;
        // Cancelling on the first progress report must leave both the table and the log untouched.
        QVERIFY(!import(path, "导入丁", {}, [](qint64) { return false; }));
        QCOMPARE(prompts->notices, QStringList({"导入已取消，没有导入任何数据。"}));
        QCOMPARE(scalar("select count(*) from 导入丁"), 5);
        QCOMPARE(importRecords(), records);
        // The stage is gone, so the next import starts clean.
        QVERIFY(import(path, "导入丁"));
        // The second import adds all 1500 rows to the original 5.
        QCOMPARE(scalar("select count(*) from 导入丁"), 1505);
    }

    void importXls()
    {
        makeTable("导入戊", 0);
        const QString path = tmp_.filePath("中文.xls");
        // The phone number is written as a numeric cell. The expected result shows it must come
        // back as 13912345678, without a decimal part.
        QProcess python; // Debian's python3, which has python3-xlwt
        python.start("/usr/bin/python3",
                     {"-c",
                      "import sys, xlwt\n"
                      "wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('表一')\n"
                      "ws.write(0, 0, '公司名称'); ws.write(0, 1, '手机')\n"
                      "ws.write(1, 0, '广州市天河区公司'); ws.write(1, 1, 13912345678)\n"
                      "wb.save(sys.argv[1])\n",
                      path});
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        core::ScopedPrompts prompts;
        QVERIFY(import(path, "导入戊"));
        QCOMPARE(column("select 公司名称, 手机 from 导入戊"), QStringList({"广州市天河区公司|13912345678"}));
    }

    void importAccess()
    {
        QString dir;
        // The candidate folders are separated by '|', and the last one that holds the file wins.
        for (const QString &d : QStringLiteral(VELBOR_FIXTURE_DIRS).split(u'|'))
            if (QFileInfo::exists(d + "/testV1997.mdb"))
                dir = d;
        if (dir.isEmpty())
            QSKIP("the Access test databases (shared/fixtures beside the repository) are not on this machine");
        makeTable("导入己", 0);
        core::ScopedPrompts prompts;
        // Table1: A → 公司名称, B → 联系人, E → 手机, G → 备注.
        QVERIFY(import(dir + "/testV1997.mdb", "导入己",
                       [](ImportMapping &m) { m.numbers = {"2", "3", "0", "0", "6", "0", "23", "0", "0"}; }));
        // Source values of other types come back as text, for example a date as 1981-12-12.
        QCOMPARE(column("select 公司名称, 联系人, 手机, 备注 from 导入己 order by ID"),
                 QStringList({"a|b|0|1981-12-12", "abcdefg|hijklmnop|333333333|1974-09-21"}));
        QVERIFY(import(dir + "/testUnicodeCompV2003.mdb", "导入己", [](ImportMapping &m) { m.numbers = {"0", "23"}; }));
        QCOMPARE(column("select count(*) from 导入己 where 备注 = '漢字仮名交じり文'"), QStringList({"1"}));
    }

    void exportAllPages()
    {
        makeTable("导出甲", 7001);
        const QString path = tmp_.filePath("全部.xlsx");
        core::ScopedPrompts prompts;
        ExportJob job(dm_);
        QVERIFY(job.SaveExcelFile_two("导出甲", {"公司名称", "邮政编码", "ID"}, path));
        QCOMPARE(job.rowsWritten(), 7001);
        QCOMPARE(prompts->notices, QStringList());
        const auto rows = readBack(path);
        // One header row plus 7001 data rows. ID and the zero-padded code read back as strings,
        // with the padding kept.
        QCOMPARE(rows.size(), 7002);
        QCOMPARE(rows[0], QVariantList({"公司名称", "邮政编码", "ID"}));
        QCOMPARE(rows[1], QVariantList({"公司1", "000001", "1"}));
        QCOMPARE(rows[7001], QVariantList({"公司7001", "007001", "7001"}));
    }

    void exportLimitMode_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("with extension") << "分卷.xlsx" << QStringList{"分卷1.xlsx", "分卷2.xlsx", "分卷3.xlsx"};
        QTest::newRow("without extension") << "无后缀" << QStringList{"无后缀1.xlsx", "无后缀2.xlsx", "无后缀3.xlsx"};
    }

    void exportLimitMode()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, files);
        if (scalar("select count(*) from 导出甲") == 0)
            makeTable("导出甲", 7001);
        QTemporaryDir dir;
        core::ScopedPrompts prompts;
        ExportJob job(dm_);
        // With a limit of 3000 rows per file, 7001 rows give files numbered 1 to 3 holding 3000,
        // 3000 and 1001 rows. With the header row these read back as 3001 and 1002. The name gets
        // its number before the extension, and .xlsx is added when the chosen name has none.
        QVERIFY(job.SaveExcelFile_two("导出甲", {"公司名称"}, dir.filePath(chosen), 3000));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(readBack(dir.filePath(files[0])).size(), 3001);
        QCOMPARE(readBack(dir.filePath(files[2])).size(), 1002);
        QCOMPARE(readBack(dir.filePath(files[2])).last(), QVariantList({"公司7001"}));

        // Replacing them is asked first; "否" leaves them as they are.
        const QDateTime before = QFileInfo(dir.filePath(files[0])).lastModified();
        // One prepared answer of false declines the replace question. The export then returns
        // false without touching the existing files.
        prompts->answers = {false};
        QVERIFY(!job.SaveExcelFile_two("导出甲", {"ID"}, dir.filePath(chosen), 3000));
        QCOMPARE(prompts->questions.size(), 1);
        QCOMPARE(QFileInfo(dir.filePath(files[0])).lastModified(), before);
        QCOMPARE(readBack(dir.filePath(files[0]))[0], QVariantList({"公司名称"}));
    }

    void exportWorkingCopyOnly()
    {
        // The working copy #admin holds IDs 1 to 10, so the file reads back as 10 rows plus the
        // header.
        exec("select * into #admin from 导出甲 where ID <= 10");
        const QString path = tmp_.filePath("副本.xlsx");
        core::ScopedPrompts prompts;
        ExportJob job(dm_);
        QVERIFY(job.SaveExcelFile_two("#admin", {"公司名称"}, path));
        QCOMPARE(readBack(path).size(), 11);
        exec("drop table #admin");
    }

    void exportFailuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("overlong");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "没有此目录/" << false
                                        << "不能正确操作Excel文件。可能是该文件已被其他程序打开,或系统错误。";
        // 32768 characters is one over the cell limit.
        QTest::newRow("value over 32767") << "" << true << "超过Excel单元格的上限32767个字符";
    }

    void exportFailuresLeaveNoFile()
    {
        QFETCH(QString, folder);
        QFETCH(bool, overlong);
        QFETCH(QString, message);
        // Each data row gets its own table.
        const QString table = QString("导出乙%1").arg(overlong);
        makeTable(table, 3000);
        // The overlong value sits in row 2500, which falls in the third 1000-row file. The empty
        // folder expected below shows that the two files written before it must be removed as
        // well.
        if (overlong)
            exec("update " + table + " set 备注 = '" + QString(32768, u'长') + "' where ID = 2500");
        QTemporaryDir dir;
        core::ScopedPrompts prompts;
        ExportJob job(dm_);
        QVERIFY(!job.SaveExcelFile_two(table, {"公司名称", "备注"}, dir.filePath(folder + "出错.xlsx"), 1000));
        QCOMPARE(prompts->notices.size(), 1);
        QVERIFY2(prompts->notices[0].contains(message), qPrintable(prompts->notices[0]));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void exportCancelLeavesNoFile()
    {
        QTemporaryDir dir;
        core::ScopedPrompts prompts;
        ExportJob job(dm_);
        job.progress = [](qint64) { return false; };
        // Cancelling at the first progress call must produce no file, and the notice must say so.
        QVERIFY(!job.SaveExcelFile_two("导出甲", {"公司名称"}, dir.filePath("取消.xlsx"), 3000));
        QCOMPARE(prompts->notices, QStringList({"导出已取消，没有生成文件。"}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void exportRefusesOversizedSheet()
    {
        // No rows still gives one file, numbered 1. 20001 rows at 10000 per file need three files.
        // A limit of 0 keeps the chosen name without a number.
        QCOMPARE(ExportJob::fileNames("/a/b.xlsx", 0, 10000), QStringList({"/a/b1.xlsx"}));
        QCOMPARE(ExportJob::fileNames("/a/b.xlsx", 20001, 10000),
                 QStringList({"/a/b1.xlsx", "/a/b2.xlsx", "/a/b3.xlsx"}));
        QCOMPARE(ExportJob::fileNames("/a/b.xlsx", 5, 0), QStringList({"/a/b.xlsx"}));
    }
};

QTEST_GUILESS_MAIN(TestImportExport)
#include "tst_import_export.moc"
