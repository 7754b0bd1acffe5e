/*
 * Previews label sheets through a QPrintPreviewWidget bound to the member printer. plan asks the
 * runner for the sheet and the page run, and gives the printer its paper from the sheet and the
 * layout's feed. The preview's paintRequested then draws only the page in page_ through drawShown,
 * so each page change draws one page. Printing goes through runner_.print with batch settings.
 */
#include "print/tylw.h"

#include "core/prompt_service.h"
#include "print/printer_box.h"
#include "print/tselectpaperw.h"
#include "waybill/waybill_layout.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace print {

namespace {

// Pixels per millimetre of each zoom step.
double zoomOf(const QString &text)
{
    // "75%" and any text not listed give 3.0, the value zoom_ starts with.
    if (text == QStringLiteral("25%"))
        return 1.0;
    if (text == QStringLiteral("50%"))
        return 2.0;
    if (text == QStringLiteral("100%"))
        return 3.7776;
    return 3.0;
}

} // namespace

Tylw::Tylw(LabelRunner &runner, const LabelChoice &choice, const core::ProgramFolder &folder, QString *programPrinter,
           QWidget *parent)
    : QDialog(parent), runner_(runner), choice_(choice), folder_(folder), programPrinter_(programPrinter)
{
    setObjectName(QStringLiteral("Tylw"));
    setWindowTitle(QStringLiteral("打印预览窗口"));
    setWindowState(Qt::WindowMaximized);
    // A program printer that is not installed is ignored, which leaves the default printer.
    if (programPrinter_ && QPrinterInfo::availablePrinterNames().contains(*programPrinter_))
        printer_.setPrinterName(*programPrinter_);
    preview = new QPrintPreviewWidget(&printer_, this);
    // The sheet lies on green, as the paper panel did.
    if (auto *view = preview->findChild<QGraphicsView *>())
        view->setBackgroundBrush(QColor(0, 128, 0));

    auto *bar = new QHBoxLayout;
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setValidator(new QIntValidator(1, 1 << 30, Edit1));
    Edit1->setMaximumWidth(80);
    Edit2 = new QLineEdit;
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setMaximumWidth(80);
    Label3 = new QLabel(QStringLiteral("比例"));
    // Through this filter a left click on the caption label prints the whole sheet.
    Label3->installEventFilter(this);
    ComboBox1 = new QComboBox;
    ComboBox1->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%")});
    ComboBox1->setCurrentText(QStringLiteral("75%"));
    bar->addWidget(new QLabel(QStringLiteral("第")));
    bar->addWidget(Edit1);
    bar->addWidget(new QLabel(QStringLiteral("共")));
    bar->addWidget(Edit2);
    bar->addWidget(new QLabel(QStringLiteral("页")));
    bar->addWidget(Label3);
    bar->addWidget(ComboBox1);
    const auto button = [&](const QString &caption) {
        auto *b = new QPushButton(caption);
        bar->addWidget(b);
        return b;
    };
    previousButton = button(QStringLiteral("前一页"));
    nextButton = button(QStringLiteral("后一页"));
    paperButton = button(QStringLiteral("设置纸张"));
    printButton = button(QStringLiteral("打印"));
    printButton->setToolTip(QStringLiteral("打印当前显示页面"));
    closeButton = button(QStringLiteral("关闭预览"));
    bar->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(preview, 1);

    // The three hooks are public members, so they can be replaced after construction; the paper
    // dialog's orientation choice reaches the layout through chooseOrientation.
    chooseOrientation = [this](waybill::Feed feed) { runner_.layout().chooseFeed(feed); };
    printerDialog = [this](QPrinter &printer) { return askPrinter(printer, this); };
    paperDialog = [this] {
        Tselectpaperw paper(folder_, runner_.layout().feed(), programPrinter_, this);
        paper.chooseOrientation = chooseOrientation;
        paper.exec();
    };
    connect(preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) { drawShown(*printer); });
    connect(previousButton, &QPushButton::clicked, this, [this] { setPage(page_ - 1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { setPage(page_ + 1); });
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { setPage(Edit1->text().toInt()); });
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &Tylw::setZoom);
    connect(paperButton, &QPushButton::clicked, this, [this] {
        paperDialog();
        // plan runs again, so the new paper and feed reach the printer and the page run.
        plan();
    });
    connect(printButton, &QPushButton::clicked, this, &Tylw::printShown);
    connect(closeButton, &QPushButton::clicked, this, &Tylw::accept);

    plan();
    setZoom(ComboBox1->currentText());
}

