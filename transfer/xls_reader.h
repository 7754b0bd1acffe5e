#pragma once
// Excel 97-2003 workbooks (.xls) through FreeXL.

#include "source_reader.h"

namespace transfer {

std::unique_ptr<SourceReader> openXls(const QString &path);

} // namespace transfer
