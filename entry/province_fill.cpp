/*
 * Fills 省市 and 县市 of the current table from postal places. autoFillProvinces needs the 修改一列字段内容
 * right and a confirmation, settles the page's own changes, collects places from dm.post from its
 * current record onward, runs one batch of fill statements, logs the count and reloads the page.
 */
#include "province_fill.h"

#include "entry_statements.h"

namespace entry {

QList<PostalPlace> fillRows(data::ClientDataSet &post)
{
    QList<PostalPlace> rows;
    if (!post.isActive() || post.isEmpty())
        return rows;
    // All rows are fetched first so that recordCount covers the whole set.
    post.fetchAll();
    const int province = post.fieldIndex(QStringLiteral("省市"));
    const int county = post.fieldIndex(QStringLiteral("县市"));
    if (province < 0 || county < 0)
        return rows;
    // recNo counts from 1, so with the cursor on record 3 the loop starts at row index 2; rows
    // before the cursor are skipped.
    for (int i = post.recNo() - 1; i < post.recordCount(); ++i) {
        const PostalPlace place{post.row(i)[size_t(province)].toString(), post.row(i)[size_t(county)].toString()};
        // A row lacking either part is left out.
        if (!place.province.isEmpty() && !place.county.isEmpty())
            rows << place;
    }
    return rows;
}

data::SqlText provinceFillBatch(const QString &table, const QList<PostalPlace> &rows)
{
    data::SqlText batch;
    for (const PostalPlace &row : rows)
        batch.lines() << provinceFillStatement(table, row.province, row.county).lines();
    return batch;
}

void autoFillProvinces(data::TDataModule1 &dm, browse::TableBrowser &browser)
{
    const QString table = dm.currentTable;
    if (!dm.right(QStringLiteral("修改一列字段内容")) || table.isEmpty() || !dm.post.isActive())
        return;
    if (!dm.confirm(QStringLiteral("将按邮政编码修改表文件") + table + QStringLiteral("的省市、县市内容，继续吗?")))
        return;
    // The page's own changes are settled first, as turning the page would, so that saving them
    // later cannot undo the fill.
    browser.setPage(browser.currentPage());
    const QList<PostalPlace> rows = fillRows(dm.post);
    if (rows.isEmpty())
        return;
    const data::SqlText batch = provinceFillBatch(table, rows);
    try {
        dm.runsql.close();
        dm.runsql.setCommandText(batch.text());
        dm.runsql.execute();
    } catch (const wire::ServerError &e) {
        // On a server error the message shows and neither the access record nor the reload
        // follows.
        dm.ShowMessage_jd(e.message());
        return;
    }
    try {
        // The record holds the number of places sent; failing to write it only shows the message.
        dm.writeAccessRecord(QStringLiteral("自动生成省市县市内容:") + table, QString::number(rows.size()));
    } catch (const wire::ServerError &e) {
        dm.ShowMessage_jd(e.message());
    }
    // Reloaded so the page shows the filled values.
    browser.setPage(browser.currentPage());
}

} // namespace entry
