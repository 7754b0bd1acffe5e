#pragma once
// Label sheets without any widget: the paper in use, the grid of label cells on it, the page count
// of a run, and which record and which copy land in which cell of a page. The preview, the batch
// runs and velbor-print plan their pages here and draw each label with the waybill routine.

#include "core/program_folder.h"
#include "print/print_job.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

namespace print {

// A paper definition in 0.1 mm.
struct PaperSize {
    int width = 2100;
    int height = 2970;
    bool operator==(const PaperSize &) const = default;
};

// The size a paper name stands for while it has no file: the built-in names their own, others A4.
PaperSize builtInPaper(const QString &name);
// Whether a name typed for a paper makes a file in the settings folder: not empty, no "/" or "\",
// no leading ".".
bool isPaperName(const QString &name);
// A paper file `<name>.p`: its first two lines, decimal numbers rounded to whole 0.1 mm. nullopt,
// with a message, when they are not sizes from 1 to 9999.
std::optional<PaperSize> readPaperFile(const QString &file, QString *error);
// ReadPage: the paper named in MorenPaper (also read as morenPaper); 2100 × 2970 while either
// file is missing. nullopt, with a message, when the name makes no file name or the paper file
// holds no sizes.
std::optional<PaperSize> ReadPage(const core::ProgramFolder &folder, QString *error);

// Cells of equal size without margins or gaps, taken down each column first.
struct SheetGrid {
    int columns = 0;
    int rows = 0;
    int labelWidth = 0;  // 0.1 mm: the layout's length
    int labelHeight = 0; // 0.1 mm: the layout's height

    int perPage() const { return columns * rows; }
    // Cell `index` of a page as (column, row).
    QPoint cell(int index) const { return {index / rows, index % rows}; }
    // The cell's top-left corner in 0.1 mm from the origin of the printable area.
    QPoint origin(QPoint cell) const { return {cell.x() * labelWidth, cell.y() * labelHeight}; }
};
// Orientation 1 (portrait paper) puts the paper's width across, 0 (landscape) its height.
SheetGrid sheetGrid(const PaperSize &paper, int labelWidth, int labelHeight, int orientation);

// What a run prints: every record of the table view, the current record, the selected rows, or a
// range of pages of the every-record sheet.
enum class PrintMode { All = 1, Current = 2, Selected = 3, Range = 4 };

// One label of a page.
struct PlacedLabel {
    QPoint cell;  // (column, row)
    int record;   // index among the run's records (table order, or the selected rows' order)
    int sequence; // the copy of its record, from 1: what a "标签序号" slot shows
    bool operator==(const PlacedLabel &) const = default;
};

// The label sequence number as printed: at least two digits.
QString sequenceText(int sequence);

// The pages of one run (JiSuanPage and the page starts).
class LabelRun {
public:
    // `records` counts the table view's records (All, Range) or the selected rows (Selected); the
    // current record is one. `first` and `last` are the page range of Range.
    LabelRun(const SheetGrid &grid, PrintMode mode, qint64 records, int copies, int first = 1, int last = 1);

    // Empty when the run can print; otherwise the message to show instead, and it prints nothing.
    const QString &error() const { return error_; }
    // The pages printed, numbered as on the sheet of their mode.
    int firstPage() const { return first_; }
    int lastPage() const { return last_; }
    // The labels of page p, in the order they are filled.
    QList<PlacedLabel> page(int p) const;

private:
    SheetGrid grid_;
    PrintMode mode_;
    qint64 records_;
    int copies_;
    int first_ = 1;
    int last_ = 0;
    QString error_;
};

// Label paper: the paper's width across for orientation value 1 (portrait), its height across for
// 0 (landscape), the reverse of a waybill's feed.
Paper labelPaper(const PaperSize &paper, waybill::Feed orientation);

// PrintOneBQ: fills the layout, gives its "标签序号" slots the label's sequence number and draws it
// in its cell with the waybill routine, the cell's corner added to the offsets. Amount boxes are
// not drawn on labels; a "标签序号" slot prints whatever the table's columns. A failing fill
// draws nothing and returns its message.
std::optional<QString> PrintOneBQ(QPainter &painter, waybill::WaybillLayout &layout, const waybill::FillInput &input,
                                  const SheetGrid &grid, const PlacedLabel &label, const DeviceGeometry &geometry);

// One print job of pages `firstPage` to `lastPage` of the every-record sheet: `next(i)` makes
// record i the one `input` points at, or ends or stops the run; each record gives `copies` labels
// down the columns, a new page whenever a sheet is full. Records before the first page are read
// but neither filled nor drawn. `pages` of the result counts labels; `control` hears them and
// stops the job between records.
JobResult printLabels(QPrinter &printer, waybill::WaybillLayout &layout, const DeviceGeometry &geometry,
                      const SheetGrid &grid, int copies, int firstPage, int lastPage, const waybill::FillInput &input,
                      const std::function<PageFill(qint64)> &next, const JobControl &control = {});

// The paper names the paper dialog offers: those of paperList (also read as PaperList) while it
// exists, else the built-in "A4", "A3", "A5", "B5", "B4", "16k", "32k".
QStringList paperNames(const core::ProgramFolder &folder);
// The paper named in MorenPaper; empty while there is none.
QString defaultPaperName(const core::ProgramFolder &folder);
// The size shown for a paper: its file's, or, while it has none, its built-in size, written to
// its file at once. nullopt, with a message, for a name that makes no file or a file that holds
// no sizes.
std::optional<PaperSize> paperSize(const core::ProgramFolder &folder, const QString &name, QString *error);
// Writes `<name>.p`; false, with a message, when the name makes no file or it cannot be written.
bool writePaper(const core::ProgramFolder &folder, const QString &name, const PaperSize &size, QString *error);
// "保存": the paper's file and MorenPaper naming it.
bool saveDefaultPaper(const core::ProgramFolder &folder, const QString &name, const PaperSize &size, QString *error);
// "添加纸张": appends the name to `names`, writes them all to paperList and gives the paper a file
// of its built-in size. The message to show: success, or why the name is refused.
QString addPaper(const core::ProgramFolder &folder, QStringList &names, const QString &name);

} // namespace print
