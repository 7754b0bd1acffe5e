#include "import_job.h"

#include "core/bounded_queue.h"
#include "data/sql_text.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace transfer {

namespace {

// A reason to stop the import, shown to the user.
struct Stop {
    QString message;
};

QString fitted(const QString &text) { return text.size() > 20 ? text.left(20) + QStringLiteral("…") : text; }

// A value as SQL text, for the types whose text reads back as the same value on either backend.
std::optional<QString> sqlLiteral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return u'\'' + data::sqlValue(value.toString()) + u'\'';
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    default:
        return std::nullopt;
    }
}

// True when UTF-8 text is at most `size` characters as QString counts them (UTF-16 units).
bool fits(std::string_view utf8, qsizetype size)
{
    if (qsizetype(utf8.size()) <= size)
        return true;
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return units <= size;
}

} // namespace

bool saveGridChanges(data::TDataModule1 &dm)
{
    data::ClientDataSet &khzl = dm.khzl;
    if (!khzl.isActive())
        return true;
    try {
        try {
            khzl.post();
        } catch (const data::Abort &) {
        }
        return khzl.changeCount() == 0 || khzl.applyUpdates() == 0;
    } catch (const wire::ServerError &) {
        return false;
    }
}

void ImportMapping::setStandardFields(const QStringList &fields)
{
    standard_ = fields;
    setSourceColumns(source_);
}

void ImportMapping::setSourceColumns(const QStringList &columns)
{
    source_ = columns.mid(0, MaxRows);
    numbers.clear();
    for (const QString &column : std::as_const(source_)) {
        int number = 0;
        for (int i = 0; i < standard_.size() && number == 0; ++i)
            if (standard_[i].trimmed().compare(column.trimmed(), Qt::CaseInsensitive) == 0)
                number = i + 1;
        numbers << QString::number(number);
    }
}

std::optional<QString> ImportMapping::check() const
{
    bool any = false;
    for (const QString &text : numbers) {
        bool ok = false;
        const int n = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt(&ok);
        if ((!ok && !text.trimmed().isEmpty()) || n < 0 || n > standard_.size())
            return QStringLiteral("对应号必须是0到%1之间的整数！").arg(standard_.size());
        any = any || n > 0;
    }
    if (!any)
        return QStringLiteral("导入数据项目没有填写对应号码！\n在对应号中填入左边的数据库标准项目中的项目名称前面的序号");
    return std::nullopt;
}

QList<std::pair<int, QString>> ImportMapping::assignments() const
{
    QList<std::pair<int, QString>> out;
    for (int i = 0; i < numbers.size() && i < source_.size(); ++i) {
        const int n = numbers[i].trimmed().toInt();
        if (n < 1 || n > standard_.size())
            continue;
        out.removeIf([&](const auto &a) { return a.second == standard_[n - 1]; });
        out.append({i, standard_[n - 1]});
    }
    return out;
}

QVariant fieldValue(const QVariant &value, const wire::Column &field, const QString &sourceColumn)
{
    if (value.isNull())
        return {};
    const QString text = valueText(value);
    const auto refuse = [&](const QString &why) {
        return Stop{QStringLiteral("[%1]的内容“%2”%3，没有导入任何数据。").arg(sourceColumn, fitted(text), why)};
    };
    switch (field.type) {
    case wire::FieldType::String:
    case wire::FieldType::Memo:
        if (field.size > 0 && text.size() > field.size)
            throw Stop{QStringLiteral("[%1]的内容超过字段%2的长度%3，没有导入任何数据。")
                           .arg(sourceColumn, field.name)
                           .arg(field.size)};
        return text;
    case wire::FieldType::Integer: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        if (text.trimmed().isEmpty())
            return {};
        bool ok = false;
        const double d = value.typeId() == QMetaType::Double ? value.toDouble() : text.trimmed().toDouble(&ok);
        if (value.typeId() == QMetaType::Double)
            ok = true;
        if (!ok || !std::isfinite(d))
            throw refuse(QStringLiteral("不是数字，不能填入数字字段%1").arg(field.name));
        if (d != std::trunc(d) || std::fabs(d) > 9.0e15)
            throw refuse(QStringLiteral("不是整数，不能填入整数字段%1").arg(field.name));
        return qint64(d);
    }
    case wire::FieldType::Float: {
        if (value.typeId() == QMetaType::Double)
            return value;
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1.0 : 0.0;
        if (text.trimmed().isEmpty())
            return {};
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw refuse(QStringLiteral("不是数字，不能填入数字字段%1").arg(field.name));
        return d;
    }
    case wire::FieldType::Boolean: {
        if (value.typeId() == QMetaType::Bool)
            return value;
        if (value.typeId() == QMetaType::Double)
            return value.toDouble() != 0;
        const QString t = text.trimmed().toLower();
        if (t.isEmpty())
            return {};
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("是"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QStringLiteral("否"))
            return false;
        throw refuse(QStringLiteral("不是“是”或“否”，不能填入是否字段%1").arg(field.name));
    }
    case wire::FieldType::DateTime:
        return text;
    }
    return text;
}

