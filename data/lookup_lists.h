#pragma once
// The lists of values boxes offer, shared by the entry forms and the combined search: the per-table
// selection list of fields, the dictionary values of one field and the top classification level.
// Each lookup replaces the dataset's statement, opens it, reads it to the end and closes it.

#include "core/program_folder.h"
#include "data/data_module.h"
#include "data/sql_text.h"

namespace data {

// The values of `field` in the rows of `sql`, in the order returned; empty values left out when asked.
QStringList readColumn(ClientDataSet &dataSet, const SqlText &sql, const QString &field, bool skipEmpty = false);

// Values of one field in 数据字典.
SqlText dictionaryStatement(const QString &field);
QStringList dictionaryValues(TDataModule1 &dm, const QString &field);
// The first level of 数据分类.
SqlText classificationStatement();
QStringList classificationValues(TDataModule1 &dm);

// The two list files of one form, and the templates copied to them when missing (empty for none).
struct FieldListFiles {
    QString list;
    QString select;
    QString listTemplate;
    QString selectTemplate;
};
FieldListFiles customerListFiles(const core::ProgramFolder &folder, const QString &table);

// Copies the template to `file` when the file is missing; the template itself is only read.
void copyTemplateWhenMissing(const QString &file, const QString &templateFile);

// The fields whose boxes get a list of values (made from its template when missing).
QStringList selectionFields(const QString &selectFile, const QString &templateFile);

} // namespace data
