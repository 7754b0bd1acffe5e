/*
 * Prints batches of waybills. Every public entry goes through prepared(). It fixes the output (a
 * temporary PDF, a named printer or the dialog's choice), the paper and the device geometry in a
 * Run, then calls a body. Record bodies walk a RecordCursor through printRecords. On the first
 * page of each set of copies, that fill reads a record into the layout. It reports the pages, the
 * printed ids and where to resume. A PDF is moved into place, and the counters are added to, only
 * when pages were printed.
 */
#include "print/batch_runner.h"

#include "core/prompt_service.h"
#include "print/print_counters.h"
#include "waybill/waybill_layout.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <memory>

namespace print {

namespace {

const QString kPrinterFault = QStringLiteral("不能正确设置打印机！");

// Only the status is set, so printed stays 0 and prepared neither counts anything nor moves a PDF.
BatchOutcome ended(BatchOutcome::Status status)
{
    BatchOutcome outcome;
    outcome.status = status;
    return outcome;
}

} // namespace

// One run's printer, its scale and what a fill takes, all fixed when the run begins.
struct BatchRunner::Run {
    // settings is held by reference and must outlive the Run, which holds for prepared's argument.
    // now is taken once, so every waybill of a run gets the same time.
    Run(const BatchSettings &settings, QStringList searchFields)
        : settings(settings), searchFields(std::move(searchFields)), now(QDateTime::currentDateTime())
    {
    }
    const BatchSettings &settings;
    QPrinter printer{QPrinter::HighResolution};
    // The printer writes here; the file is put in place over the target only after pages were
    // printed.
    QTemporaryFile written;
    DeviceGeometry geometry;
    QStringList searchFields;
    QDateTime now;
};

BatchRunner::BatchRunner(waybill::WaybillLayout &layout, wire::ClientConnection &connection, QString source,
                         QString countersFolder)
    : layout_(layout), connection_(connection), source_(std::move(source)), countersFolder_(std::move(countersFolder))
{
}

// Printer preparation, then the run's body; the outcome counted and a PDF put in place.
template <typename Body> BatchOutcome BatchRunner::prepared(const BatchSettings &settings, Body body)
{
    // The counters are reset before any early return, so a run that fails in preparation reports 0
    // printed.
    printed_ = 0;
    stopRequested_ = false;
    // The search fields are copied when the run begins, so later changes to searchFields do not
    // reach a running batch.
    Run run(settings, searchFields);
    const auto fault = [](const QString &message) {
        core::prompts().notice(message);
        return ended(BatchOutcome::Incomplete);
    };
    if (!settings.pdfFile.isEmpty()) {
        const QFileInfo target(settings.pdfFile);
        // The temporary file sits in the target's folder under a hidden name. For example,
        // /out/a.pdf gives /out/.a.pdf.XXXXXX.pdf, with the Xs replaced. A failed run therefore
        // never touches the target itself.
        run.written.setFileTemplate(target.absolutePath() + QStringLiteral("/.%1.XXXXXX.pdf").arg(target.fileName()));
        // open() creates the file, which proves the folder can be written. It is closed again so
        // that QPrinter can open it by name.
        if (target.isDir() || (target.exists() && !target.isWritable()) || !run.written.open())
            return fault(QStringLiteral("不能写入PDF文件“%1”！").arg(settings.pdfFile));
        run.written.close();
        run.printer.setOutputFormat(QPrinter::PdfFormat);
        run.printer.setOutputFileName(run.written.fileName());
        run.printer.setResolution(600);
    } else if (!settings.printerName.isEmpty()) {
        // Qt would quietly print to a PDF file for an unknown name.
        if (!QPrinterInfo::availablePrinterNames().contains(settings.printerName))
            return fault(kPrinterFault);
        run.printer.setPrinterName(settings.printerName);
    } else if (settings.autoPrinterSetup && QPrinterInfo::availablePrinterNames().isEmpty()) {
        // Without a dialog there is nowhere to print to.
        return fault(QStringLiteral("没有安装打印机！"));
    }
    if (settings.paper || settings.autoPrinterSetup) {
        // When no paper is given, paperFor picks one from the layout.
        if (!setPrinter1(run.printer, settings.paper.value_or(paperFor(layout_))))
            return fault(kPrinterFault);
    }
    // Without auto setup, the dialog must exist and be accepted; a missing printerDialog counts as
    // a cancel.
    if (!settings.autoPrinterSetup && (!printerDialog || !printerDialog(run.printer)))
        return ended(BatchOutcome::Cancelled);
    // The dialog may have put its own paper on the printer; labels keep theirs.
    if (settings.paper && !settings.autoPrinterSetup && !setPrinter1(run.printer, *settings.paper))
        return fault(kPrinterFault);
    run.geometry = printfblvp(run.printer, settings.offsetX, settings.offsetY);
    // A printer that reports no resolution is rejected here, before any page is drawn.
    if (run.printer.logicalDpiX() <= 0 || run.printer.logicalDpiY() <= 0)
        return fault(kPrinterFault);

    running_ = true;
    // The custom deleter sets running_ back to false on every way out of this scope, an exception
    // from body included.
    const std::unique_ptr<bool, void (*)(bool *)> stillRunning(&running_, [](bool *running) { *running = false; });
    BatchOutcome outcome = body(run);
    // When nothing was printed, the temporary file stays with QTemporaryFile, which by default
    // removes it when the Run ends.
    if (outcome.printed > 0) {
        if (!settings.pdfFile.isEmpty() && !putInPlace(run.written, settings.pdfFile)) {
            core::prompts().notice(QStringLiteral("不能写入PDF文件“%1”！").arg(settings.pdfFile));
            return ended(BatchOutcome::Incomplete);
        }
        if (settings.counted)
            PrintCounters(countersFolder_, countersPrefix).add(outcome.printed, QDate::currentDate());
    }
    return outcome;
}

BatchOutcome BatchRunner::printRecords(Run &run, waybill::RecordCursor &cursor, qint64 limit, bool keepIds)
{
    // A count of at least 1 keeps the modulo and the division defined. For example, with 3 copies,
    // pages 0, 3 and 6 read new records.
    const int copies = std::max(run.settings.copies, 1);
    QList<qint64> ids;
    qint64 firstNumber = 0;
    qint64 filled = 0;
    const auto fill = [&](int page) {
        // A copy page gets the same default PageFill as a filled page but reads no record, so it
        // repeats the layout's last fill.
        if (page % copies != 0)
            return PageFill{};
        try {
            // A limit of -1 means no limit. The limit is tested before next(), so the cursor never
            // moves past the range.
            if ((limit >= 0 && filled >= limit) || !cursor.next())
                return PageFill{PageFill::End, {}};
        } catch (const wire::ServerError &e) {
            // The records read so far are printed and counted; the message says why no more.
            return PageFill{PageFill::Stop, e.message()};
        }
        // firstNumber is the record number of the first record read and is the base for
        // resumeFrom.
        if (filled++ == 0)
            firstNumber = cursor.recordNumber();
        // An id is added before its fill is tried. A record whose fill fails is dropped later by
        // trimming the ids to the completed sets.
        if (keepIds)
            ids << cursor.id();
        if (std::optional<QString> failure = waybill::SetKhZl_To_TongXunDanJu(
                layout_, waybill::FillInput{&cursor.record(), sender, run.searchFields, run.now}))
            return PageFill{PageFill::Stop, *failure};
        return PageFill{};
    };
    JobControl control;
    control.stopRequested = &stopRequested_;
    control.stopEvery = copies;
    control.progress = [this](int pages) {
        printed_ = pages;
        if (progress)
            progress(pages);
    };
    const JobResult job = printWaybills(run.printer, layout_, run.searchFields, run.geometry, fill, control);
    if (!job.error.isEmpty())
        core::prompts().notice(job.error);

    BatchOutcome outcome;
    outcome.printed = printed_ = job.pages;
    // Only whole sets count. For example, 7 pages with 2 copies give 3 records done.
    const qint64 done = job.pages / copies;
    if (keepIds)
        outcome.printedIds = ids.mid(0, done);
    if (job.stopped)
        outcome.status = BatchOutcome::Cancelled;
    else if (!job.error.isEmpty())
        outcome.status = BatchOutcome::Incomplete;
    // For example, a run that started at record 10 and completed 3 records resumes at 13. When no
    // record was read, firstNumber is 0 and resumeFrom stays unset.
    if (outcome.status != BatchOutcome::Complete && firstNumber > 0)
        outcome.resumeFrom = firstNumber + done;
    return outcome;
}

BatchOutcome BatchRunner::runJob(
    const BatchSettings &settings,
    const std::function<JobResult(QPrinter &, const DeviceGeometry &, const JobControl &)> &draw)
{
    // The draw callback does the whole job itself, so there is no cursor, no id list and no resume
    // point.
    return prepared(settings, [&](Run &run) {
        JobControl control;
        control.stopRequested = &stopRequested_;
        control.progress = [this](int pages) {
            printed_ = pages;
            if (progress)
                progress(pages);
        };
        const JobResult job = draw(run.printer, run.geometry, control);
        if (!job.error.isEmpty())
            core::prompts().notice(job.error);
        BatchOutcome outcome;
        outcome.printed = printed_ = job.pages;
        if (job.stopped)
            outcome.status = BatchOutcome::Cancelled;
        else if (!job.error.isEmpty())
            outcome.status = BatchOutcome::Incomplete;
        return outcome;
    });
}

BatchOutcome BatchRunner::PrinterAllDanJu_Danji(const BatchSettings &settings)
{
    return prepared(settings, [this](Run &run) { return PrinterAllOK_Danji(run); });
}

BatchOutcome BatchRunner::PrinterAllOK_Danji(Run &run)
{
    waybill::RecordCursor cursor(connection_, source_);
    // The count is read before the walk begins, and it is reported as lastRecord only when a
    // resume point exists.
    const qint64 last = cursor.count();
    cursor.startAt(1);
    BatchOutcome outcome = printRecords(run, cursor, -1, false);
    if (outcome.resumeFrom > 0)
        outcome.lastRecord = last;
    return outcome;
}

BatchOutcome BatchRunner::PrinterFanWei_DanJi(const BatchSettings &settings, qint64 from, qint64 to)
{
    return prepared(settings, [&](Run &run) { return PrinterFanWeiOK_DanJi(run, from, to); });
}

BatchOutcome BatchRunner::PrinterFanWeiOK_DanJi(Run &run, qint64 from, qint64 to)
{
    // An empty range returns a default outcome, Complete with nothing printed, after the printer
    // was already prepared.
    if (to < from)
        return {};
    waybill::RecordCursor cursor(connection_, source_);
    cursor.startAt(from);
    // The limit is the size of the inclusive range. For example, from 5 to 9 gives 5 records.
    BatchOutcome outcome = printRecords(run, cursor, to - from + 1, false);
    if (outcome.resumeFrom > 0)
        outcome.lastRecord = to;
    return outcome;
}

BatchOutcome BatchRunner::PrintOne_ManyCopy(const BatchSettings &settings, qint64 currentId)
{
    // A single id is printed, and the copy count in settings gives its many copies.
    return prepared(settings, [&](Run &run) { return PrinterSelectManyOK_DanJi(run, {currentId}); });
}

BatchOutcome BatchRunner::Printer_SelectMany_DanJi(const BatchSettings &settings, const QList<qint64> &selectedIds)
{
    return prepared(settings, [&](Run &run) { return PrinterSelectManyOK_DanJi(run, selectedIds); });
}

BatchOutcome BatchRunner::PrinterSelectManyOK_DanJi(Run &run, const QList<qint64> &ids)
{
    waybill::RecordCursor cursor(connection_, source_);
    cursor.startAtIds(ids);
    BatchOutcome outcome = printRecords(run, cursor, -1, true);
    // Selected rows are not numbered: their place is the rows still selected.
    outcome.resumeFrom = 0;
    return outcome;
}

} // namespace print