ImportJob::ImportJob(data::TDataModule1 &dm, core::MainState &state) : dm_(dm), state_(state) {}

bool ImportJob::run(SourceReader &reader, const ImportMapping &mapping, const QString &table)
{
    rows_ = 0;
    if (const auto problem = mapping.check()) {
        dm_.ShowMessage_jd(*problem);
        return false;
    }
    if (!saveGridChanges(dm_)) {
        dm_.ShowMessage_jd(QStringLiteral("导入数据前，保存数据失败！"));
        return false;
    }
    data::ClientDataSet &khzl = dm_.khzl;

    data::ClientDataSet staging(QStringLiteral("khzl"), khzl.provider(), BatchSize);
    staging.setConnection(&dm_.sk);
    staging.beforeInsert = khzl.beforeInsert;
    staging.afterInsert = khzl.afterInsert;
    staging.beforePost = khzl.beforePost;
    const bool suppressed = std::exchange(dm_.suppressEntryForms, true);
    const bool unsaved = state_.unsavedChanges;
    QString failure;
    bool done = false;
    try {
        dm_.Get_Date_Time();
        dropStage();
        staging.setCommandText(QStringLiteral("select top 0 *  into ") + StageTable + QStringLiteral(" from  ") + table);
        staging.execute();
        staging.setCommandText(QStringLiteral("select top 0 * from ") + StageTable);
        staging.open();
        QStringList columns = staging.fieldNames();
        QHash<QString, QString> literals;
        stage(reader, mapping.assignments(), staging, literals);
        staging.close();

        columns.removeIf([](const QString &c) { return c.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0; });
        QStringList selected;
        for (const QString &column : std::as_const(columns))
            selected << literals.value(column, column);
        data::SqlText sql{QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(u',') + QStringLiteral(")"),
                          QStringLiteral("select ") + selected.join(u',') + QStringLiteral(" from ") + StageTable,
                          QStringLiteral("drop table ") + StageTable};
        dm_.sk.execute(khzl.provider(), sql.text());
        done = true;
    } catch (const Stop &stop) {
        failure = stop.message;
    } catch (const Cancelled &) {
        failure = QStringLiteral("导入已取消，没有导入任何数据。");
    } catch (const ReadError &e) {
        failure = e.message() + QStringLiteral("\n没有导入任何数据。");
    } catch (const data::Abort &) {
        failure = QStringLiteral("没有导入任何数据。");
    } catch (const wire::ServerError &e) {
        failure = QStringLiteral("导入数据保存失败！\n") + e.message() + QStringLiteral("\n没有导入任何数据。");
    }
    dm_.suppressEntryForms = suppressed;
    state_.unsavedChanges = unsaved;
    if (!done) {
        staging.close();
        dropStage();
        dm_.ShowMessage_jd(failure);
        return false;
    }
    dm_.writeAccessRecord(QStringLiteral("导入数据到数据表文件:") + table,
                          QStringLiteral("共导入：") + QString::number(rows_) + QStringLiteral(" 条"));
    dm_.ShowMessage_jd(QStringLiteral("共完成") + QString::number(rows_) + QStringLiteral("条数据导入完成"));
    return true;
}

