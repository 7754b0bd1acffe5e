/*
 * Runs the import and export commands after checking the user's right for each. runImport asks for
 * a file, opens a reader for it and shows the Access or Excel import window modally for the
 * current table. runExport asks for the export fields and row limit, then for a file name. It then
 * runs an ExportJob under a progress dialog, reports to the status callback and records the
 * export.
 */
#include "transfer_commands.h"

#include "core/prompt_service.h"
#include "export_job.h"
#include "indata_access.h"
#include "indata_excel.h"
#include "outfieldw.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>

namespace transfer {

bool runImport(ImportKind kind, data::TDataModule1 &dm, core::MainState &state, QWidget *parent)
{
    // Without the right, only the message is shown.
    if (!dm.right(QStringLiteral("导入数据"))) {
        dm.ShowMessage_jd(QStringLiteral("无权导入数据！"));
        return false;
    }
    const QString filter = kind == ImportKind::Access
                               ? QStringLiteral("Microsoft Acsess 数据文件(*.mdb *.accdb)")
                               : QStringLiteral("Microsoft Excel 数据文件(*.xls *.xlsx)");
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("请选择一个数据库文件"), QString(), filter);
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return false;
    std::unique_ptr<SourceReader> reader;
    // The message is shown exactly as the reader wrote it.
    try {
        reader = openSource(path);
    } catch (const ReadError &e) {
        dm.ShowMessage_jd(e.message());
        return false;
    }
    std::unique_ptr<ImportWindow> window;
    // The window takes ownership of the reader; which window is used follows kind, not the file's
    // extension.
    if (kind == ImportKind::Access)
        window = std::make_unique<Tindata_access>(dm, state, std::move(reader), dm.currentTable, parent);
    else
        window = std::make_unique<Tindata_excel>(dm, state, std::move(reader), dm.currentTable, parent);
    window->exec();
    // imported() is -1 without a successful run and 0 for a run with no rows, so only a run that
    // imported rows returns true.
    return window->imported() > 0;
}

void runExport(data::TDataModule1 &dm, const browse::TableBrowser &browser, const QStringList &fields,
               const std::function<void(const QString &)> &status, QWidget *parent)
{
    if (!dm.right(QStringLiteral("导出数据"))) {
        dm.ShowMessage_jd(QStringLiteral("无权导出数据！"));
        return;
    }
    Toutfieldw choice(fields, parent);
    // How the field dialog was closed is not checked; its lists are read either way.
    choice.exec();
    const QStringList out_fieldName = choice.out_fieldName();
    // The limit is in units of 10 000, so 5 gives 50 000 rows per file; 0 stays 0.
    const qint64 rowsPerFile = qint64(choice.limit()) * 10000;

    QFileDialog save(parent, QStringLiteral("请输入新生成的Excel文件名称"), QString(),
                     QStringLiteral("Microsoft Excel 文件(*.xlsx)"));
    save.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .xlsx.
    save.setDefaultSuffix(QStringLiteral("xlsx"));
    if (save.exec() != QDialog::Accepted || save.selectedFiles().isEmpty())
        return;
    const QString path = save.selectedFiles().constFirst();

    // A range of 0 to 0 shows a busy indicator rather than a percentage.
    QProgressDialog progress(QStringLiteral("正在导出..."), QStringLiteral("取消"), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("导出数据"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    ExportJob job(dm);
    // Each call updates the status and dialog text and processes events so the cancel button is
    // seen; it returns false once cancel is pressed.
    job.progress = [&](qint64 rows) {
        const QString text = QStringLiteral("正在导出第 ") + QString::number(rows) + QStringLiteral(" 条记录");
        status(text);
        progress.setLabelText(text);
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    const bool ok = job.SaveExcelFile_two(browser.source(), out_fieldName, path, rowsPerFile);
    progress.close();
    // When the job returns false, nothing is reported or recorded.
    if (!ok)
        return;
    status(QStringLiteral("完成导出 ") + QString::number(job.rowsWritten()) + QStringLiteral(" 条记录"));
    // The export is recorded with the current table and the browser's query text, its lines joined
    // by CRLF.
    dm.writeAccessRecord(QStringLiteral("导出数据到EXCEL文件:") + dm.currentTable, browser.currentQueryText.join(QStringLiteral("\r\n")));
}

} // namespace transfer
