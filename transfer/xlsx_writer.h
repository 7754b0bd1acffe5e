#pragma once
// Writing a workbook (.xlsx) through libxlsxwriter: one sheet, every value a text cell. The file is
// written under a temporary name beside the target and renamed when complete, so a failed or
// abandoned workbook never leaves a partial file and never touches an existing one.

#include <QString>
#include <QStringList>
#include <span>
#include <stdexcept>
#include <string>

struct lxw_workbook;
struct lxw_worksheet;

namespace transfer {

class WriteError : public std::runtime_error {
public:
    explicit WriteError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

class XlsxWriter {
public:
    static constexpr qint64 MaxRows = 1048576;     // a sheet's rows, header included
    static constexpr qsizetype MaxCellText = 32767; // characters in one cell

    // constantMemory: rows go straight to disk (inline strings); otherwise strings are shared.
    explicit XlsxWriter(QString target, bool constantMemory = true);
    ~XlsxWriter(); // discards an uncommitted workbook
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    const QString &target() const { return target_; }
    // Appends a row of text cells; the first row written is the header. Throws WriteError.
    void writeRow(const QStringList &cells);
    // The same with the cells in UTF-8; text that is not valid UTF-8 is written as QString reads it.
    void writeRow(std::span<const QByteArrayView> cells);
    qint64 rowsWritten() const { return rows_; }
    // Completes the file under its temporary name. Throws WriteError.
    void finish();
    // Completes the file if need be and puts it in place of the target. Throws WriteError.
    void commit();

private:
    void discard();

    QString target_;
    QString temporary_;
    QStringList header_;
    std::string cell_; // the cell being written, terminated for libxlsxwriter
    lxw_workbook *workbook_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    qint64 rows_ = 0;
    bool finished_ = false;
    bool placed_ = false;
};

} // namespace transfer