void ImportJob::stage(SourceReader &reader, const QList<std::pair<int, QString>> &assignments,
                      data::ClientDataSet &staging, QHash<QString, QString> &literals)
{
    // The directory dataset's events run once, on a row that is then dropped: the rights they
    // check hold for every row, the values they set on insert give way to the file's, and those
    // they set on post win over them.
    staging.append();
    const wire::Row inserted = staging.row(staging.recNo() - 1);
    staging.post();
    const wire::Row posted = staging.row(staging.recNo() - 1);
    staging.cancelUpdates();

    // Each column sent: where its value comes from.
    struct Slot {
        int source = -1; // the file's column, or -1 for the events' value
        QVariant value;
        wire::Column field;
        bool text = false; // a text or memo field
        QByteArray encoded; // the events' value as the rows carry it
    };
    std::vector<Slot> sent;
    QStringList columns;
    const std::vector<wire::Column> &fields = staging.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            continue;
        const bool setOnPost = inserted[i].isNull() != posted[i].isNull() || inserted[i] != posted[i];
        Slot slot{-1, posted[i], fields[i],
                  fields[i].type == wire::FieldType::String || fields[i].type == wire::FieldType::Memo, {}};
        if (!setOnPost)
            for (const auto &[source, field] : assignments)
                if (field.compare(fields[i].name, Qt::CaseInsensitive) == 0)
                    slot.source = source;
        if (slot.source < 0 && slot.value.isNull())
            continue;
        if (slot.source < 0)
            wire::RowWriter(slot.encoded).value(slot.value);
        columns << fields[i].name;
        sent.push_back(std::move(slot));
    }
    // The events' text and whole-number values, the same for every row, are written into the final
    // move instead of into every staged row; at least one column of the file is staged.
    if (std::any_of(sent.begin(), sent.end(), [](const Slot &slot) { return slot.source >= 0; })) {
        for (size_t i = sent.size(); i-- > 0;) {
            const std::optional<QString> literal = sent[i].source < 0 ? sqlLiteral(sent[i].value) : std::nullopt;
            if (!literal)
                continue;
            literals.insert(columns[qsizetype(i)], *literal);
            columns.removeAt(qsizetype(i));
            sent.erase(sent.begin() + std::ptrdiff_t(i));
        }
    }

    const QStringList names = reader.columns();
    const QString table = reader.selected();
    reader.select(table); // from the first data row, whatever the preview showed

    // Three stages overlap: one thread reads the file, a second checks and encodes its rows, and
    // this one sends the batches. Two blocks of rows and two batches wait at most; the encoding
    // hands emptied blocks back, so that reading reuses their storage.
    core::BoundedQueue<SourceRows> blocks(2);
    core::BoundedQueue<SourceRows> emptied(4);
    core::BoundedQueue<QByteArray> queue(2);
    std::atomic<qint64> read = 0;
    std::thread reading([&] {
        try {
            SourceRows block;
            qint64 rows = 0;
            while (reader.readRow(block)) {
                read.store(++rows, std::memory_order_relaxed);
                if (size_t(block.size()) < RowBlock)
                    continue;
                if (!blocks.push(std::move(block)))
                    return;
                std::optional<SourceRows> spare = emptied.pop(std::chrono::milliseconds(0));
                block = spare ? std::move(*spare) : SourceRows();
            }
            if (block.size() > 0)
                blocks.push(std::move(block));
            blocks.finish();
        } catch (...) {
            blocks.fail(std::current_exception());
        }
    });
    std::thread encoding([&] {
        try {
            QByteArray batch;
            wire::RowWriter writer(batch);
            qint64 pending = 0;
            qint64 rows = 0;
            while (std::optional<SourceRows> block = blocks.pop()) {
                for (qsizetype row = 0; row < block->size(); ++row) {
                    ++rows;
                    if (pending == 0)
                        writer.beginRows();
                    writer.beginRow(quint64(sent.size()));
                    for (const Slot &slot : sent) {
                        if (slot.source < 0) {
                            batch.append(slot.encoded);
                            continue;
                        }
                        // An empty cell, and text for a text field that fits, go straight in;
                        // anything else is checked and converted by fieldValue.
                        const SourceRows::Cell &cell = block->cell(row, slot.source);
                        if (cell.kind == SourceRows::Kind::Empty) {
                            writer.null();
                            continue;
                        }
                        if (slot.text && cell.kind == SourceRows::Kind::Text) {
                            const std::string_view text = block->text(cell);
                            if (slot.field.size <= 0 || fits(text, slot.field.size)) {
                                writer.text(text.data(), qsizetype(text.size()));
                                continue;
                            }
                        }
                        try {
                            writer.value(fieldValue(block->value(row, slot.source), slot.field, names.value(slot.source)));
                        } catch (Stop &stop) {
                            stop.message.prepend(reader.rowPlace(rows));
                            throw;
                        }
                    }
                    if (++pending == BatchSize || batch.size() >= BatchBytes) {
                        writer.endRows();
                        const qsizetype size = batch.size();
                        if (!queue.push(std::exchange(batch, {})))
                            return;
                        batch.reserve(size);
                        pending = 0;
                    }
                }
                block->clear();
                emptied.push(std::move(*block));
            }
            if (pending > 0) {
                writer.endRows();
                queue.push(std::move(batch));
            }
            queue.finish();
        } catch (...) {
            queue.fail(std::current_exception());
        }
    });
    // Whatever ends the sending, both threads are stopped before the reader goes away.
    const auto joined = qScopeGuard([&] {
        queue.stop();
        blocks.stop();
        emptied.stop();
        encoding.join();
        reading.join();
    });
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const std::optional<QByteArray> batch = queue.pop(std::chrono::milliseconds(200));
        if (batch)
            dm_.sk.insertRows(staging.provider(), StageTable, columns, *batch);
        if (!batch && queue.finished())
            break;
        if (clock.elapsed() >= 200) {
            clock.restart();
            if (progress && !progress(read.load(std::memory_order_relaxed)))
                throw Cancelled{};
        }
    }
    rows_ = read.load();
    if (progress && !progress(rows_))
        throw Cancelled{};
}

void ImportJob::dropStage()
{
    try {
        dm_.sk.execute(dm_.khzl.provider(), QStringLiteral("drop table ") + StageTable);
    } catch (const wire::ServerError &) {
        // Not there: nothing to drop.
    }
}

} // namespace transfer
