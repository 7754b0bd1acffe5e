#pragma once
// Which fields the entry forms give a box, in which order, and which boxes get a list of values:
// the list files in the settings folder, the system fields and the box limit.

#include "data/lookup_lists.h"

namespace entry {

// The fields no customer box is ever built for; the form shows them in fixed places instead.
const QStringList &systemFields();
// What the duplicate-records window leaves out: the system fields except 备注.
const QStringList &duplicateWindowHiddenFields();
// Boxes for these names are read-only.
bool isReadOnlyName(const QString &field);
inline constexpr int MaxBoxes = 50;

using data::copyTemplateWhenMissing;
using data::customerListFiles;
using data::FieldListFiles;
using data::selectionFields;
FieldListFiles senderListFiles(const core::ProgramFolder &folder);

// The fields that get a box: the list file (made from its template when missing) pruned to the
// table's fields and written back, or all fields when it keeps none; then without `hidden`, at
// most MaxBoxes.
QStringList boxFields(const QStringList &tableFields, const QString &listFile, const QString &templateFile,
                      const QStringList &hidden);

// The lookup row's remembered field, per user and view.
QString customerLookupFieldFile(const core::ProgramFolder &folder, const QString &user, int view);
QString senderLookupFieldFile(const core::ProgramFolder &folder, const QString &user, int view);

} // namespace entry
