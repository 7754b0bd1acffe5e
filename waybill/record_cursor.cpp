/*
 * Reads the grid's source in ID order through a dataset of its own, one packet at a time, by
 * keyset paging: each later packet selects the rows whose ID is above the last ID read. startAt or
 * startAtIds must come first; before either, next returns false. count queries a separate one-row
 * dataset on the same connection.
 */
#include "waybill/record_cursor.h"

#include "data/sql_text.h"

#include <algorithm>

namespace waybill {

RecordCursor::RecordCursor(wire::ClientConnection &connection, QString source, int packetSize)
    : dataSet_(QStringLiteral("cursor"), QStringLiteral("khzl_dp"), packetSize), source_(std::move(source)),
      packetSize_(packetSize)
{
    dataSet_.setConnection(&connection);
}

qint64 RecordCursor::count()
{
    data::ClientDataSet counter(QStringLiteral("count"), QStringLiteral("khzl_dp"), 1);
    counter.setConnection(dataSet_.connection());
    counter.setCommandText(data::SqlText{QStringLiteral("Select  count(*) as count1 from ") + source_}.text());
    counter.open();
    return counter.value(0).toLongLong();
}

void RecordCursor::startAt(qint64 from)
{
    dataSet_.close();
    byIds_ = false;
    ids_.clear();
    // Numbering starts at 1, and any value below 1 starts at the first record. from 5 gives skip_
    // 4 and number_ 4, so the first next reports record 5.
    skip_ = std::max<qint64>(from, 1) - 1;
    number_ = skip_;
    started_ = false;
    ended_ = false;
}

void RecordCursor::startAtIds(QList<qint64> ids)
{
    dataSet_.close();
    // Sorted and deduplicated so that packets follow ID order like the grid; an empty list ends
    // the cursor at once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    byIds_ = true;
    ids_ = std::move(ids);
    number_ = 0;
    started_ = false;
    ended_ = ids_.isEmpty();
}

qint64 RecordCursor::id() const { return dataSet_.value(QStringLiteral("ID")).toLongLong(); }

bool RecordCursor::next()
{
    if (ended_)
        return false;
    // Stays within the open packet while rows remain; otherwise fetches the next packet.
    if (started_ && dataSet_.recNo() < dataSet_.recordCount()) {
        dataSet_.next();
    } else if (!fetch()) {
        ended_ = true;
        dataSet_.close();
        return false;
    }
    lastId_ = id();
    ++number_;
    return true;
}

// One packet: the next rows in ID order after the last one read.
bool RecordCursor::fetch()
{
    data::SqlText sql;
    if (byIds_) {
        if (ids_.isEmpty())
            return false;
        const QList<qint64> packet = ids_.mid(0, packetSize_);
        ids_.remove(0, packet.size());
        QStringList values;
        for (qint64 id : packet)
            values << QString::number(id);
        sql.add(QStringLiteral("select * from %1 where ID in (%2)").arg(source_, values.join(',')));
    } else {
        sql.add(QStringLiteral("select top %1 * from %2").arg(packetSize_).arg(source_));
        if (started_) {
            sql.add(QStringLiteral("where ID>%1").arg(lastId_));
        } else if (skip_ > 0) {
            // The first packet skips skip_ rows by starting after the largest of the first skip_
            // IDs.
            sql.add(QStringLiteral("where ID>(select max(ID) from (select top %1 ID from %2 order by ID) as T)")
                        .arg(skip_)
                        .arg(source_));
        }
    }
    sql.add(QStringLiteral(" order by ID"));
    dataSet_.close();
    dataSet_.setCommandText(sql.text());
    dataSet_.open();
    started_ = true;
    if (dataSet_.isEmpty())
        return byIds_ ? fetch() : false;
    return true;
}

} // namespace waybill
