/*
 * Builds the editable grid shared by the dictionary and classification editors and saves its rows.
 * createLookupGrid puts a DataSetModel over the dataset with single-row selection and applies the
 * column layout again on each model reset. saveLookupRows posts, sends the changes and reads the
 * rows again only when the server refuses none.
 */
#include "lookup_grid.h"

#include "browse/grid_cursor.h"
#include "data/dataset_model.h"

#include <QHeaderView>
#include <QTableView>

namespace entry {

QTableView *createLookupGrid(data::ClientDataSet &dataSet, const QList<std::pair<QString, int>> &columns,
                             QWidget *parent)
{
    auto *grid = new QTableView(parent);
    auto *model = new data::DataSetModel(&dataSet, grid);
    model->setEditable(true);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    new browse::GridCursor(grid, model);
    // A reopen resets the model with new columns, so the hidden columns and widths are applied
    // again on each reset.
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, [grid, columns] { showLookupColumns(grid, columns); });
    showLookupColumns(grid, columns);
    return grid;
}

void showLookupColumns(QTableView *grid, const QList<std::pair<QString, int>> &columns)
{
    const auto *model = static_cast<data::DataSetModel *>(grid->model());
    const data::ClientDataSet *dataSet = model->dataSet();
    if (!dataSet || !dataSet->isActive())
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        // Model columns are taken to match the dataset's fields in the same order.
        const QString name = dataSet->fields()[size_t(c)].name;
        const auto shown = std::find_if(columns.begin(), columns.end(), [&](const auto &col) { return col.first == name; });
        grid->setColumnHidden(c, shown == columns.end());
        if (shown != columns.end())
            grid->setColumnWidth(c, shown->second);
    }
}

QStringList saveLookupRows(data::ClientDataSet &dataSet)
{
    if (!dataSet.isActive())
        return {};
    try {
        dataSet.post();
        // With no changes, nothing is sent and the rows are not read again.
        if (dataSet.changeCount() == 0)
            return {};
        if (dataSet.applyUpdates() > 0)
            return dataSet.lastApplyErrors();
        dataSet.refresh();
    } catch (const data::Abort &) {
    } catch (const wire::ServerError &e) {
        // An Abort ends the save quietly with an empty list; a server error returns its message as
        // the only entry.
        return {e.message()};
    }
    return {};
}

} // namespace entry
