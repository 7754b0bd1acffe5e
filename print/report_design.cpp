/*
 * Reads and writes a table report design held as a fixed-size byte image with fields at fixed
 * offsets, and keeps the design files and print-range file of the settings folder. Integers are
 * 32-bit little-endian; strings are a length byte followed by GBK bytes, at most the field's
 * capacity. `ReportFiles::designFor` ties it together: it checks the name, reads the design file,
 * falls back to a default design from the view's columns when the file is missing and rejects
 * designs whose column widths are not numbers.
 */
#include "report_design.h"

#include "core/list_file.h"
#include "print/label_sheet.h"
#include "waybill/layout_record.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>

namespace print {
namespace {

constexpr int kTitle = 0;
constexpr int kTitleCapacity = 80;
constexpr int kTitleFontName = 81;
constexpr int kTitleFontSize = 112;
constexpr int kTitlePosition = 116;
constexpr int kBodyFontName = 120;
constexpr int kBodyFontSize = 152;
constexpr int kWrap = 156;
constexpr int kColumnCount = 160;
constexpr int kColumns = 164;
// Each column takes three string fields of one length byte plus 30 bytes, so 3 × 31 = 93 bytes;
// name, width and alignment sit at +0, +31 and +62.
constexpr int kColumnSize = 93;
constexpr int kColumnWidth = 31;
constexpr int kColumnAlignment = 62;
constexpr int kRowHeight = 9464;
constexpr int kPageNumberPosition = 9468;
constexpr int kPaperHeight = 9500;
constexpr int kPaperWidth = 9504;
constexpr int kLeftMargin = 9508;
constexpr int kRightMargin = 9512;
constexpr int kTopMargin = 9516;
constexpr int kBottomMargin = 9520;
constexpr int kOrientation = 9524;
constexpr int kPaperName = 9528;
constexpr int kPaperNameCapacity = 50;
constexpr int kShortCapacity = 30;

int columnOffset(int index)
{
    Q_ASSERT(index >= 0 && index < ReportDesign::kMaxColumns);
    // E.g. column 2 starts at 164 + 2 × 93 = 350, with its width at 381 and alignment at 412.
    return kColumns + index * kColumnSize;
}

const QString kPrintAll = QStringLiteral("打印全部");
const QString kPrintCurrent = QStringLiteral("打印当前页");
const QString kPrintSelect = QStringLiteral("选择范围");

} // namespace

ReportDesign::ReportDesign() : bytes_(kSize, '\0') {}

ReportDesign::ReportDesign(QByteArray bytes) : bytes_(std::move(bytes)) {}

std::optional<ReportDesign> ReportDesign::fromBytes(const QByteArray &bytes, QString *error)
{
    // The image must have exactly `kSize` bytes; `error` must not be null here or in the other
    // reading and writing functions.
    if (bytes.size() != kSize) {
        *error = QStringLiteral("表格文件有%1字节，应为%2字节，不能读取！").arg(bytes.size()).arg(kSize);
        return std::nullopt;
    }
    // A column count outside 0 to `kMaxColumns` rejects the file, since column offsets past the
    // last column would point into other fields.
    const qint32 count = qFromLittleEndian<qint32>(bytes.constData() + kColumnCount);
    if (count < 0 || count > kMaxColumns) {
        *error = QStringLiteral("表格文件的字段数%1不在0到%2之间，不能读取！").arg(count).arg(kMaxColumns);
        return std::nullopt;
    }
    error->clear();
    return ReportDesign(bytes);
}

qint32 ReportDesign::int32At(int offset) const { return qFromLittleEndian<qint32>(bytes_.constData() + offset); }

void ReportDesign::setInt32At(int offset, qint32 value) { qToLittleEndian(value, bytes_.data() + offset); }

QString ReportDesign::stringAt(int offset, int capacity) const
{
    // The length byte is capped at the capacity, so a damaged length cannot read into the next
    // field.
    const int length = qMin(int(quint8(bytes_.at(offset))), capacity);
    QStringDecoder gbk("GBK");
    return gbk(QByteArrayView(bytes_.constData() + offset + 1, length));
}

// Bytes after the new text keep what they held: they are not part of the string.
void ReportDesign::setStringAt(int offset, int capacity, const QString &text)
{
    const QByteArray encoded = waybill::encodeFitting(text, capacity);
    // The length byte records the encoded size, not the character count.
    bytes_[offset] = char(encoded.size());
    bytes_.replace(offset + 1, encoded.size(), encoded);
}

QString ReportDesign::title() const { return stringAt(kTitle, kTitleCapacity); }
void ReportDesign::setTitle(const QString &text) { setStringAt(kTitle, kTitleCapacity, text); }
QString ReportDesign::titleFontName() const { return stringAt(kTitleFontName, kShortCapacity); }
void ReportDesign::setTitleFontName(const QString &name) { setStringAt(kTitleFontName, kShortCapacity, name); }
int ReportDesign::titleFontSize() const { return int32At(kTitleFontSize); }
void ReportDesign::setTitleFontSize(int points) { setInt32At(kTitleFontSize, points); }
int ReportDesign::titlePosition() const { return int32At(kTitlePosition); }
void ReportDesign::setTitlePosition(int mm) { setInt32At(kTitlePosition, mm); }
QString ReportDesign::bodyFontName() const { return stringAt(kBodyFontName, kShortCapacity); }
void ReportDesign::setBodyFontName(const QString &name) { setStringAt(kBodyFontName, kShortCapacity, name); }
int ReportDesign::bodyFontSize() const { return int32At(kBodyFontSize); }
void ReportDesign::setBodyFontSize(int points) { setInt32At(kBodyFontSize, points); }
bool ReportDesign::wrapLines() const { return bytes_.at(kWrap) != 0; }
void ReportDesign::setWrapLines(bool on) { bytes_[kWrap] = on ? 1 : 0; }

// Clamped on reading, so callers that loop over columns stay within the column area even if the
// stored count is out of range.
int ReportDesign::columnCount() const { return qBound(0, int32At(kColumnCount), kMaxColumns); }
void ReportDesign::setColumnCount(int count) { setInt32At(kColumnCount, count); }

ReportColumn ReportDesign::column(int index) const
{
    const int at = columnOffset(index);
    return {stringAt(at, kShortCapacity), stringAt(at + kColumnWidth, kShortCapacity),
            stringAt(at + kColumnAlignment, kShortCapacity)};
}

void ReportDesign::setColumn(int index, const ReportColumn &column)
{
    const int at = columnOffset(index);
    setStringAt(at, kShortCapacity, column.name);
    setStringAt(at + kColumnWidth, kShortCapacity, column.width);
    setStringAt(at + kColumnAlignment, kShortCapacity, column.alignment);
}

QList<ReportColumn> ReportDesign::columns() const
{
    QList<ReportColumn> all;
    for (int i = 0; i < columnCount(); ++i)
        all << column(i);
    return all;
}

bool ReportDesign::setColumns(const QList<ReportColumn> &columns)
{
    if (columns.size() > kMaxColumns)
        return false;
    // Slots past the new count keep their old bytes; only the count makes them unused.
    for (int i = 0; i < columns.size(); ++i)
        setColumn(i, columns.at(i));
    setColumnCount(int(columns.size()));
    return true;
}

bool ReportDesign::appendColumn(const ReportColumn &column)
{
    const int count = columnCount();
    if (count >= kMaxColumns)
        return false;
    setColumn(count, column);
    setColumnCount(count + 1);
    return true;
}

void ReportDesign::removeColumn(int index)
{
    const int count = columnCount();
    if (index < 0 || index >= count)
        return;
    // Shifts later columns down one; the last slot's bytes stay but fall outside the new count.
    for (int i = index; i + 1 < count; ++i)
        setColumn(i, column(i + 1));
    setColumnCount(count - 1);
}

void ReportDesign::swapColumns(int a, int b)
{
    const int count = columnCount();
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return;
    const ReportColumn first = column(a);
    setColumn(a, column(b));
    setColumn(b, first);
}

int ReportDesign::rowHeight() const { return int32At(kRowHeight); }
void ReportDesign::setRowHeight(int mm) { setInt32At(kRowHeight, mm); }
QString ReportDesign::pageNumberPosition() const { return stringAt(kPageNumberPosition, kShortCapacity); }
void ReportDesign::setPageNumberPosition(const QString &position)
{
    setStringAt(kPageNumberPosition, kShortCapacity, position);
}
int ReportDesign::paperHeight() const { return int32At(kPaperHeight); }
void ReportDesign::setPaperHeight(int tenths) { setInt32At(kPaperHeight, tenths); }
int ReportDesign::paperWidth() const { return int32At(kPaperWidth); }
void ReportDesign::setPaperWidth(int tenths) { setInt32At(kPaperWidth, tenths); }
int ReportDesign::leftMargin() const { return int32At(kLeftMargin); }
void ReportDesign::setLeftMargin(int mm) { setInt32At(kLeftMargin, mm); }
int ReportDesign::rightMargin() const { return int32At(kRightMargin); }
void ReportDesign::setRightMargin(int mm) { setInt32At(kRightMargin, mm); }
int ReportDesign::topMargin() const { return int32At(kTopMargin); }
void ReportDesign::setTopMargin(int mm) { setInt32At(kTopMargin, mm); }
int ReportDesign::bottomMargin() const { return int32At(kBottomMargin); }
void ReportDesign::setBottomMargin(int mm) { setInt32At(kBottomMargin, mm); }
int ReportDesign::orientation() const { return int32At(kOrientation); }
void ReportDesign::setOrientation(int value) { setInt32At(kOrientation, value); }
QString ReportDesign::paperName() const { return stringAt(kPaperName, kPaperNameCapacity); }
void ReportDesign::setPaperName(const QString &name) { setStringAt(kPaperName, kPaperNameCapacity, name); }

std::optional<QString> ReportDesign::badWidth() const
{
    for (int i = 0; i < columnCount(); ++i) {
        const ReportColumn c = column(i);
        // The first column whose width fails `columnWidth` is named in the message.
        if (!columnWidth(c))
            return QStringLiteral("字段“%1”的列宽“%2”不是数字！").arg(c.name, c.width);
    }
    return std::nullopt;
}

std::optional<double> columnWidth(const ReportColumn &column)
{
    bool ok = false;
    const double width = column.width.trimmed().toDouble(&ok);
    // Surrounding spaces are allowed; e.g. " 20 " gives 20, while "", "abc" or "-1" give no width.
    if (!ok || width < 0)
        return std::nullopt;
    return width;
}

QStringList pageNumberPositions()
{
    return {QStringLiteral("表格上部靠右"), QStringLiteral("表格上部居中"), QStringLiteral("表格上部靠左"),
            QStringLiteral("表格下部靠右"), QStringLiteral("表格下部居中"), QStringLiteral("表格下部靠左")};
}

ReportColumn InitBiaoGeLie(const QString &name) { return {name, QStringLiteral("20"), QStringLiteral("左齐")}; }

ReportDesign InitBiaoGe(const QStringList &columns)
{
    ReportDesign design;
    design.setTitle(QStringLiteral("新增表格大标题"));
    design.setTitleFontName(QStringLiteral("宋体"));
    design.setTitleFontSize(22);
    design.setTitlePosition(15);
    design.setBodyFontName(QStringLiteral("宋体"));
    design.setBodyFontSize(10);
    design.setWrapLines(false);
    QList<ReportColumn> taken;
    // Only the first `kMaxColumns` names are taken, so `setColumns` cannot fail here; each column
    // gets width "20" and its alignment default.
    for (const QString &name : columns.mid(0, ReportDesign::kMaxColumns))
        taken << InitBiaoGeLie(name);
    design.setColumns(taken);
    design.setRowHeight(10);
    design.setPageNumberPosition(QStringLiteral("表格上部靠右"));
    // Paper sizes are in tenths of a millimetre: 2970 × 2100 is 297 × 210 mm, matching the paper
    // name "A4".
    design.setPaperHeight(2970);
    design.setPaperWidth(2100);
    design.setLeftMargin(15);
    design.setRightMargin(15);
    design.setTopMargin(25);
    design.setBottomMargin(20);
    design.setOrientation(1);
    design.setPaperName(QStringLiteral("A4"));
    return design;
}

std::optional<ReportDesign> Readbg(const QString &path, QString *error)
{
    error->clear();
    // A missing file returns no design with an empty error, which callers use to tell "no file"
    // from a read failure.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("不能读取表格文件“%1”！").arg(path);
        return std::nullopt;
    }
    std::optional<ReportDesign> design = ReportDesign::fromBytes(file.readAll(), error);
    if (!design)
        *error = QStringLiteral("“%1”：%2").arg(path, *error);
    return design;
}

