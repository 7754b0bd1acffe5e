// Import of an .xlsx of 20 filled text columns through the import code path (file open to the final
// commit) against a raw SQLite bulk insert of the same rows, and export of those rows through the
// export code path against a raw libxlsxwriter loop, at 100,000 and 1,000,000 rows. Each size runs in
// a child process of its own so that its peak memory is its own. Other sizes can be given as
// arguments.

#include "bench_support.h"
#include "client_login.h"
#include "core/prompt_service.h"
#include "support/server_fixture.h"
#include "transfer/export_job.h"
#include "transfer/import_job.h"
#include "transfer/source_reader.h"
#include "transfer/xlsx_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <charconv>
#include <cstdio>
#include <sqlite3.h>
#include <xlsxwriter.h>

namespace {

// The template's text columns the rows fill.
const QStringList Columns = {"公司名称", "联系人", "职务",     "电话",      "手机",      "传真",     "邮政编码",
                             "省市",     "县市",   "公司地址", "地区",      "区号",      "公司类型", "行业名称",
                             "行业代码", "Email",  "网址",     "数据分类1", "数据分类2", "数据分类3"};

// Short enough for the narrowest of them (邮政编码, 10 characters).
QString cell(qint64 row, int column) { return QStringLiteral("%1-%2").arg(row).arg(column); }

// The same text made the way a raw loop makes it, into a buffer of its own without string
// objects, so that the raw sides time SQLite and libxlsxwriter rather than Qt's formatting.
// Returns the length; the text is terminated.
int rawCell(qint64 row, int column, char (&buffer)[32])
{
    // The row goes into the first 20 bytes, enough for any qint64's 19 digits and a sign. The dash
    // and the column must end before byte 31, leaving room for the terminator. For example, row 12
    // and column 3 give "12-3" with length 4.
    char *end = std::to_chars(buffer, buffer + 20, row).ptr;
    *end++ = '-';
    end = std::to_chars(end, buffer + 31, column).ptr;
    *end = 0;
    return int(end - buffer);
}

// Writes a header row of the 20 column names, then rows 1 through rows. Row 1's first cell, for
// example, is "1-0".
void writeSource(const QString &path, qint64 rows)
{
    transfer::XlsxWriter writer(path);
    writer.writeRow(Columns);
    QStringList cells;
    for (qint64 r = 1; r <= rows; ++r) {
        cells.clear();
        for (int c = 0; c < Columns.size(); ++c)
            cells << cell(r, c);
        writer.writeRow(cells);
    }
    writer.commit();
}

// Prints the notices gathered by the prompts and ends the child with code 1, which the parent
// treats as a failed size.
void fail(const char *what, const QStringList &notices)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(notices.join('\n')));
    std::exit(1);
}

