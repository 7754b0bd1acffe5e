#pragma once
// Exporting the rows of the table or working copy shown to .xlsx workbooks (`SaveExcelFile_two`):
// a header row of the chosen field names, then every value as a text cell. Rows are read from the
// server packet by packet in ID order and never kept; every workbook is written under a temporary
// name and all are put in place only when the whole export has succeeded.

#include "data/data_module.h"

#include <QStringList>
#include <functional>

namespace transfer {

class ExportJob {
public:
    static constexpr qint64 MaxSheetRows = 1048575; // data rows below the header
    static constexpr int PacketSize = 1000;

    explicit ExportJob(data::TDataModule1 &dm);

    // Told the rows written so far a few times a second; returning false cancels.
    std::function<bool(qint64 rows)> progress;

    // The workbooks an export to `path` writes: the path itself without a limit; with a limit of
    // rowsPerFile, the path without its ".xlsx" followed by 1, 2, … and ".xlsx", as many as the
    // rows need (one for none).
    static QStringList fileNames(const QString &path, qint64 rows, qint64 rowsPerFile);

    // Writes `fields` of every row of `source` (a table or "#" + user). Messages go through the
    // prompt service; true when every workbook is in place.
    bool SaveExcelFile_two(const QString &source, const QStringList &fields, const QString &path,
                           qint64 rowsPerFile = 0);
    qint64 rowsWritten() const { return rows_; }
    const QStringList &filesWritten() const { return files_; }

private:
    qint64 count(const QString &source);

    data::TDataModule1 &dm_;
    qint64 rows_ = 0;
    QStringList files_;
};

// A value from the server as the text of a cell.
QString cellText(const QVariant &value);

} // namespace transfer
