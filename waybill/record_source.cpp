/*
 * Adapts a dataset's current row and a value map to RecordSource. The dataset adapter forwards
 * each call to the dataset.
 */
#include "waybill/record_source.h"

#include "data/client_dataset.h"

namespace waybill {

QStringList DataSetRecord::fieldNames() const { return dataSet_.fieldNames(); }

bool DataSetRecord::has(const QString &field) const { return dataSet_.hasField(field); }

QString DataSetRecord::text(const QString &field) const { return dataSet_.text(field); }

bool DataSetRecord::hasCurrentRow() const { return !dataSet_.isEmpty(); }

bool DataSetRecord::isMemo(const QString &field) const
{
    const int index = dataSet_.fieldIndex(field);
    // An unknown field has index -1 and counts as no memo.
    return index >= 0 && dataSet_.fields()[size_t(index)].type == wire::FieldType::Memo;
}

MapRecord::MapRecord(const QVariantMap &values, const QStringList &memoFields, const QStringList &columns)
    : memoFields_(memoFields)
{
    // Columns come first with empty values, then map values overwrite them by case-folded name.
    // names_ keeps the first spelling, so columns {"Name"} with the map {"NAME": "x"} list "Name",
    // which reads "x".
    for (const QString &column : columns) {
        if (values_.contains(column.toCaseFolded()))
            continue;
        names_ << column;
        values_.insert(column.toCaseFolded(), QString());
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString key = it.key().toCaseFolded();
        if (!values_.contains(key))
            names_ << it.key();
        values_.insert(key, it.value().toString());
    }
}

} // namespace waybill
