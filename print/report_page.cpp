/*
 * Turns a design into a page layout in millimetres and draws report pages on any painter through a
 * device scale. JiSuanLineWeiZHi must succeed first: its geometry fixes the data rows per page
 * that reportPageCount, the row slicing of DrawBiaoGeLing and DrawBiaoGeLing_Select, and
 * drawReportPage all rely on. ReportPainter turns millimetres into dots and measures text in the
 * font last set. printReportPages runs one job, calling the caller's drawer once per listed page.
 */
#include "report_page.h"

#include "core/font_table.h"
#include "waybill/units.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace print {

using waybill::Millimetres;
using waybill::roundHalfEven;

// error must point to a string; it is cleared on success. Widths are checked first so each column
// width read below holds a number.
std::optional<ReportGeometry> JiSuanLineWeiZHi(const ReportDesign &design, QString *error)
{
    if (const std::optional<QString> bad = design.badWidth()) {
        *error = *bad;
        return std::nullopt;
    }
    ReportGeometry g;
    g.left = design.leftMargin();
    g.top = design.topMargin();
    g.rowHeight = design.rowHeight();
    // Orientation 0 takes the paper width as the page's height; tenths become millimetres. E.g.
    // 2970 tenths, margins 10 and 10, row height 8: 277 / 8 = 34.625 rounds to 35 slots, 34 data
    // rows; a row height of 0 gives no slots and is refused.
    const double extent = (design.orientation() == 0 ? design.paperWidth() : design.paperHeight()) / 10.0;
    g.rowSlots = g.rowHeight > 0 ? roundHalfEven((extent - g.top - design.bottomMargin()) / g.rowHeight) : 0;
    g.dataRows = g.rowSlots - 1;
    if (g.dataRows < 1) {
        *error = QStringLiteral("表格行高或页边距设置错误，每页放不下一行数据！");
        return std::nullopt;
    }
    g.columnLines << g.left;
    for (const ReportColumn &column : design.columns())
        g.columnLines << g.columnLines.last() + *columnWidth(column);
    g.width = g.columnLines.last() - g.left;
    error->clear();
    return g;
}

int reportPageCount(qint64 rows, int dataRows)
{
    Q_ASSERT(dataRows > 0);
    // Ceiling division with a floor of one page: 70 rows at 34 per page give 3 pages, 0 rows give
    // 1.
    return int(qMax<qint64>(1, rows / dataRows + (rows % dataRows != 0 ? 1 : 0)));
}

DeviceGeometry reportPrinterScale(int dpiX, int dpiY)
{
    return DeviceGeometry::forDpi(dpiX, dpiY, waybill::Tenths(0), waybill::Tenths(0));
}

DeviceGeometry reportPreviewScale(double zoom)
{
    const waybill::PrinterScale perMm(zoom);
    return {waybill::Tenths(0), waybill::Tenths(0), perMm, perMm, zoom / 3.78 * 96.0};
}

namespace {

class ReportPainter {
public:
    ReportPainter(QPainter &painter, const DeviceGeometry &device) : painter_(painter), device_(device) {}

    int x(double mm) const { return device_.horizontal.toDots(Millimetres(mm)); }
    int y(double mm) const { return device_.vertical.toDots(Millimetres(mm)); }

    void useFont(const QString &name, int points)
    {
        QFont font = core::faceFont(name);
        // Points become device pixels at the device's dots per inch, never below 1: 11 points at
        // 96 give 14.67, rounded to 15. Metrics are rebuilt here, so width and height need a prior
        // useFont.
        font.setPixelSize(qMax(1, roundHalfEven(points * device_.dotsPerInch / 72.0)));
        painter_.setFont(font);
        metrics_.emplace(font, painter_.device());
        emTop_ = core::emTop(font);
    }

    // Width and height of a text in millimetres, measured in the font as this device draws it.
    double width(const QString &text) const
    {
        return metrics_->horizontalAdvance(text) / device_.horizontal.dotsPerMm();
    }
    double height() const { return metrics_->height() / device_.vertical.dotsPerMm(); }

