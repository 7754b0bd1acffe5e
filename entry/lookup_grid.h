#pragma once
// What the dictionary and classification editors share: an editable grid over `zidian` and
// saving its rows.

#include "data/client_dataset.h"

#include <QStringList>

class QTableView;
class QWidget;

namespace entry {

// An editable grid over `dataSet`, showing only `columns`, each `width` pixels wide (or the width
// given per column). The grid's current row follows the dataset's cursor and back.
QTableView *createLookupGrid(data::ClientDataSet &dataSet, const QList<std::pair<QString, int>> &columns,
                             QWidget *parent);
// Shows the grid's columns again after the dataset reopened.
void showLookupColumns(QTableView *grid, const QList<std::pair<QString, int>> &columns);

// Posts the row being edited and sends the changes; on success the rows are read again. Returns
// the server's messages for what it refused (those changes stay for another attempt).
QStringList saveLookupRows(data::ClientDataSet &dataSet);

} // namespace entry
