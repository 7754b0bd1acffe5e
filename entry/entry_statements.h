#pragma once
// The statements of the entry forms and their lookups. Every value goes through data::sqlValue;
// field and table names are written bare and come only from the datasets' own field lists.

#include "data/lookup_lists.h"

namespace entry {

using data::dictionaryStatement;
data::SqlText provinceStatement();
data::SqlText countyStatement(const QString &province);
// The classification list of `level` (1–4) under the higher levels' values (level − 1 of them).
data::SqlText industryLevelStatement(int level, const QStringList &higher);
// What the classification editor opened from box `box` (1–3) shows, under the record's higher levels.
data::SqlText classificationEditorStatement(int box, const QStringList &higher);
// The lookup row's search for an existing customer.
data::SqlText duplicateLookupStatement(const QString &table, const QString &field, const QString &text);
// One postal row's share of the province fill.
data::SqlText provinceFillStatement(const QString &table, const QString &province, const QString &county);
// The local postal store's prefix lookup.
data::SqlText postalLookupStatement(const QString &code);

} // namespace entry
