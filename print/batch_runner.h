#pragma once
// Batch waybill runs without the dialog: all records, a range of record numbers, the current
// record or the selected rows, each record filled once and drawn once per copy, all in one print
// job, read through a cursor of their own so the grid never moves. The dialog and the benchmark
// both drive this.

#include "print/print_job.h"
#include "waybill/record_cursor.h"

#include <QList>
#include <functional>
#include <optional>

class QPrinter;

namespace print {

struct BatchSettings {
    waybill::Tenths offsetX{0};
    waybill::Tenths offsetY{0};
    int copies = 1;
    bool autoPrinterSetup = false;
    // A PDF file written at 600 dpi when set; otherwise the printer of that name.
    QString pdfFile;
    QString printerName;
    // Paper set on the printer before any printer dialog, whatever the automatic setup; the
    // layout's own with automatic setup when unset.
    std::optional<Paper> paper;
    // The counters take the pieces printed (not so for a preview's prints).
    bool counted = true;
};

struct BatchOutcome {
    enum Status { Complete, Cancelled, Incomplete };
    Status status = Complete;
    int printed = 0; // waybill copies drawn
    // Where a run over record numbers that did not complete goes on: its first record not printed
    // and its last record; 0 when there is none.
    qint64 resumeFrom = 0;
    qint64 lastRecord = 0;
    QList<qint64> printedIds; // a selection run's records whose copies were all drawn
};

class BatchRunner {
public:
    // `source` is the table or working copy the grid shows; the counters live in `countersFolder`.
    BatchRunner(waybill::WaybillLayout &layout, wire::ClientConnection &connection, QString source,
                QString countersFolder);

    const waybill::RecordSource *sender = nullptr;
    QStringList searchFields;
    // Today's and the cumulative counter files start with this (label runs keep their own).
    QString countersPrefix;
    // The printer-setup dialog, shown when automatic printer setup is off; false when cancelled.
    std::function<bool(QPrinter &)> printerDialog;
    // The copies drawn so far, about every 100 ms during a run.
    std::function<void(int printed)> progress;

    // Ends the running job after the record being drawn.
    void stop() { stopRequested_ = true; }
    bool running() const { return running_; }
    int printed() const { return printed_; }
    qint64 recordCount() { return waybill::RecordCursor(connection_, source_).count(); }

    BatchOutcome PrinterAllDanJu_Danji(const BatchSettings &settings);
    BatchOutcome PrinterFanWei_DanJi(const BatchSettings &settings, qint64 from, qint64 to);
    BatchOutcome PrintOne_ManyCopy(const BatchSettings &settings, qint64 currentId);
    BatchOutcome Printer_SelectMany_DanJi(const BatchSettings &settings, const QList<qint64> &selectedIds);
    // A job of the caller's own on the prepared printer: `draw` prints it, its pages the pieces
    // counted; stops and progress go through `control`.
    BatchOutcome runJob(const BatchSettings &settings,
                        const std::function<JobResult(QPrinter &, const DeviceGeometry &, const JobControl &)> &draw);

private:
    struct Run;
    BatchOutcome PrinterAllOK_Danji(Run &run);
    BatchOutcome PrinterFanWeiOK_DanJi(Run &run, qint64 from, qint64 to);
    BatchOutcome PrinterSelectManyOK_DanJi(Run &run, const QList<qint64> &ids);
    // Prints `limit` records (all with -1) from where the cursor stands.
    BatchOutcome printRecords(Run &run, waybill::RecordCursor &cursor, qint64 limit, bool keepIds);
    template <typename Body> BatchOutcome prepared(const BatchSettings &settings, Body body);

    waybill::WaybillLayout &layout_;
    wire::ClientConnection &connection_;
    QString source_;
    QString countersFolder_;
    bool stopRequested_ = false;
    bool running_ = false;
    int printed_ = 0;
};

} // namespace print
