#pragma once
// Excel workbooks (.xlsx) through libzip, each sheet parsed as it inflates.

#include "source_reader.h"

namespace transfer {

std::unique_ptr<SourceReader> openXlsx(const QString &path);

// "B12" → column 2, row 12; false for anything else.
bool parseCellReference(QStringView reference, int &column, qint64 &row);

} // namespace transfer