    void line(double x1, double y1, double x2, double y2) { painter_.drawLine(x(x1), y(y1), x(x2), y(y2)); }

    // `text` with the top-left corner of its em box at the point.
    void text(double atX, double atY, const QString &text)
    {
        painter_.drawText(QPointF(x(atX), y(atY) + emTop_), text);
    }

    // The same, cut at the cell's lines when it would cross them.
    void cellText(double atX, double atY, double textWidth, double cellLeft, double cellRight, double cellTop,
                  double cellBottom, const QString &value)
    {
        // Only the horizontal fit is tested; text inside both lines is drawn without clipping.
        if (atX >= cellLeft && atX + textWidth <= cellRight) {
            text(atX, atY, value);
            return;
        }
        painter_.save();
        // The clip stops one dot short of the right and bottom lines, as QRect from two points
        // includes both corners; restore drops the clip for later drawing.
        painter_.setClipRect(QRect(QPoint(x(cellLeft), y(cellTop)), QPoint(x(cellRight) - 1, y(cellBottom) - 1)));
        text(atX, atY, value);
        painter_.restore();
    }

private:
    QPainter &painter_;
    const DeviceGeometry &device_;
    std::optional<QFontMetricsF> metrics_;
    qreal emTop_ = 0;
};

QString pageNumberText(int page, int pages)
{
    return QStringLiteral("第 %1 页  共 %2 页").arg(page).arg(pages);
}

} // namespace

void drawReportPage(QPainter &painter, const ReportDesign &design, const ReportGeometry &g,
                    const DeviceGeometry &device, int page, int pages, const QStringList &viewColumns,
                    const QList<QStringList> &rows)
{
    ReportPainter paint(painter, device);
    painter.setPen(QPen(Qt::black, 1));
    const double right = g.left + g.width;

    for (int k = 1; k <= g.rowSlots + 1; ++k)
        paint.line(g.left, g.lineY(k), right, g.lineY(k));
    for (double x : g.columnLines)
        paint.line(x, g.top, x, g.bottom());

    const QString title = design.title();
    if (!title.isEmpty()) {
        paint.useFont(design.titleFontName(), design.titleFontSize());
        // The title is centred over the table and its offset rounded to whole millimetres.
        paint.text(g.left + roundHalfEven((g.width - paint.width(title)) / 2), design.titlePosition(), title);
    }

    const QString position = design.pageNumberPosition();
    const int place = pageNumberPositions().indexOf(position);
    if (place >= 0) {
        paint.useFont(QStringLiteral("宋体"), 11);
        const QString number = pageNumberText(page, pages);
        const double w = paint.width(number);
        // The first three positions of the list print above the table, the text's top its height
        // plus 1 mm above it; the others start 1 mm below the bottom line.
        const double atY = place < 3 ? g.top - paint.height() - 1 : g.rowHeight * g.rowSlots + g.top + 1;
        const double atX = position.endsWith(QStringLiteral("靠右"))   ? g.left + g.width - w
                           : position.endsWith(QStringLiteral("靠左")) ? g.left
                                                                         : g.left + (g.width - w) / 2;
        paint.text(atX, atY, number);
    }

    paint.useFont(design.bodyFontName(), design.bodyFontSize());
    const double t = paint.height();
    const QList<ReportColumn> columns = design.columns();
    // Header text is centred vertically by 0.8 of the text height: row height 8 and height 5 put
    // it 2 mm below the top.
    const double headerY = g.top + roundHalfEven((g.rowHeight - 0.8 * t) / 2);
    QList<int> source;
    for (int j = 0; j < columns.size(); ++j) {
        const ReportColumn &column = columns.at(j);
        const double cellLeft = g.columnLines.at(j);
        const double cellWidth = g.columnLines.at(j + 1) - cellLeft;
        const double w = paint.width(column.name);
        paint.cellText(cellLeft + roundHalfEven((cellWidth - w) / 2), headerY, w, cellLeft, cellLeft + cellWidth,
                       g.top, g.top + g.rowHeight, column.name);
        // source maps each design column to its index in the view, -1 when the view lacks it.
        source << int(viewColumns.indexOf(column.name));
    }

    const double valueOffset = roundHalfEven((g.rowHeight - 0.75 * t) / 2);
    for (int r = 0; r < rows.size() && r < g.dataRows; ++r) {
        const QStringList &values = rows.at(r);
        // Data row r lies between lines r + 2 and r + 3, under the header.
        const double rowTop = g.lineY(r + 2);
        for (int j = 0; j < columns.size(); ++j) {
            // value() yields an empty string for index -1 or a short row, so such cells are
            // skipped.
            const QString value = values.value(source.at(j));
            if (source.at(j) < 0 || value.isEmpty())
                continue;
            const double cellLeft = g.columnLines.at(j);
            const double cellWidth = g.columnLines.at(j + 1) - cellLeft;
            const double w = paint.width(value);
            const QString &alignment = columns.at(j).alignment;
            // In a 20 mm cell, text 12.4 mm wide starts 4 mm in when centred, 7 mm in when
            // right-aligned; any other alignment starts 1 mm in.
            const double atX = alignment == QStringLiteral("居中")   ? cellLeft + roundHalfEven((cellWidth - w) / 2)
                               : alignment == QStringLiteral("右齐") ? cellLeft + roundHalfEven(cellWidth - w - 1)
                                                                     : cellLeft + 1;
            paint.cellText(atX, rowTop + valueOffset, w, cellLeft, cellLeft + cellWidth, rowTop,
                           rowTop + g.rowHeight, value);
        }
    }
}

