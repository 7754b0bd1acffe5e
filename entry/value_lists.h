#pragma once
// The lists of values only the entry boxes offer; the shared ones live in data/lookup_lists.

#include "data/lookup_lists.h"

namespace entry {

using data::dictionaryValues;
using data::readColumn;

QStringList provinces(data::TDataModule1 &dm);
QStringList counties(data::TDataModule1 &dm, const QString &province);
// The list of classification box `level` (1–4) from 行业代码 under the higher levels.
QStringList industryLevel(data::TDataModule1 &dm, int level, const QStringList &higher);

} // namespace entry
