/*
 * Builds the header's context menu for the column under the cursor when it is requested and runs
 * it modally. Each action either changes the header sections directly or sets the model's title
 * and alignment under the column's field name. askTitle is a replaceable function, an input dialog
 * by default, from which the retitle action takes its text.
 */
#include "grid_header_menu.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QTableView>

namespace browse {

GridHeaderMenu::GridHeaderMenu(QTableView *view, data::DataSetModel *model)
    : QObject(view), view_(view), model_(model)
{
    askTitle = [view](const QString &current) -> std::optional<QString> {
        // OK returns the entered text; cancel gives nullopt, which leaves the title as it was.
        bool ok = false;
        const QString title =
            QInputDialog::getText(view, QStringLiteral("修改标题"), QStringLiteral("列标题："), QLineEdit::Normal, current, &ok);
        return ok ? std::optional(title) : std::nullopt;
    };
    QHeaderView *header = view->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        const int column = header->logicalIndexAt(pos);
        // logicalIndexAt gives -1 for a click beyond the last section, and no menu is shown then.
        if (column < 0)
            return;
        QMenu *menu = menuFor(column, header);
        // exec blocks until the menu closes. menuFor hands ownership to the caller, so the menu is
        // deleted here.
        menu->exec(header->mapToGlobal(pos));
        delete menu;
    });
}

QMenu *GridHeaderMenu::menuFor(int column, QWidget *parent)
{
    QHeaderView *header = view_->horizontalHeader();
    const data::ClientDataSet *d = model_->dataSet();
    // The field name is looked up once. The actions capture it by value, so they act on the field
    // the menu was built for.
    const QString field = d && column < int(d->fields().size()) ? d->fields()[size_t(column)].name : QString();
    auto *menu = new QMenu(parent);
    QAction *hide = menu->addAction(QStringLiteral("隐藏此列"), this, [header, column] { header->hideSection(column); });
    // The last column shown stays, so that the header can still be reached.
    hide->setEnabled(header->count() - header->hiddenSectionCount() > 1);
    menu->addAction(QStringLiteral("显示所有列"), this, [header] {
        for (int i = 0; i < header->count(); ++i)
            header->showSection(i);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("修改标题…"), this, [this, column, field] {
        // The new title is trimmed before it is stored. A cancelled dialog changes nothing.
        if (const std::optional<QString> title = askTitle(model_->title(column)))
            model_->setTitle(field, title->trimmed());
    });
    menu->addSeparator();
    // Each choice is combined with AlignVCenter, so only the horizontal alignment changes and
    // cells stay vertically centred.
    for (const auto &[caption, alignment] : {std::pair{QStringLiteral("左对齐"), Qt::AlignLeft},
                                             std::pair{QStringLiteral("居中"), Qt::AlignHCenter},
                                             std::pair{QStringLiteral("右对齐"), Qt::AlignRight}})
        menu->addAction(caption, this, [this, field, alignment] { model_->setAlignment(field, alignment | Qt::AlignVCenter); });
    return menu;
}

} // namespace browse
