#pragma once
// One record as filling reads it: field names, values as text, and which fields are memos.
// Adapters for a client dataset's current row and for a map (JSON input of the headless printer).

#include <QHash>
#include <QStringList>
#include <QVariantMap>

namespace data {
class ClientDataSet;
}

namespace waybill {

class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual QStringList fieldNames() const = 0;
    virtual bool has(const QString &field) const = 0;
    // Empty for a null value.
    virtual QString text(const QString &field) const = 0;
    virtual bool isMemo(const QString &field) const = 0;
    // False while the record's table has no rows: every field then reads empty.
    virtual bool hasCurrentRow() const { return true; }
};

// The current row of an open dataset; field names ignore letter case, as the dataset does.
class DataSetRecord : public RecordSource {
public:
    explicit DataSetRecord(const data::ClientDataSet &dataSet) : dataSet_(dataSet) {}
    QStringList fieldNames() const override;
    bool has(const QString &field) const override;
    QString text(const QString &field) const override;
    bool isMemo(const QString &field) const override;
    bool hasCurrentRow() const override;

private:
    const data::ClientDataSet &dataSet_;
};

// A record given as a map (the headless printer's JSON input). Field names ignore letter case, as a
// dataset's do. `columns` are fields the record has even where the map lacks them: their value is
// empty then, as an empty column of a table is.
class MapRecord : public RecordSource {
public:
    explicit MapRecord(const QVariantMap &values, const QStringList &memoFields = {}, const QStringList &columns = {});
    QStringList fieldNames() const override { return names_; }
    bool has(const QString &field) const override { return values_.contains(field.toCaseFolded()); }
    QString text(const QString &field) const override { return values_.value(field.toCaseFolded()); }
    bool isMemo(const QString &field) const override { return memoFields_.contains(field, Qt::CaseInsensitive); }

private:
    QStringList names_;
    QHash<QString, QString> values_; // by case-folded name
    QStringList memoFields_;
};

} // namespace waybill