void DrawBiaoGeLing(QPainter &painter, const ReportDesign &design, const ReportGeometry &geometry,
                    const DeviceGeometry &device, int page, int pages, ReportRows &view)
{
    // The page offset is computed in 64 bits: page 3 at 34 rows per page reads from row 68.
    const QList<QStringList> rows = view.rows(qint64(page - 1) * geometry.dataRows, geometry.dataRows);
    drawReportPage(painter, design, geometry, device, page, pages, view.columns(), rows);
}

void DrawBiaoGeLing_Select(QPainter &painter, const ReportDesign &design, const ReportGeometry &geometry,
                           const DeviceGeometry &device, int page, int pages, ReportRows &view,
                           const QList<qint64> &selection)
{
    QList<QStringList> rows;
    const qint64 first = qint64(page - 1) * geometry.dataRows;
    // Each selected view row is read alone; an index the view cannot supply gives an empty row.
    for (qint64 i = first; i < selection.size() && i < first + geometry.dataRows; ++i)
        rows << view.rows(selection.at(i), 1).value(0);
    drawReportPage(painter, design, geometry, device, page, pages, view.columns(), rows);
}

bool setReportPaper(QPrinter &printer, const ReportDesign &design)
{
    const waybill::Feed feed = design.orientation() == 0 ? waybill::Feed::Vertical : waybill::Feed::Horizontal;
    return setPrinter1(printer, Paper{waybill::Tenths(design.paperHeight()), waybill::Tenths(design.paperWidth()), feed});
}

JobResult printReportPages(QPrinter &printer, const QList<int> &pages,
                           const std::function<void(QPainter &, int)> &drawPage)
{
    JobResult result;
    if (pages.isEmpty())
        return result;
    QPainter painter;
    if (!painter.begin(&printer)) {
        result.error = QStringLiteral("不能开始打印: %1")
                           .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName());
        return result;
    }
    for (int p : pages) {
        // A new page only between pages, so no blank sheet follows the last.
        if (result.pages > 0)
            printer.newPage();
        drawPage(painter, p);
        ++result.pages;
    }
    painter.end();
    return result;
}

} // namespace print