// One size: prints "import-ms raw-insert-ms import-peak-MB export-ms raw-write-ms export-peak-MB".
int runSize(const QString &source, qint64 rows, const QString &folder)
{
    testing::ServerFixture server;
    if (!server.isRunning())
        return 1;
    core::MainState state;
    state.loginUser = QStringLiteral("admin");
    data::WorkingCopyLists lists;
    data::TDataModule1 dm(state, lists);
    bench::logIn(dm, server);
    // Two empty tables with the template's columns: 导入表 receives the import and 原始表 receives the
    // raw insert.
    for (const char *table : {"导入表", "原始表"})
        dm.sk.execute(QStringLiteral("runsql_dp"), QStringLiteral("select top 0 *  into %1 from  默认表结构").arg(QString::fromUtf8(table)));

    // Both tables get the template's indexes.
    sqlite3 *direct = nullptr;
    // Opens a second connection to the server's database file. WAL lets readers run alongside a
    // writer, and the busy timeout makes lock waits last up to 10 s instead of failing at once.
    sqlite3_open((server.dataDir() + "/bench.db").toUtf8().constData(), &direct);
    sqlite3_exec(direct, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(direct, 10000);
    {
        sqlite3_stmt *s = nullptr;
        // Yields one row per indexed column of 默认表结构. Each column gets a single-column index on
        // both tables, with n counting across both: the first column gives 索引1 on 导入表 and 索引2 on
        // 原始表.
        sqlite3_prepare_v2(direct,
                           "select il.name, ii.name from pragma_index_list('默认表结构') il, pragma_index_info(il.name) ii",
                           -1, &s, nullptr);
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString column = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
            for (const char *table : {"导入表", "原始表"})
                dm.sk.execute(QStringLiteral("runsql_dp"), QStringLiteral("create index 索引%1 on %2(%3)").arg(++n).arg(QString::fromUtf8(table), column));
        }
        sqlite3_finalize(s);
    }

    core::ScopedPrompts prompts;
    // The peak is reset before each measured part so that importPeak and exportPeak each cover
    // only their own part.
    bench::resetPeakMemory();
    QElapsedTimer t;
    t.start();
    {
        auto reader = transfer::openSource(source);
        reader->select(reader->tables().value(0));
        transfer::ImportMapping mapping;
        QStringList fields = dm.khzl.fieldNames();
        // The field list from dm.khzl is replaced by the columns of 导入表 itself, read with a query
        // that returns columns and no rows. ID is then removed so that it is not mapped.
        data::ClientDataSet shape(QStringLiteral("d"), QStringLiteral("runsql_dp"), -1);
        shape.setConnection(&dm.sk);
        shape.setCommandText(QStringLiteral("select top 0 * from 导入表"));
        shape.open();
        fields = shape.fieldNames();
        fields.removeAll(QStringLiteral("ID"));
        mapping.setStandardFields(fields);
        mapping.setSourceColumns(reader->columns());
        transfer::ImportJob job(dm, state);
        // The import also counts as failed when the number of rows it reports differs from the
        // number written.
        if (!job.run(*reader, mapping, QStringLiteral("导入表")) || job.rowsImported() != rows)
            fail("import", (*prompts).notices);
    }
    // nsecsElapsed() divided by 1e6 gives milliseconds, and the time includes opening the source
    // file.
    const double importMs = t.nsecsElapsed() / 1e6;
    const double importPeak = bench::peakMemoryMb();

    QStringList placeholders, names;
    for (const QString &c : Columns) {
        names << u'"' + c + u'"';
        placeholders << QStringLiteral("?");
    }
    t.restart();
    // The raw side uses one transaction and one prepared statement, reset after every row. Text is
    // bound as SQLITE_TRANSIENT because the buffer v is reused for the next cell.
    sqlite3_exec(direct, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(direct,
                       ("insert into \"原始表\" (" + names.join(',') + ") values (" + placeholders.join(',') + ")").toUtf8().constData(),
                       -1, &insert, nullptr);
    for (qint64 r = 1; r <= rows; ++r) {
        for (int c = 0; c < Columns.size(); ++c) {
            char v[32];
            sqlite3_bind_text(insert, c + 1, v, rawCell(r, c, v), SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(direct, "commit", nullptr, nullptr, nullptr);
    const double rawInsertMs = t.nsecsElapsed() / 1e6;
    sqlite3_close(direct);

    bench::resetPeakMemory();
    t.restart();
    transfer::ExportJob exportJob(dm);
    if (!exportJob.SaveExcelFile_two(QStringLiteral("导入表"), Columns, folder + "/导出.xlsx") || exportJob.rowsWritten() != rows)
        fail("export", (*prompts).notices);
    const double exportMs = t.nsecsElapsed() / 1e6;
    const double exportPeak = bench::peakMemoryMb();

    t.restart();
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes each row out as it goes, so rows must come in
    // order: the header at row 0, then data rows 1 through rows.
    options.constant_memory = LXW_TRUE;
    const QByteArray rawPath = (folder + "/raw.xlsx").toUtf8();
    lxw_workbook *workbook = workbook_new_opt(rawPath.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    for (int c = 0; c < Columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), Columns[c].toUtf8().constData(), nullptr);
    for (qint64 r = 1; r <= rows; ++r)
        for (int c = 0; c < Columns.size(); ++c) {
            char v[32];
            rawCell(r, c, v);
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), v, nullptr);
        }
    workbook_close(workbook);
    const double rawWriteMs = t.nsecsElapsed() / 1e6;

    // The parent splits this line on spaces and expects exactly six numbers.
    std::printf("%.0f %.0f %.1f %.0f %.0f %.1f\n", importMs, rawInsertMs, importPeak, exportMs, rawWriteMs, exportPeak);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode takes exactly four arguments after the program name: --size, the source path, the
    // row count and the folder for the exports.
    if (args.size() == 5 && args[1] == QLatin1String("--size"))
        return runSize(args[2], args[3].toLongLong(), args[4]);

    std::printf("| rows | import (s) | raw SQLite insert (s) | import / raw rate | import peak (MB) | export (s) | raw "
                "libxlsxwriter (s) | export / raw rate | export peak (MB) |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    // Any arguments replace both default sizes. A non-numeric argument becomes 0 rows.
    QList<qint64> sizes = {100'000, 1'000'000};
    if (args.size() > 1) {
        sizes.clear();
        for (const QString &arg : args.mid(1))
            sizes << arg.toLongLong();
    }
    for (qint64 rows : sizes) {
        // Each size gets its own temporary folder for the source and both exports, removed when
        // the iteration ends.
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("来源.xlsx"));
        std::fprintf(stderr, "writing %lld rows...\n", rows);
        writeSource(source, rows);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs this same program again in size mode. Its stderr passes through, and its stdout is
        // read once it has finished.
        child.start(app.applicationFilePath(), {"--size", source, QString::number(rows), folder.path()});
        child.waitForFinished(-1);
        const QStringList f = QString::fromUtf8(child.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
        if (child.exitCode() != 0 || f.size() != 6) {
            std::fprintf(stderr, "the run of %lld rows failed\n", rows);
            return 1;
        }
        const double importMs = f[0].toDouble(), rawInsertMs = f[1].toDouble(), exportMs = f[3].toDouble(),
                     rawWriteMs = f[4].toDouble();
        // Times are shown in seconds, and the rate columns give raw time as a percentage of the
        // code path's time. For example, an import of 20,000 ms against a raw insert of 5,000 ms
        // shows 25%.
        std::printf("| %lld | %.1f | %.1f | %.0f%% | %.1f | %.1f | %.1f | %.0f%% | %.1f |\n", rows, importMs / 1000,
                    rawInsertMs / 1000, 100 * rawInsertMs / importMs, f[2].toDouble(), exportMs / 1000, rawWriteMs / 1000,
                    100 * rawWriteMs / exportMs, f[5].toDouble());
        std::fflush(stdout);
    }
    return 0;
}
