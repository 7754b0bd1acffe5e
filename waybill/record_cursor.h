#pragma once
// A read-only cursor over the table or working copy the grid shows, in the grid's order (ID),
// on a dataset of its own: runs over many records (batch printing, label sheets, reports) read
// them packet by packet and never move the grid's page, cursor or selection.

#include "data/client_dataset.h"
#include "waybill/record_source.h"

#include <QList>

namespace waybill {

class RecordCursor {
public:
    // `source` is a table, or "#" + user for the working copy, on the connection the grid uses.
    RecordCursor(wire::ClientConnection &connection, QString source, int packetSize = 1000);

    // Records of the whole source.
    qint64 count();
    // Before record number `from` (from 1, in ID order) and every record after it.
    void startAt(qint64 from);
    // Before the records with these IDs, in ID order whatever order they are given in.
    void startAtIds(QList<qint64> ids);
    // The next record; false past the last. Fetches the next packet when one is used up.
    bool next();
    // The record `next` reached; its number counts from the first record of the whole source
    // after startAt, from the first of the IDs after startAtIds.
    const RecordSource &record() const { return record_; }
    qint64 recordNumber() const { return number_; }
    qint64 id() const;

private:
    bool fetch();

    data::ClientDataSet dataSet_;
    QString source_;
    int packetSize_;
    DataSetRecord record_{dataSet_};
    qint64 number_ = 0;
    qint64 skip_ = 0;      // records before the first, for the first packet
    qint64 lastId_ = 0;    // the last ID read; the next packet starts after it
    bool started_ = false; // a packet was read
    bool ended_ = true;
    bool byIds_ = false;
    QList<qint64> ids_;    // the IDs not yet read, ascending
};

} // namespace waybill
