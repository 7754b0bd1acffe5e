#pragma once
// "自动生成省市县市内容": sets 省市 and 县市 of every directory row whose 公司地址 begins with a
// postal row's 省市 and contains its 县市, for the postal rows from the postal tab's cursor on.

#include "browse/table_browser.h"
#include "data/sql_text.h"
#include "postal_store.h"

namespace entry {

// The postal rows of `post` from its current row to its last, leaving out rows with an empty
// 省市 or 县市 (an empty pair would blank every row with an address).
QList<PostalPlace> fillRows(data::ClientDataSet &post);
// One batch for all rows, later rows winning where several match.
data::SqlText provinceFillBatch(const QString &table, const QList<PostalPlace> &rows);

// The command: asks first, settles the page's changes, runs the batch (all or none), writes the
// access record and shows the page again. Needs the right 修改一列字段内容.
void autoFillProvinces(data::TDataModule1 &dm, browse::TableBrowser &browser);

} // namespace entry
