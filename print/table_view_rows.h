#pragma once
// The rows of the table or working copy the grid shows, read for a report through a cursor of
// their own, one table page (3,000 rows by ID) at a time: the grid's page, cursor and selection
// never move.

#include "data/data_module.h"
#include "print/report_page.h"

namespace print {

class TableViewRows : public ReportRows {
public:
    // `source` is what the grid's pages are cut from; `total` its row count.
    TableViewRows(data::TDataModule1 &dm, QString source, QStringList columns, qint64 total);

    QStringList columns() const override { return columns_; }
    qint64 count() const override { return total_; }
    // Throws wire::ServerError when the server cannot give the page.
    QList<QStringList> rows(qint64 first, int n) override;

private:
    void loadPage(int page);

    data::TDataModule1 &dm_;
    QString source_;
    QStringList columns_;
    qint64 total_;
    int page_ = 0;
    QList<QStringList> rows_;
};

} // namespace print
