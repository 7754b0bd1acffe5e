#pragma once
// Tylbgw "打印表格预览窗口": one page of a table report at a time on a white paper panel, at the
// zoom chosen, drawn by the report page routine; "打印" prints the range chosen in Tpbgw.

#include "print/report_page.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace print {

class Tylbgw : public QDialog {
    Q_OBJECT
public:
    // Mode 1 reports every row of `view`; given a selection (indexes in the view), mode 2 reports
    // those rows. The view is only read.
    Tylbgw(const core::ProgramFolder &folder, ReportRows &view, std::optional<QList<qint64>> selection = std::nullopt,
           QWidget *parent = nullptr);

    int page() const { return page_; }
    int pages() const { return pages_; }
    void setPageFilter(PageFilter filter) { filter_ = filter; }
    void setPage(int page);
    void setZoom(const QString &zoom);
    // False, with the message shown, when the design cannot be read or holds no data row.
    bool canPrint() const { return geometry_.has_value(); }
    // Prints the range of printPage (nothing without it) through the page filter of the last
    // range dialog; the printer gets the design's page before its dialog, which is skipped for a
    // printer the caller set up.
    void printPages(QPrinter &printer, bool askPrinter);

    // Draws the page now shown on any painter at the given scales.
    void drawPage(QPainter &painter, const DeviceGeometry &device, int page);

private:
    void readDesign();
    void sizePanel();

    core::ProgramFolder folder_;
    ReportFiles files_;
    ReportRows &view_;
    std::optional<QList<qint64>> selection_;
    std::optional<ReportDesign> design_;
    std::optional<ReportGeometry> geometry_;
    int page_ = 1;
    int pages_ = 1;
    double zoom_ = 3.0;
    PageFilter filter_ = PageFilter::All;
    bool painting_ = true;
    QLineEdit *pageBox_;
    QLabel *pagesLabel_;
    QComboBox *zoomBox_;
    QScrollArea *scroll_;
    QWidget *panel_;
};

} // namespace print