bool Writebg(const QString &path, const ReportDesign &design, QString *error)
{
    // `QSaveFile` writes to a temporary file and replaces the target only on `commit`, so a failed
    // or short write leaves the old file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(design.bytes()) != design.bytes().size() || !file.commit()) {
        *error = QStringLiteral("不能写入表格文件“%1”！").arg(path);
        return false;
    }
    error->clear();
    return true;
}

QList<int> rangePages(const PrintRange &range, int current, int pages, PageFilter filter)
{
    int first = 1;
    int last = pages;
    // Pages are numbered from 1; All keeps 1 to `pages`.
    if (range.choice == PrintRange::Current) {
        first = last = current;
    } else if (range.choice == PrintRange::Select) {
        // E.g. Select 3 to 10 of 7 pages gives 3 to 7; Select 9 to 12 gives last 7, first 7, so
        // only page 7; the Odd filter on 3 to 7 leaves 3, 5, 7.
        last = qMin(range.last, pages);
        first = qMin(range.first, last);
    }
    QList<int> chosen;
    // A first page of 0 or less starts at 1; with no pages All gives an empty list.
    for (int p = qMax(1, first); p <= last; ++p) {
        if ((filter == PageFilter::Odd && p % 2 == 0) || (filter == PageFilter::Even && p % 2 == 1))
            continue;
        chosen << p;
    }
    return chosen;
}

