/*
 * Shows a table report one page at a time for printing. The constructor builds the toolbar and a
 * green scroll area holding a PaperPanel. readDesign then loads the current design, or a new one
 * over the view's columns, and computes its geometry and page count. sizePanel fits the panel to
 * the paper at the zoom. The panel's paint callback and printPages both draw through drawPage.
 * painting_ is the shared switch that stops the panel from drawing while printPages drives the
 * printer and the page box.
 */
#include "tylbgw.h"

#include "core/prompt_service.h"
#include "print/paper_panel.h"
#include "print/tbgtou.h"
#include "print/tpbgw.h"
#include "print/tselectpaperbgw.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace print {
namespace {

// Maps a zoom caption to the factor used by sizePanel and reportPreviewScale. "75%" and any text
// not listed get 3.0, the value zoom_ starts with.
double zoomOf(const QString &text)
{
    if (text == QStringLiteral("25%"))
        return 1.0;
    if (text == QStringLiteral("50%"))
        return 2.0;
    if (text == QStringLiteral("100%"))
        return 3.78;
    return 3.0;
}

} // namespace

Tylbgw::Tylbgw(const core::ProgramFolder &folder, ReportRows &view, std::optional<QList<qint64>> selection,
               QWidget *parent)
    : QDialog(parent), folder_(folder), files_(folder), view_(view), selection_(std::move(selection)), pageBox_(new QLineEdit),
      pagesLabel_(new QLabel), zoomBox_(new QComboBox), scroll_(new QScrollArea)
{
    setWindowTitle(QStringLiteral("打印表格预览窗口"));
    setWindowState(Qt::WindowMaximized);
    // The panel skips drawPage until a geometry exists and while printPages has painting_ cleared.
    panel_ = new PaperPanel([this](QPainter &painter) {
        if (painting_ && geometry_)
            drawPage(painter, reportPreviewScale(zoom_), page_);
    });

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("第")));
    // The validator only limits typing; setPage still clamps the number to the page count.
    pageBox_->setValidator(new QIntValidator(1, 1 << 30, pageBox_));
    pageBox_->setMaximumWidth(80);
    bar->addWidget(pageBox_);
    bar->addWidget(new QLabel(QStringLiteral("共")));
    bar->addWidget(pagesLabel_);
    bar->addWidget(new QLabel(QStringLiteral("页")));
    bar->addWidget(new QLabel(QStringLiteral("比例")));
    zoomBox_->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%")});
    zoomBox_->setCurrentText(QStringLiteral("75%"));
    bar->addWidget(zoomBox_);
    const auto button = [&](const QString &caption) {
        auto *b = new QPushButton(caption);
        bar->addWidget(b);
        return b;
    };
    QPushButton *previous = button(QStringLiteral("前一页"));
    QPushButton *next = button(QStringLiteral("后一页"));
    QPushButton *paperButton = button(QStringLiteral("设置纸张"));
    QPushButton *designButton = button(QStringLiteral("设计表格"));
    QPushButton *printButton = button(QStringLiteral("打印"));
    printButton->setToolTip(QStringLiteral("打印表格"));
    QPushButton *close = button(QStringLiteral("关闭预览"));
    bar->addStretch();

    auto *area = new QWidget;
    QPalette green = area->palette();
    green.setColor(QPalette::Window, QColor(0, 128, 0));
    area->setPalette(green);
    area->setAutoFillBackground(true);
    panel_->setParent(area);
    scroll_->setWidget(area);
    scroll_->setPalette(green);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);

    connect(previous, &QPushButton::clicked, this, [this] { setPage(page_ - 1); });
    connect(next, &QPushButton::clicked, this, [this] { setPage(page_ + 1); });
    connect(pageBox_, &QLineEdit::editingFinished, this, [this] { setPage(pageBox_->text().toInt()); });
    connect(zoomBox_, &QComboBox::currentTextChanged, this, &Tylbgw::setZoom);
    connect(close, &QPushButton::clicked, this, &Tylbgw::accept);
    // The design is re-read after the paper dialog, so whatever it saved reaches the page count
    // and the panel size.
    connect(paperButton, &QPushButton::clicked, this, [this] {
        Tselectpaperbgw paper(folder_, view_.columns(), this);
        paper.exec();
        readDesign();
    });
    // The zoom goes back to 75% before the re-read, so the panel is sized at that zoom.
    connect(designButton, &QPushButton::clicked, this, [this] {
        Tbgtou design(folder_, view_.columns(), this);
        design.exec();
        setZoom(QStringLiteral("75%"));
        readDesign();
    });
    // The range dialog's page filter is stored so that rangePages in printPages applies it.
    connect(printButton, &QPushButton::clicked, this, [this] {
        Tpbgw range(folder_, this);
        range.exec();
        filter_ = range.pageFilter();
        QPrinter printer(QPrinter::HighResolution);
        printPages(printer, true);
    });

    readDesign();
}

