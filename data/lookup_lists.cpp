/*
 * Builds the lists of values that boxes offer by running a statement on a shared dataset, and
 * names the list files of the customer form. readColumn closes the dataset before setting its
 * statement, so any statement the dataset had open is replaced. It closes the dataset again after
 * reading, leaving it closed.
 */
#include "lookup_lists.h"

#include "core/list_file.h"

#include <QFile>

namespace data {

QStringList readColumn(ClientDataSet &dataSet, const SqlText &sql, const QString &field, bool skipEmpty)
{
    dataSet.close();
    dataSet.setCommandText(sql.text());
    dataSet.open();
    // Reads every row before counting, so that recordCount covers the whole result.
    dataSet.fetchAll();
    QStringList values;
    const int column = dataSet.fieldIndex(field);
    // A field that is not in the result gives an empty list.
    if (column >= 0) {
        for (int i = 0; i < dataSet.recordCount(); ++i) {
            const QString value = dataSet.row(i)[size_t(column)].toString();
            if (!skipEmpty || !value.isEmpty())
                values << value;
        }
    }
    dataSet.close();
    return values;
}

SqlText dictionaryStatement(const QString &field)
{
    // The field name is written inside quotes through sqlValue, so a quote in it cannot end the
    // literal.
    return {QStringLiteral("Select * from 数据字典"), QStringLiteral("where 字段名称 = '") + sqlValue(field) + u'\''};
}

QStringList dictionaryValues(TDataModule1 &dm, const QString &field)
{
    return readColumn(dm.zidian, dictionaryStatement(field), QStringLiteral("字典内容"));
}

SqlText classificationStatement() { return {QStringLiteral("Select distinct 数据分类1 from 数据分类")}; }

QStringList classificationValues(TDataModule1 &dm)
{
    return readColumn(dm.zidian, classificationStatement(), QStringLiteral("数据分类1"));
}

FieldListFiles customerListFiles(const core::ProgramFolder &folder, const QString &table)
{
    const QString set = folder.settings();
    // For table T and settings folder S, this gives ST_khzlFieldList.dat and
    // ST_khzlFieldList_select.dat, with the shared khzlFieldList files as their templates.
    return {set + table + QStringLiteral("_khzlFieldList.dat"), set + table + QStringLiteral("_khzlFieldList_select.dat"),
            set + QStringLiteral("khzlFieldList.dat"), set + QStringLiteral("khzlFieldList_select.dat")};
}

void copyTemplateWhenMissing(const QString &file, const QString &templateFile)
{
    // The file is copied only when a template is named, the target is missing and the template
    // exists. Otherwise nothing is done.
    if (!templateFile.isEmpty() && !QFile::exists(file) && QFile::exists(templateFile))
        core::writeListFile(file, core::readListFile(templateFile));
}

QStringList selectionFields(const QString &selectFile, const QString &templateFile)
{
    copyTemplateWhenMissing(selectFile, templateFile);
    return core::readListFile(selectFile);
}

} // namespace data