std::optional<QString> checkRange(const PrintRange &range)
{
    // Only a chosen range can be wrong, and only when its end comes before its start.
    if (range.choice == PrintRange::Select && range.last < range.first)
        return QStringLiteral("打印范围设定错误！");
    return std::nullopt;
}

ReportFiles::ReportFiles(const core::ProgramFolder &folder) : folder_(folder) {}

std::optional<QString> ReportFiles::badName(const QString &name)
{
    // Design names follow the rule of paper names: both name files of the settings folder.
    if (!isPaperName(name))
        return QStringLiteral("名称“%1”不能为空，不能含有“/”或“\\”，也不能以“.”开头！").arg(name);
    return std::nullopt;
}

// The file name is matched ignoring case within the settings folder.
QString ReportFiles::path(const QString &file) const { return folder_.findIgnoringCase(folder_.settings(), file); }

// Unlike `path`, the design file's name is used exactly as given.
QString ReportFiles::designPath(const QString &name) const { return folder_.settings() + name + QStringLiteral(".tbl"); }

QStringList ReportFiles::designList() const { return core::readListFile(path(QStringLiteral("biaogeList"))); }

bool ReportFiles::writeDesignList(const QStringList &names) const
{
    return core::writeListFile(path(QStringLiteral("biaogeList")), names);
}

