#pragma once
// Reading the lists of values the entry boxes offer: each lookup replaces the dataset's statement,
// opens it, reads it to the end and closes it.

#include "data/data_module.h"
#include "data/sql_text.h"

namespace entry {

// The values of `field` in the rows of `sql`, in the order returned; empty values left out when asked.
QStringList readColumn(data::ClientDataSet &dataSet, const data::SqlText &sql, const QString &field,
                       bool skipEmpty = false);

QStringList dictionaryValues(data::TDataModule1 &dm, const QString &field);
QStringList provinces(data::TDataModule1 &dm);
QStringList counties(data::TDataModule1 &dm, const QString &province);
// The list of classification box `level` (1–4) from 行业代码 under the higher levels.
QStringList industryLevel(data::TDataModule1 &dm, int level, const QStringList &higher);

} // namespace entry
