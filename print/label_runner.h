#pragma once
// Label sheets over the table view: every record in the grid's order, the current record, the
// selected rows, or a range of pages of the every-record sheet, read through a record cursor of
// their own, so the grid's page, cursor and selection never move. The preview draws one page of a
// run at a time with it; the batch label dialog prints whole runs.

#include "print/batch_runner.h"
#include "print/label_sheet.h"

namespace print {

// What a label run prints. The main window keeps it, so the preview opened from the batch label
// dialog shows what "开始打印" prints.
struct LabelChoice {
    PrintMode mode = PrintMode::All;
    int copies = 1;
    int firstPage = 1; // the page range of PrintMode::Range
    int lastPage = 1;
    waybill::Tenths offsetX{0};
    waybill::Tenths offsetY{0};
};

// The paper in use and the cells of the layout on it.
struct LabelSheet {
    PaperSize paper;
    SheetGrid grid;
};

class LabelRunner {
public:
    // `source` is the table or working copy the grid shows.
    LabelRunner(waybill::WaybillLayout &layout, wire::ClientConnection &connection, QString source,
                const core::ProgramFolder &folder);

    const waybill::RecordSource *sender = nullptr;
    QStringList searchFields;
    qint64 currentId = 0;      // the grid's current record
    QList<qint64> selectedIds; // the rows selected in the grid
    // Printer preparation, progress, the stop request and the label counters tj/bq<date>.txt and
    // tj/bqheji.txt in the settings folder.
    BatchRunner batch;

    // ReadPage and the grid; nullopt, with the message, when the paper files are unusable.
    std::optional<LabelSheet> sheet(QString *error) const;
    // JiSuanPage: the pages of the run; its error when it prints nothing.
    LabelRun plan(const SheetGrid &grid, const LabelChoice &choice);
    // Pages `first` to `last` of the run as one job on a printer already set up (the preview's
    // printer gets one page).
    JobResult drawPages(QPrinter &printer, const DeviceGeometry &geometry, const SheetGrid &grid,
                        const LabelChoice &choice, int first, int last, const JobControl &control = {});
    // A print run of pages `first` to `last`: the label paper set on the printer before any
    // dialog, one job, the counters raised by the labels drawn.
    BatchOutcome print(BatchSettings settings, const LabelSheet &sheet, const LabelChoice &choice, int first, int last);

    waybill::WaybillLayout &layout() { return layout_; }

private:
    waybill::WaybillLayout &layout_;
    wire::ClientConnection &connection_;
    QString source_;
    core::ProgramFolder folder_;
};

} // namespace print
