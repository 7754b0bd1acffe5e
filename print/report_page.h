#pragma once
// The one drawing routine of a table report page: the preview, the printer, PDF files and
// velbor-print all call it with their own device scales. Lengths of the design are millimetres
// from the top-left corner of the page.

#include "print/print_job.h"
#include "print/report_design.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;
class QPrinter;

namespace print {

// Where the ruled table lies on a page.
struct ReportGeometry {
    int rowSlots = 0;     // row rowSlots: the header row and the data rows
    int dataRows = 0;  // rowSlots − 1
    double left = 0;
    double top = 0;
    double rowHeight = 0;
    double width = 0;          // the sum of the column widths
    QList<double> columnLines; // x of the vertical lines, one more than the columns
    double bottom() const { return top + rowSlots * rowHeight; }
    double lineY(int k) const { return top + (k - 1) * rowHeight; } // horizontal line k, from 1
};

// Line positions of a design; a design without a data row, or with a width that is no number,
// is refused with the message to show.
std::optional<ReportGeometry> JiSuanLineWeiZHi(const ReportDesign &design, QString *error);

// Pages of a report of `rows` rows: at least one, so an empty view still shows its header.
int reportPageCount(qint64 rows, int dataRows);

// The printer scales of a report: dpi ÷ 180 × 7.1 dots per millimetre, fonts at their points.
DeviceGeometry reportPrinterScale(int dpiX, int dpiY);
// The preview at a zoom of z pixels per millimetre ("25%" 1.0 … "100%" 3.78): fonts at
// size × z / 3.78 points of the screen.
DeviceGeometry reportPreviewScale(double zoom);

// The rows of the view a report prints, read only and in the view's order.
class ReportRows {
public:
    virtual ~ReportRows() = default;
    virtual QStringList columns() const = 0;
    virtual qint64 count() const = 0;
    // The values of rows first … first + n − 1 in the order of columns(); fewer at the end of the view.
    virtual QList<QStringList> rows(qint64 first, int n) = 0;
};

// Draws page `page` of `pages` with the given rows (values in the order of `viewColumns`):
// lines, title, page number, header, then the values. Columns of the design the view lacks
// print their header over empty cells; a value wider than its column is cut at its lines.
void drawReportPage(QPainter &painter, const ReportDesign &design, const ReportGeometry &geometry,
                    const DeviceGeometry &device, int page, int pages, const QStringList &viewColumns,
                    const QList<QStringList> &rows);

// Page `page` of the whole view: the rows from (page − 1) × data rows on.
void DrawBiaoGeLing(QPainter &painter, const ReportDesign &design, const ReportGeometry &geometry,
                    const DeviceGeometry &device, int page, int pages, ReportRows &view);
// Page `page` of the selected rows, `selection` holding their indexes in the view.
void DrawBiaoGeLing_Select(QPainter &painter, const ReportDesign &design, const ReportGeometry &geometry,
                           const DeviceGeometry &device, int page, int pages, ReportRows &view,
                           const QList<qint64> &selection);

// The design's paper and orientation as the job's page, full page with the origin at its top-left
// corner; false when the printer takes no settings.
bool setReportPaper(QPrinter &printer, const ReportDesign &design);

// One print job of the given pages, a page break between two of them; `drawPage` draws page p on
// the painter (and may show which page is printing). An empty list prints nothing.
JobResult printReportPages(QPrinter &printer, const QList<int> &pages,
                           const std::function<void(QPainter &, int)> &drawPage);

} // namespace print
