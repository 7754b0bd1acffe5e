/*
 * Keeps the table view's current row and the client dataset's current record in step, in both
 * directions. Dataset moves and model resets call followDataSet, which selects the matching row; a
 * row the user picks in the view sets the dataset's record number. following_ keeps each direction
 * from echoing back into the other. Up on the first row and Down on the last are taken from the
 * view and sent to the dataset as prior/next, so the dataset's own scroll handling decides what
 * happens past the loaded rows.
 */
#include "grid_cursor.h"

#include "core/prompt_service.h"

#include <QKeyEvent>
#include <QTableView>

namespace browse {

GridCursor::GridCursor(QTableView *view, data::DataSetModel *model) : QObject(view), view_(view), model_(model)
{
    view->installEventFilter(this);
    data::ClientDataSet *d = model->dataSet();
    connect(d, &data::ClientDataSet::currentChanged, this, &GridCursor::followDataSet);
    connect(model, &QAbstractItemModel::modelReset, this, &GridCursor::followDataSet);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                data::ClientDataSet *d = model_->dataSet();
                // Record numbers are 1-based and view rows 0-based. A row change made by
                // followDataSet itself, or one that already matches the record, is ignored so that
                // no move loops back.
                if (following_ || !current.isValid() || !d || !d->isActive() || d->recNo() == current.row() + 1)
                    return;
                // An Abort means the move was refused and is dropped. A server error is shown as a
                // notice instead of escaping the signal.
                try {
                    d->setRecNo(current.row() + 1);
                } catch (const data::Abort &) {
                } catch (const wire::ServerError &e) {
                    core::prompts().notice(e.message());
                }
            });
}

void GridCursor::followDataSet()
{
    data::ClientDataSet *d = model_->dataSet();
    // Skips a record number beyond the model's rows: record 51 in a 50-row model would ask for
    // index(50, …), which is invalid.
    if (!d || !d->isActive() || d->isEmpty() || d->recNo() > model_->rowCount())
        return;
    // While this is set, the currentRowChanged handler does not write the record number back.
    following_ = true;
    // The current column is kept. It is -1 when there is no current index, hence the clamp to 0.
    const int column = std::max(0, view_->currentIndex().column());
    const QModelIndex index = model_->index(d->recNo() - 1, column);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(index);
    following_ = false;
}

bool GridCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view_ || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    data::ClientDataSet *d = model_->dataSet();
    if (!d || !d->isActive() || (key != Qt::Key_Down && key != Qt::Key_Up))
        return false;
    const int row = view_->currentIndex().row();
    // Only Down on the last row and Up on row 0 are taken over; every other key goes to the view
    // as usual.
    const bool pastEnd = key == Qt::Key_Down && row == model_->rowCount() - 1;
    const bool beforeStart = key == Qt::Key_Up && row == 0;
    if (!pastEnd && !beforeStart)
        return false;
    try {
        key == Qt::Key_Down ? d->next() : d->prior();
    } catch (const data::Abort &) {
    } catch (const wire::ServerError &e) {
        core::prompts().notice(e.message());
    }
    // Returns true even when the move failed or was refused, so the view never handles these two
    // keys itself.
    return true;
}

} // namespace browse
