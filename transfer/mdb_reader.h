#pragma once
// Access databases (.mdb, .accdb) through libmdb.

#include "source_reader.h"

namespace transfer {

std::unique_ptr<SourceReader> openMdb(const QString &path);

} // namespace transfer
