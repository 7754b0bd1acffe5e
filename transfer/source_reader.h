#pragma once
// Reading the tables of an Access database or the sheets of an Excel workbook for import, without
// any widget: tables by name, columns by name in order, a row count and the rows in order.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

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
    // The next row, one value per column; false after the last one.
    virtual bool next(QVariantList &row) = 0;
    // Where a row of the current table is found, for messages: "第12行" in a sheet (counting the
    // header row), "第12条记录" in a database.
    virtual QString rowPlace(qint64 dataRow) const = 0;

    void setProgress(Progress progress) { progress_ = std::move(progress); }

protected:
    QString path_;
    QString selected_;
    Progress progress_;
};

// Opens a file by its extension: .mdb/.accdb, .xls or .xlsx. Throws ReadError.
std::unique_ptr<SourceReader> openSource(const QString &path);

// A value as text for a text field or a cell: numbers exactly, in the shortest form without an
// exponent (13800138000, 12, 0.5), yes/no as "True"/"False".
QString valueText(const QVariant &value);

// "F" + column number for a column without a name (1-based).
QString unnamedColumn(int number);

} // namespace transfer
