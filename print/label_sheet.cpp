#include "print/label_sheet.h"

#include "core/list_file.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace print {

PaperSize builtInPaper(const QString &name)
{
    static const QHash<QString, PaperSize> sizes{
        {QStringLiteral("A4"), {2100, 2970}},  {QStringLiteral("A3"), {2970, 4200}},
        {QStringLiteral("A5"), {1480, 2100}},  {QStringLiteral("B4"), {2500, 3530}},
        {QStringLiteral("B5"), {1760, 2500}},  {QStringLiteral("16k"), {1840, 2600}},
        {QStringLiteral("32k"), {1300, 1840}},
    };
    return sizes.value(name, PaperSize{});
}

bool isPaperName(const QString &name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.startsWith(QLatin1Char('.'));
}

std::optional<PaperSize> readPaperFile(const QString &file, QString *error)
{
    const QStringList lines = core::readListFile(file);
    int size[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        const double value = lines.value(i).trimmed().toDouble(&ok);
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
    if (!name || !isPaperName(*name))
        return PaperSize{};
    const QString file = folder.settings() + *name + QStringLiteral(".p");
    if (!QFileInfo::exists(file))
        return PaperSize{};
    return readPaperFile(file, error);
}

SheetGrid sheetGrid(const PaperSize &paper, int labelWidth, int labelHeight, int orientation)
{
    SheetGrid grid{0, 0, labelWidth, labelHeight};
    if (labelWidth <= 0 || labelHeight <= 0)
        return grid;
    const int across = orientation == 1 ? paper.width : paper.height;
    const int down = orientation == 1 ? paper.height : paper.width;
    grid.columns = across / labelWidth;
    grid.rows = down / labelHeight;
    return grid;
}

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
    const int pages = int((labels + perPage - 1) / perPage);
    if (mode != PrintMode::Range) {
        last_ = pages;
        return;
    }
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
        const qint64 record = k / copies_;
        if (record >= records_)
            break;
        labels.append({grid_.cell(int(k - start)), int(record), int(k % copies_) + 1});
    }
    return labels;
}

} // namespace print
