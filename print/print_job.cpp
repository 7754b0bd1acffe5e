/*
 * Sets a printer up for a layout's paper and runs print jobs that fill and draw one waybill per
 * page. `printWaybills` calls the fill for page 0, 1, 2 and so on, begins the painter only once
 * the first page is filled, starts a new page before each later one and stops on the fill's End or
 * Stop or on a stop request. The second overload wraps a fixed page count and a message-returning
 * fill into the first. `putInPlace` renames a finished temporary file onto its target.
 */
#include "print_job.h"

#include "waybill/waybill_layout.h"

#include <QElapsedTimer>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <cstdio>
#include <sys/stat.h>

namespace print {

Paper paperFor(const waybill::WaybillLayout &layout)
{
    // For vertical feed the layout's length runs across the paper, which is why vertical feed
    // prints landscape.
    if (layout.feed() == waybill::Feed::Vertical)
        return {layout.length(), layout.height(), waybill::Feed::Vertical};
    return {layout.height(), layout.length(), waybill::Feed::Horizontal};
}

bool setPrinter1(QPrinter &printer, const Paper &paper)
{
    if (!printer.isValid())
        return false;
    // Tenths of a millimetre become millimetres, e.g. a width of 2100 gives 210 mm; ExactMatch
    // keeps the custom size rather than snapping it to a nearby standard paper.
    const QPageSize size(QSizeF(paper.width.value() / 10.0, paper.length.value() / 10.0), QPageSize::Millimeter,
                         QStringLiteral("Velbor"), QPageSize::ExactMatch);
    // The origin is the top-left corner of the printable area, for which the offsets were tuned:
    // the page keeps the printer's unprintable margin and nothing more. A PDF has none, so there
    // the origin is the paper's corner.
    QPageLayout layout = printer.pageLayout();
    const QMarginsF unprintable = layout.minimumMargins();
    layout.setPageSize(size, unprintable);
    layout.setOrientation(paper.feed == waybill::Feed::Vertical ? QPageLayout::Landscape : QPageLayout::Portrait);
    layout.setMode(QPageLayout::StandardMode);
    layout.setMargins(unprintable);
    printer.setFullPage(false);
    return printer.setPageLayout(layout);
}

DeviceGeometry printfblvp(const QPrinter &printer, waybill::Tenths offsetX, waybill::Tenths offsetY)
{
    // Uses the printer's logical resolution as it is after the page setup, so it belongs after
    // `setPrinter1`.
    return DeviceGeometry::forDpi(printer.logicalDpiX(), printer.logicalDpiY(), offsetX, offsetY);
}

bool beginJob(QPainter &painter, QPrinter &printer, JobResult &result)
{
    if (painter.begin(&printer))
        return true;
    // The message names the output file when printing to a file, and the printer otherwise.
    result.error = QStringLiteral("不能开始打印: %1")
                       .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName());
    return false;
}

JobResult printWaybills(QPrinter &printer, waybill::WaybillLayout &layout, const QStringList &searchFields,
                        const DeviceGeometry &geometry, const std::function<PageFill(int)> &fill,
                        const JobControl &control)
{
    JobResult result;
    QPainter painter;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    for (int i = 0;; ++i) {
        // Progress is reported at most about every 100 ms, checked before each page.
        if (control.progress && sinceProgress.elapsed() >= 100) {
            control.progress(result.pages);
            sinceProgress.restart();
        }
        // A `stopEvery` of 0 or less is treated as 1, so a stop can be taken before any page.
        if (control.stopRequested && *control.stopRequested && i % std::max(control.stopEvery, 1) == 0) {
            result.stopped = true;
            break;
        }
        // Filled before the job begins, so a failing first fill prints nothing at all.
        const PageFill page = fill(i);
        if (page.result == PageFill::End)
            break;
        if (page.result == PageFill::Stop) {
            result.error = page.error;
            break;
        }
        // If the very first fill ends or stops, the painter is never begun and no job reaches the
        // printer.
        if (i == 0 && !beginJob(painter, printer, result))
            return result;
        if (i > 0)
            printer.newPage();
        PrintTongXunAll_GuoChen(painter, layout, searchFields, geometry);
        ++result.pages;
    }
    // Only a job that was begun is ended; a final progress call reports the full page count.
    if (painter.isActive())
        painter.end();
    if (control.progress)
        control.progress(result.pages);
    return result;
}

bool putInPlace(QTemporaryFile &written, const QString &target)
{
    // `umask` can only be read by setting it, so it is set to 0 and straight back to the old
    // value.
    const mode_t mask = umask(0);
    umask(mask);
    // The file gets the permissions a newly created file would have (0666 less the mask), then is
    // renamed over the target.
    if (::chmod(QFile::encodeName(written.fileName()).constData(), 0666 & ~mask) != 0 ||
        std::rename(QFile::encodeName(written.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Once renamed, the temporary object must not delete the file it names.
    written.setAutoRemove(false);
    return true;
}

JobResult printWaybills(QPrinter &printer, waybill::WaybillLayout &layout, const QStringList &searchFields,
                        const DeviceGeometry &geometry, int pages, const std::function<std::optional<QString>(int)> &fill)
{
    // Indexes at or past `pages` end the job; a message from `fill` stops it; otherwise the page
    // is drawn.
    return printWaybills(printer, layout, searchFields, geometry, [&](int i) {
        if (i >= pages)
            return PageFill{PageFill::End, {}};
        if (std::optional<QString> stop = fill(i))
            return PageFill{PageFill::Stop, *stop};
        return PageFill{};
    });
}

} // namespace print
