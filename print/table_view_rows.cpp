/*
 * Copies rows of a data source into report rows one server page at a time. rows() maps each row
 * index to a page, loadPage reads that whole page through its own query cursor into rows_, and
 * page_ records which page rows_ holds, so consecutive indexes reuse it.
 */
#include "table_view_rows.h"

#include "browse/page_statement.h"

namespace print {

TableViewRows::TableViewRows(data::TDataModule1 &dm, QString source, QStringList columns, qint64 total)
    : dm_(dm), source_(std::move(source)), columns_(std::move(columns)), total_(total)
{
}

void TableViewRows::loadPage(int page)
{
    rows_.clear();
    // page_ goes to 0 before the query, so if openQuery or fetch throws, the next rows() call
    // reloads instead of trusting a half-filled rows_.
    page_ = 0;
    wire::Packet packet =
        dm_.sk.openQuery(dm_.runsql.provider(), browse::pageStatement(source_, page, dm_.pageSize), dm_.pageSize);
    QList<int> source;
    for (const QString &column : columns_) {
        int at = -1;
        // Matching ignores case and the last matching column wins; a requested column the server
        // does not return keeps -1 and prints as an empty string.
        for (size_t c = 0; c < packet.columns.size(); ++c)
            if (packet.columns[c].name.compare(column, Qt::CaseInsensitive) == 0)
                at = int(c);
        source << at;
    }
    for (;;) {
        for (const wire::Row &row : packet.rows) {
            QStringList values;
            for (int at : source)
                values << (at >= 0 && size_t(at) < row.size() ? row[size_t(at)].toString() : QString());
            rows_ << values;
        }
        if (packet.cursor == 0)
            break;
        packet = dm_.sk.fetch(packet.cursor, dm_.pageSize);
    }
    page_ = page;
}

QList<QStringList> TableViewRows::rows(qint64 first, int n)
{
    QList<QStringList> result;
    for (qint64 i = first; i < first + n && i < total_; ++i) {
        // With a page size of 3000, row 4500 lies on page 2 at offset 4500 - 3000 = 1500.
        const int page = int(i / dm_.pageSize) + 1;
        if (page != page_)
            loadPage(page);
        const qint64 at = i - qint64(page - 1) * dm_.pageSize;
        if (at >= rows_.size())
            break;
        result << rows_.at(at);
    }
    return result;
}

} // namespace print
