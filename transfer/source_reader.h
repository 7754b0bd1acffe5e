#pragma once
// Reading the tables of an Access database or the sheets of an Excel workbook for import, without
// any widget: tables by name, columns by name in order, a row count and the rows in order.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// A file that cannot be read; the text is shown to the user as it is.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// Told how far a long read has come; returning false stops it (the reader then throws Cancelled).
using Progress = std::function<bool(qint64 done)>;
struct Cancelled {};

// Rows as a reader hands them out: one entry per cell and every text as UTF-8 in one buffer, so
// that reading rows allocates nothing once the buffers have grown, and an import encodes the texts
// without converting them.
class SourceRows {
public:
    enum class Kind : quint8 { Empty, Text, Number, Boolean };
    struct Cell {
        Kind kind = Kind::Empty;
        quint32 size = 0; // a text's bytes
        qsizetype offset = 0; // where a text starts in the buffer
        double number = 0; // a number, or a yes/no as 1 or 0
    };

    qsizetype size() const { return qsizetype(starts_.size()); }
    void clear();
    int width(qsizetype row) const;
    // A row's cell by its column; an empty one beyond the row's width.
    const Cell &cell(qsizetype row, int column) const;
    std::string_view text(const Cell &cell) const { return std::string_view(texts_).substr(size_t(cell.offset), cell.size); }
    // A cell as SourceReader describes values.
    QVariant value(qsizetype row, int column) const;
    QVariantList values(qsizetype row) const;

    // Starts a row of `width` empty cells; the set functions place a cell of the last row by its
    // column (from 0), widening the row with empty cells when it lies beyond.
    void beginRow(int width = 0);
    void setText(int column, std::string_view utf8);
    void setNumber(int column, double number);
    void setBoolean(int column, bool value);
    void setValue(int column, const QVariant &value);
    // Widens the last row with empty cells, or cuts it, to `width` cells.
    void setWidth(int width);
    // Appends a copy of a row of another buffer.
    void append(const SourceRows &from, qsizetype row);
    // Drops the last row (its texts stay in the buffer until clear()).
    void removeLast();

private:
    Cell &place(int column)
    {
        const size_t at = size_t(starts_.back()) + size_t(column);
        if (cells_.size() <= at)
            cells_.resize(at + 1);
        return cells_[at];
    }

    std::vector<Cell> cells_;
    std::vector<qsizetype> starts_; // each row's first cell
    std::string texts_;
};

// Cell values: a QString for text and for dates ("yyyy-mm-dd", " hh:mm:ss" added when timed), a
// double for numbers, a bool for yes/no; a null QVariant for an empty cell.
class SourceReader {
public:
    explicit SourceReader(QString path) : path_(std::move(path)) {}
    virtual ~SourceReader() = default;
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    const QString &path() const { return path_; }
    // Access: the user tables; Excel: the sheets, in workbook order.
    virtual QStringList tables() const = 0;
    // Makes a table or sheet current and places reading at its first row.
    virtual void select(const QString &table) = 0;
    const QString &selected() const { return selected_; }
    // Column names in order. In a sheet the first row names them; an empty name becomes
    // "F" + column number.
    virtual QStringList columns() const = 0;
    // Data rows of the current table (a sheet's header row not counted).
    virtual qint64 rowCount() = 0;
    // Appends the next row to `rows`, one cell per column; false after the last one.
    virtual bool readRow(SourceRows &rows) = 0;
    // The next row as values; false after the last one.
    bool next(QVariantList &row);
    // Where a row of the current table is found, for messages: "第12行" in a sheet (counting the
    // header row), "第12条记录" in a database.
    virtual QString rowPlace(qint64 dataRow) const = 0;

    void setProgress(Progress progress) { progress_ = std::move(progress); }

protected:
    QString path_;
    QString selected_;
    Progress progress_;

private:
    SourceRows row_;
};

// Opens a file by its extension: .mdb/.accdb, .xls or .xlsx. Throws ReadError.
std::unique_ptr<SourceReader> openSource(const QString &path);

// A value as text for a text field or a cell: numbers exactly, in the shortest form without an
// exponent (13800138000, 12, 0.5), yes/no as "True"/"False".
QString valueText(const QVariant &value);

// "F" + column number for a column without a name (1-based).
QString unnamedColumn(int number);

} // namespace transfer
