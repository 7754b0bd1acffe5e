#pragma once
// The directory grid header's pop-up menu: hide a column, show them all, retitle and align one.
// What it changes is part of the column layout that the layout files keep.

#include "data/dataset_model.h"

#include <QObject>
#include <functional>
#include <optional>

class QMenu;
class QTableView;

namespace browse {

class GridHeaderMenu : public QObject {
    Q_OBJECT
public:
    GridHeaderMenu(QTableView *view, data::DataSetModel *model);

    // The menu for the column at logical index `column`; the caller owns it.
    QMenu *menuFor(int column, QWidget *parent = nullptr);
    // Asks for a column's new title, given the current one; nothing when the user cancels.
    std::function<std::optional<QString>(const QString &current)> askTitle;

private:
    QTableView *view_;
    data::DataSetModel *model_;
};

} // namespace browse
