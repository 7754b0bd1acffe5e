/*
 * Handles label paper and sheet arithmetic without any widget. Paper sizes come from `<name>.p`
 * files in the settings folder, with built-in sizes as the fallback, and MorenPaper names the
 * paper in use. sheetGrid divides the paper into equal cells, and LabelRun turns a record count
 * and a copy count into pages and placed labels. printLabels walks the records through the
 * caller's `next` and draws each copy with PrintOneBQ. The paper dialog's helpers write the same
 * files that ReadPage reads.
 */
#include "print/label_sheet.h"

#include "core/list_file.h"
#include "waybill/waybill_layout.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <limits>

namespace print {

PaperSize builtInPaper(const QString &name)
{
    static const QHash<QString, PaperSize> sizes{
        {QStringLiteral("A4"), {2100, 2970}},  {QStringLiteral("A3"), {2970, 4200}},
        {QStringLiteral("A5"), {1480, 2100}},  {QStringLiteral("B4"), {2500, 3530}},
        {QStringLiteral("B5"), {1760, 2500}},  {QStringLiteral("16k"), {1840, 2600}},
        {QStringLiteral("32k"), {1300, 1840}},
    };
    // Unknown names get a default-built PaperSize, 2100 × 2970.
    return sizes.value(name, PaperSize{});
}

bool isPaperName(const QString &name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.startsWith(QLatin1Char('.'));
}

namespace {

bool checkName(const QString &name, QString *error)
{
    if (isPaperName(name))
        return true;
    *error = QStringLiteral("纸张名称“%1”不能为空，不能含有“/”或“\\”，也不能以“.”开头！").arg(name);
    return false;
}

} // namespace

std::optional<PaperSize> readPaperFile(const QString &file, QString *error)
{
    const QStringList lines = core::readListFile(file);
    int size[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        const double value = lines.value(i).trimmed().toDouble(&ok);
        // Clamping before lround keeps huge values from overflowing the int, and a missing or
        // non-numeric line becomes 0. So "2100.4" gives 2100, while "0.4" rounds to 0 and "1e9"
        // clamps to 10000; both of those are refused below.
        size[i] = ok && std::isfinite(value) ? int(std::lround(std::clamp(value, -1.0, 10000.0))) : 0;
        if (size[i] < 1 || size[i] > 9999) {
            *error = QStringLiteral("纸张文件“%1”的宽度和高度应该是1到9999之间的数字（单位0.1毫米）！").arg(file);
            return std::nullopt;
        }
    }
    return PaperSize{size[0], size[1]};
}

std::optional<PaperSize> ReadPage(const core::ProgramFolder &folder, QString *error)
{
    const std::optional<QString> name =
        core::readFirstLine(folder.findIgnoringCase(folder.settings(), QStringLiteral("MorenPaper")));
    // A missing MorenPaper is not an error, and neither is a missing paper file below: the run
    // uses the default 2100 × 2970.
    if (!name)
        return PaperSize{};
    if (!checkName(*name, error))
        return std::nullopt;
    const QString file = folder.settings() + *name + QStringLiteral(".p");
    if (!QFileInfo::exists(file))
        return PaperSize{};
    return readPaperFile(file, error);
}

SheetGrid sheetGrid(const PaperSize &paper, int labelWidth, int labelHeight, int orientation)
{
    SheetGrid grid{0, 0, labelWidth, labelHeight};
    // A zero or negative label size leaves 0 columns and 0 rows and avoids the division. perPage
    // is then 0, and LabelRun reports that the label does not fit.
    if (labelWidth <= 0 || labelHeight <= 0)
        return grid;
    // Example: A4 2100 × 2970 with 1000 × 500 labels gives 2 columns and 5 rows (10 a page) for
    // orientation 1. Orientation 0 puts 2970 across and 2100 down, giving 2 columns and 4 rows.
    const int across = orientation == 1 ? paper.width : paper.height;
    const int down = orientation == 1 ? paper.height : paper.width;
    grid.columns = across / labelWidth;
    grid.rows = down / labelHeight;
    return grid;
}

// 7 prints as "07"; wider numbers keep all their digits.
QString sequenceText(int sequence) { return QStringLiteral("%1").arg(sequence, 2, 10, QLatin1Char('0')); }

LabelRun::LabelRun(const SheetGrid &grid, PrintMode mode, qint64 records, int copies, int first, int last)
    : grid_(grid), mode_(mode), records_(mode == PrintMode::Current ? 1 : records), copies_(copies)
{
    const qint64 perPage = grid.perPage();
    if (perPage <= 0) {
        error_ = QStringLiteral("纸张放不下一个标签，请检查纸张和标签尺寸！");
        return;
    }
    if (copies_ < 1)
        copies_ = 1;
    const qint64 labels = records_ * copies_;
    // Rounds up: 7 records × 3 copies = 21 labels, which on 10-label pages makes 3 pages. With no
    // records, pages is 0, last_ stays below first_, and page() returns nothing.
    const int pages = int((labels + perPage - 1) / perPage);
    if (mode != PrintMode::Range) {
        last_ = pages;
        return;
    }
    // Range pages are numbered on the every-record sheet, so a last page beyond that sheet's count
    // is refused.
    if (last < first || first < 1 || last > pages) {
        error_ = QStringLiteral("打印范围设置错误！");
        return;
    }
    first_ = first;
    last_ = last;
}

QList<PlacedLabel> LabelRun::page(int p) const
{
    QList<PlacedLabel> labels;
    if (!error_.isEmpty() || p < first_ || p > last_)
        return labels;
    const qint64 perPage = grid_.perPage();
    // The label index at the top of the page: with the current record its copies go on from page
    // to page, as the records do in the other modes.
    const qint64 start = perPage * (p - 1);
    for (qint64 k = start; k < start + perPage; ++k) {
        // Each record fills copies_ cells in a row. Example with 10 labels a page and 3 copies,
        // page 2: k runs from 10 to 19. Record 3 begins the page with its copy 2, and record 6
        // ends it with its copy 2, so a record's copies can cross pages.
        const qint64 record = k / copies_;
        if (record >= records_)
            break;
        labels.append({grid_.cell(int(k - start)), int(record), int(k % copies_) + 1});
    }
    return labels;
}

Paper labelPaper(const PaperSize &paper, waybill::Feed orientation)
{
    // setPrinter1 turns the page to landscape for vertical feed.
    return {waybill::Tenths(paper.height), waybill::Tenths(paper.width),
            orientation == waybill::Feed::Vertical ? waybill::Feed::Horizontal : waybill::Feed::Vertical};
}

std::optional<QString> PrintOneBQ(QPainter &painter, waybill::WaybillLayout &layout, const waybill::FillInput &input,
                                  const SheetGrid &grid, const PlacedLabel &label, const DeviceGeometry &geometry)
{
    // A failed fill returns before any slot or amount box is touched.
    if (std::optional<QString> failure = waybill::SetKhZl_To_TongXunDanJu(layout, input))
        return failure;
    static const QString kSequence = QStringLiteral("标签序号");
    for (waybill::SlotItem &slot : layout.slotItems(waybill::Side::Recipient)) {
        if (slot.column == kSequence)
            slot.text = sequenceText(label.sequence);
    }
    layout.resetAmountBoxes();
    // Works on a copy, so only this label's offsets carry the cell corner; the caller's geometry
    // stays at the page origin for the next label.
    DeviceGeometry cell = geometry;
    const QPoint origin = grid.origin(label.cell);
    cell.offsetX = waybill::Tenths(geometry.offsetX.value() + origin.x());
    cell.offsetY = waybill::Tenths(geometry.offsetY.value() + origin.y());
    PrintTongXunAll_GuoChen(painter, layout, input.searchFields + QStringList{kSequence}, cell);
    return std::nullopt;
}

JobResult printLabels(QPrinter &printer, waybill::WaybillLayout &layout, const DeviceGeometry &geometry,
                      const SheetGrid &grid, int copies, int firstPage, int lastPage, const waybill::FillInput &input,
                      const std::function<PageFill(qint64)> &next, const JobControl &control)
{
    JobResult result;
    QPainter painter;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    const qint64 perPage = grid.perPage();
    const qint64 firstLabel = perPage * (firstPage - 1);
    // A lastPage of INT_MAX means there is no last page. endLabel is then unbounded, and the run
    // ends only when `next` reports the end, a stop or an error.
    const qint64 endLabel = lastPage < std::numeric_limits<int>::max() ? perPage * lastPage
                                                                       : std::numeric_limits<qint64>::max();
    qint64 label = 0;
    for (qint64 record = 0; result.error.isEmpty() && label < endLabel; ++record) {
        if (control.progress && sinceProgress.elapsed() >= 100) {
            control.progress(result.pages);
            sinceProgress.restart();
        }
        if (control.stopRequested && *control.stopRequested) {
            result.stopped = true;
            break;
        }
        const PageFill fill = next(record);
        if (fill.result == PageFill::End)
            break;
        if (fill.result == PageFill::Stop) {
            result.error = fill.error;
            break;
        }
        // A skipped label still advances `label`, because continue runs the loop's increments.
        for (int copy = 1; copy <= copies && label < endLabel; ++copy, ++label) {
            if (label < firstLabel)
                continue;
            const int index = int((label - firstLabel) % perPage);
            // The job begins at the first drawn label, so a run that draws nothing never starts
            // the printer. A failed start returns at once with the result beginJob left.
            if (label == firstLabel && !beginJob(painter, printer, result))
                return result;
            // A new sheet starts whenever the cell index wraps to 0 after the first drawn label.
            if (label > firstLabel && index == 0)
                printer.newPage();
            if (std::optional<QString> failure =
                    PrintOneBQ(painter, layout, input, grid, PlacedLabel{grid.cell(index), int(record), copy}, geometry)) {
                result.error = *failure;
                // This break leaves only the copy loop; the outer loop's test on result.error then
                // ends the run.
                break;
            }
            ++result.pages;
        }
    }
    if (painter.isActive())
        painter.end();
    // A final report, so listeners see the total even when the run ends within 100 ms.
    if (control.progress)
        control.progress(result.pages);
    return result;
}

QStringList paperNames(const core::ProgramFolder &folder)
{
    const QString list = folder.findIgnoringCase(folder.settings(), QStringLiteral("paperList"));
    if (!QFileInfo::exists(list))
        return {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5"), QStringLiteral("B5"),
                QStringLiteral("B4"), QStringLiteral("16k"), QStringLiteral("32k")};
    return core::readListFile(list);
}

QString defaultPaperName(const core::ProgramFolder &folder)
{
    return core::readFirstLine(folder.findIgnoringCase(folder.settings(), QStringLiteral("MorenPaper"))).value_or(QString());
}

std::optional<PaperSize> paperSize(const core::ProgramFolder &folder, const QString &name, QString *error)
{
    if (!checkName(name, error))
        return std::nullopt;
    const QString file = folder.settings() + name + QStringLiteral(".p");
    if (QFileInfo::exists(file))
        return readPaperFile(file, error);
    // Any name without a file, built-in or not, gets its size from builtInPaper, and that size is
    // written to its file, so later calls read the file.
    const PaperSize size = builtInPaper(name);
    if (!writePaper(folder, name, size, error))
        return std::nullopt;
    return size;
}

bool writePaper(const core::ProgramFolder &folder, const QString &name, const PaperSize &size, QString *error)
{
    if (!checkName(name, error))
        return false;
    if (size.width < 1 || size.width > 9999 || size.height < 1 || size.height > 9999) {
        *error = QStringLiteral("纸张的宽度和高度应该是1到9999之间的数字（单位0.1毫米）！");
        return false;
    }
    const QString file = folder.settings() + name + QStringLiteral(".p");
    if (!core::writeListFile(file, {QString::number(size.width), QString::number(size.height)})) {
        *error = QStringLiteral("不能写入纸张文件“%1”！").arg(file);
        return false;
    }
    return true;
}

bool saveDefaultPaper(const core::ProgramFolder &folder, const QString &name, const PaperSize &size, QString *error)
{
    // The paper file is written first; if MorenPaper then cannot be written, the paper file stays
    // as written.
    if (!writePaper(folder, name, size, error))
        return false;
    const QString file = folder.findIgnoringCase(folder.settings(), QStringLiteral("MorenPaper"));
    if (!core::writeListFile(file, {name})) {
        *error = QStringLiteral("不能写入文件“%1”！").arg(file);
        return false;
    }
    return true;
}

QString addPaper(const core::ProgramFolder &folder, QStringList &names, const QString &name)
{
    // QStringList::contains compares case-sensitively here, so a name differing only in case is
    // added.
    if (names.contains(name))
        return QStringLiteral("纸张名称 ") + name + QStringLiteral(" 已经存在！请重新输入添加纸张！");
    QString error;
    if (!writePaper(folder, name, builtInPaper(name), &error))
        return error;
    const QString list = folder.findIgnoringCase(folder.settings(), QStringLiteral("paperList"));
    // `names` gains the name only after the list file is written. If that write fails, the paper
    // file from writePaper is left in place.
    if (!core::writeListFile(list, names + QStringList{name}))
        return QStringLiteral("不能写入文件“%1”！").arg(list);
    names << name;
    return QStringLiteral("新纸张添加成功！");
}

} // namespace print