std::optional<QString> ReportFiles::currentDesign() const
{
    return core::readFirstLine(path(QStringLiteral("morenbiaoge")));
}

bool ReportFiles::setCurrentDesign(const QString &name) const
{
    return core::writeSingleValue(path(QStringLiteral("morenbiaoge")), name);
}

std::optional<PrintRange> ReportFiles::printPage() const
{
    // The file's first line holds the choice text; a missing file, an unknown choice or Select
    // without two integer lines after it all give no range.
    const QString file = path(QStringLiteral("printPage"));
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const QStringList lines = core::readListFile(file);
    const QString choice = lines.value(0).trimmed();
    if (choice == kPrintAll)
        return PrintRange{PrintRange::All, 1, 1};
    if (choice == kPrintSelect) {
        bool firstOk = false, lastOk = false;
        const int first = lines.value(1).trimmed().toInt(&firstOk);
        const int last = lines.value(2).trimmed().toInt(&lastOk);
        if (!firstOk || !lastOk)
            return std::nullopt;
        return PrintRange{PrintRange::Select, first, last};
    }
    if (choice == kPrintCurrent)
        return PrintRange{PrintRange::Current, 1, 1};
    return std::nullopt;
}

bool ReportFiles::writePrintPage(const PrintRange &range) const
{
    QStringList lines;
    switch (range.choice) {
    case PrintRange::All:
        lines << kPrintAll;
        break;
    case PrintRange::Current:
        lines << kPrintCurrent;
        break;
    case PrintRange::Select:
        // Select also stores its first and last page, on the lines `printPage` reads them back
        // from.
        lines << kPrintSelect << QString::number(range.first) << QString::number(range.last);
        break;
    }
    return core::writeListFile(path(QStringLiteral("printPage")), lines);
}

bool ReportFiles::removePrintPage() const
{
    const QString file = path(QStringLiteral("printPage"));
    // A file that is already absent counts as removed.
    return !QFileInfo::exists(file) || QFile::remove(file);
}

std::optional<ReportDesign> ReportFiles::designFor(const QString &name, const QStringList &viewColumns,
                                                   QString *error) const
{
    if (const std::optional<QString> bad = badName(name)) {
        *error = *bad;
        return std::nullopt;
    }
    std::optional<ReportDesign> design = Readbg(designPath(name), error);
    // No file and no error means the design does not exist yet: a default one is built from the
    // view's columns.
    if (!design && error->isEmpty())
        return InitBiaoGe(viewColumns);
    if (design) {
        // A loaded design with a non-numeric column width is refused, with the file's path in the
        // message.
        if (const std::optional<QString> bad = design->badWidth()) {
            *error = QStringLiteral("“%1”：%2").arg(designPath(name), *bad);
            return std::nullopt;
        }
    }
    return design;
}

} // namespace print
