#include "export_job.h"

#include "data/sql_text.h"
#include "import_job.h"
#include "source_reader.h"
#include "xlsx_writer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <memory>

namespace transfer {

namespace {

struct Cancel {};

QString columnName(const QString &field) { return data::isPlainName(field) ? field : u'[' + field + u']'; }

// A value as the UTF-8 text of its cell: text as it came, anything else made in `scratch`.
QByteArrayView cellUtf8(const wire::RawValue &value, QByteArray &scratch)
{
    switch (value.type) {
    case wire::RawValue::Type::Text:
        return {value.data, value.size};
    case wire::RawValue::Type::Null:
        return {};
    case wire::RawValue::Type::Integer:
        scratch = QByteArray::number(value.integer);
        return scratch;
    default:
        scratch = cellText(value.toVariant()).toUtf8();
        return scratch;
    }
}

} // namespace

QString cellText(const QVariant &value) { return value.isNull() ? QString() : valueText(value); }

ExportJob::ExportJob(data::TDataModule1 &dm) : dm_(dm) {}

QStringList ExportJob::fileNames(const QString &path, qint64 rows, qint64 rowsPerFile)
{
    if (rowsPerFile <= 0)
        return {path};
    QString base = path;
    if (base.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        base.chop(5);
    const qint64 files = std::max<qint64>(1, (rows + rowsPerFile - 1) / rowsPerFile);
    QStringList names;
    for (qint64 n = 1; n <= files; ++n)
        names << base + QString::number(n) + QStringLiteral(".xlsx");
    return names;
}

qint64 ExportJob::count(const QString &source)
{
    const wire::Packet packet =
        dm_.sk.openQuery(dm_.runsql.provider(), QStringLiteral("select count(*) from ") + source, wire::AllRows);
    return packet.rows.empty() || packet.rows[0].empty() ? 0 : packet.rows[0][0].toLongLong();
}

bool ExportJob::SaveExcelFile_two(const QString &source, const QStringList &fields, const QString &path,
                                  qint64 rowsPerFile)
{
    rows_ = 0;
    files_.clear();
    if (!saveGridChanges(dm_)) {
        dm_.ShowMessage_jd(QStringLiteral("导出数据前，保存数据失败！"));
        return false;
    }
    try {
        const qint64 total = count(source);
        const qint64 perFile = rowsPerFile > 0 ? rowsPerFile : total;
        if (std::min(total, perFile) > MaxSheetRows) {
            dm_.ShowMessage_jd(QStringLiteral("记录数超过Excel工作表的上限%1条，请限制单个文件记录数！").arg(MaxSheetRows));
            return false;
        }
        const QStringList names = fileNames(path, total, rowsPerFile);
        // Said before a single row is read, rather than when the first workbook closes.
        const QFileInfo folder(QFileInfo(names[0]).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            throw WriteError(QStringLiteral("不能正确操作Excel文件。可能是该文件已被其他程序打开,或系统错误。\n") +
                             QStringLiteral("不能在文件夹%1中写入文件。").arg(folder.filePath()));
        if (rowsPerFile > 0) {
            QStringList existing;
            for (const QString &name : names)
                if (QFileInfo::exists(name))
                    existing << name;
            if (!existing.isEmpty() &&
                !dm_.confirm(QStringLiteral("下列文件已经存在，是否替换？\n") + existing.join(u'\n')))
                return false;
        }

        std::vector<std::unique_ptr<XlsxWriter>> workbooks;
        QElapsedTimer clock;
        clock.start();
        const auto nextWorkbook = [&] {
            if (!workbooks.empty())
                workbooks.back()->finish();
            // Rows added since the count was taken get a further file rather than none.
            const qint64 number = qint64(workbooks.size()) + 1;
            const QString name = number <= names.size() ? names[number - 1]
                                                         : fileNames(path, number * rowsPerFile, rowsPerFile).last();
            workbooks.push_back(std::make_unique<XlsxWriter>(name));
            workbooks.back()->writeRow(fields);
        };
        nextWorkbook();
        if (!fields.isEmpty()) {
            QStringList columns;
            for (const QString &field : fields)
                columns << columnName(field);
            wire::QueryReader packets(dm_.sk, dm_.runsql.provider(),
                                      QStringLiteral("select ") + columns.join(u',') + QStringLiteral(" from ") +
                                          source + QStringLiteral(" order by ID"),
                                      PacketSize);
            QByteArray encoded;
            std::vector<QByteArrayView> cells;
            std::vector<QByteArray> scratch;
            while (packets.next(encoded)) {
                // The server reads the next packet while this one is written.
                packets.askAhead();
                wire::RowReader reader(encoded);
                quint64 columnCount = 0;
                wire::RawValue value;
                for (;;) {
                    const wire::RowReader::Next next = reader.nextRow(columnCount);
                    if (next == wire::RowReader::Next::End)
                        break;
                    if (next == wire::RowReader::Next::Damaged)
                        throw wire::damagedPacket();
                    if (rowsPerFile > 0 && workbooks.back()->rowsWritten() > rowsPerFile)
                        nextWorkbook();
                    cells.resize(size_t(columnCount));
                    scratch.resize(size_t(columnCount));
                    for (size_t c = 0; c < cells.size(); ++c) {
                        if (!reader.value(value))
                            throw wire::damagedPacket();
                        cells[c] = cellUtf8(value, scratch[c]);
                    }
                    workbooks.back()->writeRow(cells);
                    ++rows_;
                }
                if (clock.elapsed() >= 200) {
                    clock.restart();
                    if (progress && !progress(rows_))
                        throw Cancel{};
                }
            }
        }
        if (progress && !progress(rows_))
            throw Cancel{};
        // Every workbook is complete: only now do they replace anything.
        for (auto &workbook : workbooks)
            workbook->finish();
        for (auto &workbook : workbooks) {
            workbook->commit();
            files_ << workbook->target();
        }
    } catch (const Cancel &) {
        dm_.ShowMessage_jd(QStringLiteral("导出已取消，没有生成文件。"));
        return false;
    } catch (const WriteError &e) {
        dm_.ShowMessage_jd(e.message());
        return false;
    } catch (const wire::ServerError &e) {
        dm_.ShowMessage_jd(QStringLiteral("导出数据失败！\n") + e.message());
        return false;
    }
    return true;
}

} // namespace transfer