void Tylw::plan()
{
    QString error;
    sheet_ = runner_.sheet(&error);
    if (!sheet_) {
        core::prompts().notice(error);
        // Without a sheet the run is an empty one, so the page controls still have bounds to clamp
        // against.
        run_ = LabelRun(SheetGrid{}, choice_.mode, 0, 1);
    } else {
        // The preview shows the page the printer is given.
        setPrinter1(printer_, labelPaper(sheet_->paper, runner_.layout().feed()));
        run_ = runner_.plan(sheet_->grid, choice_);
        if (!run_.error().isEmpty())
            core::prompts().notice(run_.error());
    }
    // The total shown is at least 1 even when the run has no pages.
    Edit2->setText(QString::number(std::max(run_.lastPage(), 1)));
    // Resetting page_ to 0 makes setPage's equality check fail for any first page other than 0, so
    // the preview redraws for the new plan.
    page_ = 0;
    setPage(run_.firstPage());
}

void Tylw::setPage(int page)
{
    // The upper bound is raised to firstPage when lastPage is lower, as std::clamp needs low not
    // above high; with first 1 and last 0 every page becomes 1.
    page = std::clamp(page, run_.firstPage(), std::max(run_.lastPage(), run_.firstPage()));
    Edit1->setText(QString::number(page));
    // The box has already been rewritten, so a bad entry shows the page actually used; only a
    // change of page redraws.
    if (page == page_)
        return;
    page_ = page;
    preview->updatePreview();
    showTop();
}

void Tylw::showTop()
{
    // The preview centres its page; the sheet is read from its top.
    if (auto *view = preview->findChild<QGraphicsView *>())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
}

void Tylw::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred through the event loop, so the scroll reset runs after the show event has been
    // handled.
    QTimer::singleShot(0, this, &Tylw::showTop);
}

void Tylw::setZoom(const QString &zoom)
{
    if (ComboBox1->currentText() != zoom)
        ComboBox1->setCurrentText(zoom);
    zoom_ = zoomOf(zoom);
    // The preview shows a zoom factor of 1 at the screen's resolution.
    preview->setZoomFactor(zoom_ * 25.4 / preview->logicalDpiY());
    showTop();
}

void Tylw::drawShown(QPrinter &printer)
{
    JobResult result;
    // Only page_ is drawn, and only when a sheet exists, the plan has no error and the page lies
    // within the run.
    if (sheet_ && run_.error().isEmpty() && run_.lastPage() >= page_) {
        try {
            result = runner_.drawPages(printer, printfblvp(printer, choice_.offsetX, choice_.offsetY), sheet_->grid,
                                       choice_, page_, page_);
        } catch (const wire::ServerError &e) {
            // A server error while drawing becomes the job error and is reported below.
            result.error = e.message();
        }
    }
    // A page without labels still shows its paper.
    if (result.pages == 0)
        QPainter blank(&printer);
    if (!result.error.isEmpty())
        core::prompts().notice(result.error);
}

void Tylw::printShown()
{
    // In range mode the button prints the whole run; otherwise it prints the page shown.
    if (choice_.mode == PrintMode::Range)
        printPages(run_.firstPage(), run_.lastPage());
    else
        printPages(page_, page_);
}

void Tylw::printSheet() { printPages(run_.firstPage(), run_.lastPage()); }

void Tylw::printPages(int first, int last)
{
    // Nothing prints without a sheet, with a plan error, or when the run ends before first.
    if (!sheet_ || !run_.error().isEmpty() || run_.lastPage() < first)
        return;
    BatchSettings settings;
    settings.autoPrinterSetup = runner_.layout().record().autoPrinterSetup();
    settings.counted = false;
    if (programPrinter_ && QPrinterInfo::availablePrinterNames().contains(*programPrinter_))
        settings.printerName = *programPrinter_;
    // The runner's batch takes this dialog's printerDialog hook, so a replaced hook also serves
    // prints started here.
    runner_.batch.printerDialog = printerDialog;
    runner_.print(settings, *sheet_, choice_, first, last);
}

bool Tylw::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on Label3 prints the sheet and is consumed; every other event goes to
    // the base filter.
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        printSheet();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace print