void Tylbgw::readDesign()
{
    QString error;
    // Without a current design the report is a new design over the view's columns.
    const std::optional<QString> name = files_.currentDesign();
    std::optional<ReportDesign> design =
        name ? files_.designFor(*name, view_.columns(), &error) : InitBiaoGe(view_.columns());
    // A failed read only shows the error; design_ and geometry_ keep their previous values.
    if (!design) {
        core::prompts().notice(error);
    } else {
        std::optional<ReportGeometry> geometry = JiSuanLineWeiZHi(*design, &error);
        // A design without a geometry is still stored with geometry_ cleared, so the panel stays
        // blank and canPrint is false.
        if (!geometry)
            core::prompts().notice(error);
        design_ = std::move(design);
        geometry_ = std::move(geometry);
    }
    // The rows counted are the selection when there is one, otherwise every row of the view;
    // without a geometry there is one page.
    const qint64 rows = selection_ ? selection_->size() : view_.count();
    pages_ = geometry_ ? reportPageCount(rows, geometry_->dataRows) : 1;
    pagesLabel_->setText(QString::number(pages_));
    // Re-clamps the shown page to the new count, so page 5 of a report that now has 3 pages
    // becomes page 3.
    setPage(page_);
    sizePanel();
}

void Tylbgw::sizePanel()
{
    const ReportDesign design = design_.value_or(InitBiaoGe({}));
    // Example: a paper width of 2100 at zoom 3.0 gives 2100 * 3.0 / 10 = 630 pixels; orientation 0
    // swaps width and height.
    int w = waybill::roundHalfEven(design.paperWidth() * zoom_ / 10);
    int h = waybill::roundHalfEven(design.paperHeight() * zoom_ / 10);
    if (design.orientation() == 0)
        std::swap(w, h);
    panel_->resize(w, h);
    QWidget *area = scroll_->widget();
    // The area is at least as wide as the viewport, with 20 pixels above and below the panel; the
    // panel is centred, but never less than 10 pixels from the left.
    area->resize(qMax(scroll_->viewport()->width(), w + 20), h + 40);
    panel_->move(qMax(10, (area->width() - w) / 2), 20);
    panel_->update();
}

void Tylbgw::setPage(int page)
{
    page_ = qBound(1, page, pages_);
    pageBox_->setText(QString::number(page_));
    panel_->update();
}

void Tylbgw::setZoom(const QString &zoom)
{
    // Setting the combo box emits currentTextChanged, which calls this again with the same text;
    // the comparison stops that inner call from setting it again.
    if (zoomBox_->currentText() != zoom)
        zoomBox_->setCurrentText(zoom);
    zoom_ = zoomOf(zoom);
    sizePanel();
}

void Tylbgw::drawPage(QPainter &painter, const DeviceGeometry &device, int page)
{
    // With a selection only those view rows are drawn. design_ and geometry_ must both be set
    // before this runs.
    if (selection_)
        DrawBiaoGeLing_Select(painter, *design_, *geometry_, device, page, pages_, view_, *selection_);
    else
        DrawBiaoGeLing(painter, *design_, *geometry_, device, page, pages_, view_);
}

void Tylbgw::printPages(QPrinter &printer, bool askPrinter)
{
    const std::optional<PrintRange> range = files_.printPage();
    if (!range)
        return;
    // Zoom and design are reset first, so pages_ and geometry_ match the saved design before the
    // page list is built.
    setZoom(QStringLiteral("75%"));
    readDesign();
    if (!geometry_)
        return;
    const QList<int> chosen = rangePages(*range, page_, pages_, filter_);
    const int shown = page_;
    // Every return below sets painting_ back to true, so the panel resumes drawing.
    painting_ = false;
    // The job's page is the design's paper, set before the dialog so the dialog shows it.
    if (!setReportPaper(printer, *design_)) {
        core::prompts().notice(QStringLiteral("打印机错误！"));
        painting_ = true;
        return;
    }
    if (askPrinter) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) {
            painting_ = true;
            panel_->update();
            return;
        }
    }
    // Both resolutions feed reportPrinterScale, so a printer reporting zero or less stops the job.
    if (printer.logicalDpiX() <= 0 || printer.logicalDpiY() <= 0) {
        core::prompts().notice(QStringLiteral("打印机错误！"));
        painting_ = true;
        return;
    }
    const DeviceGeometry device = reportPrinterScale(printer.logicalDpiX(), printer.logicalDpiY());
    const JobResult result = printReportPages(printer, chosen, [&](QPainter &painter, int page) {
        // repaint paints the box at once, without waiting for the event loop, so each printed page
        // number shows as it prints.
        pageBox_->setText(QString::number(page));
        pageBox_->repaint();
        drawPage(painter, device, page);
    });
    painting_ = true;
    // The page that was shown before printing comes back once the box has shown the printed pages.
    setPage(shown);
    if (!result.error.isEmpty())
        core::prompts().notice(result.error);
}

} // namespace print
