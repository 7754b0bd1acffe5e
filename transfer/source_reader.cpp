/*
 * Provides what every reader shares: choosing a reader by file extension, the text form of values,
 * and SourceRows. SourceRows keeps rows as a flat cell vector, a vector of each row's first cell
 * and one UTF-8 text buffer. Readers fill the last row with beginRow, the set functions and
 * setWidth. value and values turn cells back into the QVariants SourceReader describes. next reads
 * through a private one-row SourceRows that it clears on each call.
 */
#include "source_reader.h"

#include "mdb_reader.h"
#include "xls_reader.h"
#include "xlsx_reader.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace transfer {

std::unique_ptr<SourceReader> openSource(const QString &path)
{
    // The suffix is compared in lower case, so "DATA.XLSX" opens as .xlsx.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mdb") || suffix == QLatin1String("accdb"))
        return openMdb(path);
    if (suffix == QLatin1String("xls"))
        return openXls(path);
    if (suffix == QLatin1String("xlsx"))
        return openXlsx(path);
    throw ReadError(QStringLiteral("不能识别文件%1的格式：只能导入.mdb、.accdb、.xls和.xlsx文件。").arg(path));
}

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Infinities and NaN keep Qt's own text.
        if (!std::isfinite(d))
            return QString::number(d);
        // Whole numbers print as integers, for example 42.0 gives "42"; the 1e18 bound keeps the
        // value within qint64.
        if (d == std::trunc(d) && std::fabs(d) < 1e18)
            return QString::number(qint64(d));
        // Other numbers use the shortest digits that read back the same, in fixed notation, so 0.1
        // gives "0.1".
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

void SourceRows::clear()
{
    cells_.clear();
    starts_.clear();
    texts_.clear();
}

int SourceRows::width(qsizetype row) const
{
    // A row ends where the next one starts, and the last row ends at the end of cells_. With
    // starts_ {0, 3} and 5 cells, row 0 has 3 cells and row 1 has 2.
    const size_t end = size_t(row) + 1 < starts_.size() ? size_t(starts_[size_t(row) + 1]) : cells_.size();
    return int(end - size_t(starts_[size_t(row)]));
}

const SourceRows::Cell &SourceRows::cell(qsizetype row, int column) const
{
    // One shared empty cell is returned for every column past a row's end.
    static const Cell empty;
    return column < width(row) ? cells_[size_t(starts_[size_t(row)] + column)] : empty;
}

QVariant SourceRows::value(qsizetype row, int column) const
{
    const Cell &c = cell(row, column);
    switch (c.kind) {
    case Kind::Empty:
        break;
    case Kind::Text: {
        const std::string_view t = text(c);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case Kind::Number:
        return c.number;
    case Kind::Boolean:
        // Boolean cells keep 1 or 0 in number.
        return c.number != 0;
    }
    return {};
}

QVariantList SourceRows::values(qsizetype row) const
{
    QVariantList out;
    const int n = width(row);
    out.reserve(n);
    for (int c = 0; c < n; ++c)
        out << value(row, c);
    return out;
}

void SourceRows::beginRow(int width)
{
    // The new row starts at the current end of cells_, so it becomes the last row, which the set
    // functions write to.
    starts_.push_back(qsizetype(cells_.size()));
    cells_.resize(cells_.size() + size_t(width));
}

void SourceRows::setText(int column, std::string_view utf8)
{
    Cell &c = place(column);
    c.kind = Kind::Text;
    // The cell keeps only the text's offset and byte size in the shared buffer.
    c.offset = qsizetype(texts_.size());
    c.size = quint32(utf8.size());
    texts_.append(utf8);
}

void SourceRows::setNumber(int column, double number)
{
    Cell &c = place(column);
    c.kind = Kind::Number;
    c.number = number;
}

void SourceRows::setBoolean(int column, bool value)
{
    Cell &c = place(column);
    c.kind = Kind::Boolean;
    c.number = value ? 1 : 0;
}

void SourceRows::setValue(int column, const QVariant &value)
{
    // A null value resets the cell to empty, still widening the row if needed.
    if (value.isNull()) {
        place(column) = {};
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        setNumber(column, value.toDouble());
        break;
    case QMetaType::Bool:
        setBoolean(column, value.toBool());
        break;
    // Any other type, such as a QString or an integer, is stored as its text.
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        setText(column, std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    }
}

// Works on the last row only: cells beyond the width are dropped and missing ones are added empty.
void SourceRows::setWidth(int width) { cells_.resize(size_t(starts_.back()) + size_t(width)); }

void SourceRows::append(const SourceRows &from, qsizetype row)
{
    const int n = from.width(row);
    beginRow(n);
    for (int c = 0; c < n; ++c) {
        const Cell &cell = from.cell(row, c);
        // A text is copied into this buffer because a cell's offset refers to its own buffer;
        // other cells are copied whole.
        if (cell.kind == Kind::Text)
            setText(c, from.text(cell));
        else
            place(c) = cell;
    }
    setWidth(n);
}

void SourceRows::removeLast()
{
    cells_.resize(size_t(starts_.back()));
    starts_.pop_back();
}

bool SourceReader::next(QVariantList &row)
{
    // The buffer is emptied on each call, so the row just read is always row 0.
    row_.clear();
    if (!readRow(row_))
        return false;
    row = row_.values(0);
    return true;
}

// For example, 3 gives "F3".
QString unnamedColumn(int number) { return QStringLiteral("F") + QString::number(number); }

} // namespace transfer
