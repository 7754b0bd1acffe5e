/*
 * Connects label sheet planning to the table view. sheet reads the paper and builds the grid, and
 * plan counts the run's records by mode. drawPages opens its own cursor at the first record the
 * requested pages need and feeds printLabels one record at a time. print puts the label paper and
 * the choice's offsets into the settings, then hands drawPages to the batch runner as one job.
 */
#include "print/label_runner.h"

#include "waybill/waybill_layout.h"

#include <QDateTime>

#include <algorithm>

namespace print {

namespace {

// Sorts ascending and drops repeats, so a row selected twice prints once and a selection prints in
// id order, whatever the grid's order.
QList<qint64> inIdOrder(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

// batch is declared before source_, so it is built from `source` before source_ moves from it.
// Reordering the members would give batch an empty string.
LabelRunner::LabelRunner(waybill::WaybillLayout &layout, wire::ClientConnection &connection, QString source,
                         const core::ProgramFolder &folder)
    : batch(layout, connection, source, folder.settings() + QStringLiteral("tj/")), layout_(layout),
      connection_(connection), source_(std::move(source)), folder_(folder)
{
    batch.countersPrefix = QStringLiteral("bq");
}

std::optional<LabelSheet> LabelRunner::sheet(QString *error) const
{
    const std::optional<PaperSize> paper = ReadPage(folder_, error);
    if (!paper)
        return std::nullopt;
    return LabelSheet{*paper, sheetGrid(*paper, layout_.length().value(), layout_.height().value(), int(layout_.feed()))};
}

LabelRun LabelRunner::plan(const SheetGrid &grid, const LabelChoice &choice)
{
    qint64 records = 1;
    if (choice.mode == PrintMode::Selected)
        records = inIdOrder(selectedIds).size();
    else if (choice.mode != PrintMode::Current)
        records = waybill::RecordCursor(connection_, source_).count();
    return LabelRun(grid, choice.mode, records, choice.copies, choice.firstPage, choice.lastPage);
}

JobResult LabelRunner::drawPages(QPrinter &printer, const DeviceGeometry &geometry, const SheetGrid &grid,
                                 const LabelChoice &choice, int first, int last, const JobControl &control)
{
    const int copies = std::max(choice.copies, 1);
    const qint64 perPage = grid.perPage();
    if (perPage <= 0 || first < 1 || last < first)
        return {};
    // The records before the first page are counted, never read.
    const qint64 skipped = perPage * (first - 1) / copies;
    const qint64 wanted = perPage * (qint64(last) - first + 1) / copies + 2;
    waybill::RecordCursor cursor(connection_, source_, int(std::clamp<qint64>(wanted, 1, 1000)));
    if (choice.mode == PrintMode::All || choice.mode == PrintMode::Range)
        cursor.startAt(skipped + 1);
    else
        cursor.startAtIds(inIdOrder(choice.mode == PrintMode::Current ? QList<qint64>{currentId} : selectedIds).mid(skipped));
    waybill::FillInput input{nullptr, sender, searchFields, QDateTime::currentDateTime()};
    const auto next = [&](qint64 record) {
        if (record < skipped)
            return PageFill{};
        try {
            if (!cursor.next())
                return PageFill{PageFill::End, {}};
        } catch (const wire::ServerError &e) {
            return PageFill{PageFill::Stop, e.message()};
        }
        // Points the same `input` that printLabels holds by reference at the new record; this is
        // how each label gets filled with that record.
        input.khzl = &cursor.record();
        return PageFill{};
    };
    return printLabels(printer, layout_, geometry, grid, copies, first, last, input, next, control);
}

BatchOutcome LabelRunner::print(BatchSettings settings, const LabelSheet &sheet, const LabelChoice &choice, int first,
                                int last)
{
    settings.paper = labelPaper(sheet.paper, layout_.feed());
    settings.offsetX = choice.offsetX;
    settings.offsetY = choice.offsetY;
    return batch.runJob(settings, [&](QPrinter &printer, const DeviceGeometry &geometry, const JobControl &control) {
        return drawPages(printer, geometry, sheet.grid, choice, first, last, control);
    });
}

} // namespace print
