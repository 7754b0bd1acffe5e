#pragma once
// Importing the rows of an Access table or an Excel sheet into the current directory table, all
// or nothing: the rows are checked and staged in a server temporary table shaped like the target,
// up to 4000 rows per request, then moved with one "insert into … select … from" batch; the rights
// and new-row values of the directory dataset's events hold for every row.

#include "core/main_state.h"
#include "data/data_module.h"
#include "source_reader.h"

#include <QHash>
#include <QStringList>
#include <optional>

namespace transfer {

// The numbered field mapping: the table's fields ("数据库标准项目", numbered from 1) and one
// number box per source column ("导入数据项目", at most 60; "0" leaves the column out).
class ImportMapping {
public:
    static constexpr int MaxRows = 60;

    // The fields of the table in order, ID left out.
    void setStandardFields(const QStringList &fields);
    const QStringList &standardFields() const { return standard_; }
    // The source's columns, the first 60 kept; a box is preset where a name equals a field name,
    // Latin letter case and outer blanks aside.
    void setSourceColumns(const QStringList &columns);
    const QStringList &sourceColumns() const { return source_; }
    // The number boxes' texts, one per source column.
    QStringList numbers;

    // The message for a box that is not a number from 0 to the field count, or for every box 0.
    std::optional<QString> check() const;
    // (source column, field) pairs to import; a later column naming the same field wins.
    QList<std::pair<int, QString>> assignments() const;

private:
    QStringList standard_;
    QStringList source_;
};

class ImportJob {
public:
    static constexpr int BatchSize = 4000;
    static constexpr qsizetype BatchBytes = 4 * 1024 * 1024; // a batch of long texts ends sooner
    static constexpr size_t RowBlock = 250; // rows handed from reading to encoding at a time
    static inline const QString StageTable = QStringLiteral("#导入暂存");

    ImportJob(data::TDataModule1 &dm, core::MainState &state);

    // Told the rows read so far a few times a second; returning false cancels.
    std::function<bool(qint64 rows)> progress;

    // Imports every row of the reader's current table into `table` (its first row onward). Shows
    // what went wrong, or the count on success, through the prompt service; true when imported.
    bool run(SourceReader &reader, const ImportMapping &mapping, const QString &table);
    qint64 rowsImported() const { return rows_; }

private:
    // Stages the rows; `literals` gets the SQL text of the columns whose value, the same for every
    // row, the final move writes itself.
    void stage(SourceReader &reader, const QList<std::pair<int, QString>> &assignments, data::ClientDataSet &staging,
               QHash<QString, QString> &literals);
    void dropStage();

    data::TDataModule1 &dm_;
    core::MainState &state_;
    qint64 rows_ = 0;
};

// Sends the directory dataset's unsaved changes (a row being edited is posted first); false when
// the server refused them.
bool saveGridChanges(data::TDataModule1 &dm);

// A source value for a field of the given type and size; throws a message naming the source column
// and the field, for the row's place to be put before it, when it does not fit. Nothing is cut or
// guessed.
QVariant fieldValue(const QVariant &value, const wire::Column &field, const QString &sourceColumn);

} // namespace transfer
