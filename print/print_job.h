#pragma once
// Printer setup from a layout, the printer scale step, and print jobs of filled waybills.

#include "print/waybill_painter.h"
#include "waybill/waybill_fill.h"

#include <QString>
#include <functional>

class QPainter;
class QPrinter;
class QTemporaryFile;

namespace print {

// The paper a layout prints on, in 0.1 mm as the printer takes it: for vertical feed the length
// is the layout's length and the width its height, for horizontal feed the other way round.
struct Paper {
    waybill::Tenths length;
    waybill::Tenths width;
    waybill::Feed feed;
};
Paper paperFor(const waybill::WaybillLayout &layout);

// Custom paper (width × length) with the orientation of the feed: landscape for vertical feed.
// False when the printer takes no settings ("不能正确设置打印机！").
bool setPrinter1(QPrinter &printer, const Paper &paper);

// The printer scale step: the device's resolution now, and the offsets in force.
DeviceGeometry printfblvp(const QPrinter &printer, waybill::Tenths offsetX, waybill::Tenths offsetY);

// One print job of waybills, each filled by `fill(i)` and drawn on a page of its own, until the
// fill says the records have ended. A fill that stops the job names the failure; the pages drawn
// before it are still handed to the printer, so callers that must print all or nothing check
// their records first or write to a file they can drop.
struct PageFill {
    enum Result { Draw, End, Stop };
    Result result = Draw;
    QString error; // why the job stops
};
struct JobResult {
    int pages = 0; // drawn; on a stop, the failing page's index
    QString error;
    bool stopped = false; // ended at the caller's request
};
// Progress and a stop request for long jobs. `progress` hears the pages drawn so far about every
// 100 ms (a caller on the user-interface thread lets its events through there); a stop is taken
// only before a page whose index is a multiple of `stopEvery`, so every record keeps all its copies.
struct JobControl {
    std::function<void(int pages)> progress;
    const bool *stopRequested = nullptr;
    int stopEvery = 1;
};
JobResult printWaybills(QPrinter &printer, waybill::WaybillLayout &layout, const QStringList &searchFields,
                        const DeviceGeometry &geometry, const std::function<PageFill(int)> &fill,
                        const JobControl &control = {});
// Begins the job on the printer; false, with the message in `result`, when it refuses.
bool beginJob(QPainter &painter, QPrinter &printer, JobResult &result);
// `pages` waybills; `fill` returns a message to stop the job with.
JobResult printWaybills(QPrinter &printer, waybill::WaybillLayout &layout, const QStringList &searchFields,
                        const DeviceGeometry &geometry, int pages, const std::function<std::optional<QString>(int)> &fill);

// A PDF is written under a temporary name in its folder and takes its name only when complete:
// gives the written file the target's name, with the permissions a new file gets.
bool putInPlace(QTemporaryFile &written, const QString &target);

} // namespace print
