/*
 * Builds and runs the batch label-printing dialog over a LabelRunner, which plans and prints, and
 * writes the chosen mode, copies and page range back into the caller's LabelChoice. Radio buttons,
 * the copies box and the orientation buttons refresh the page figures through showPages, which
 * plans on a copy of the choice. Button4Click takes the choice, plans, chooses a printer or PDF
 * file and prints synchronously. The runner's progress callback pumps events during the run, so
 * the stop button, Escape, closing and the blink timer can all act while a run is in progress.
 * Afterwards the dialog reloads the counters and shows the outcome.
 */
#include "print/tpfbq.h"

#include "core/prompt_service.h"
#include "print/print_counters.h"
#include "print/printer_box.h"
#include "waybill/waybill_layout.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace print {

const QString Tpfbq::kPdf = QStringLiteral("PDF文件");

namespace {

QLineEdit *readOnlyBox(const QString &name)
{
    auto *box = new QLineEdit;
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

} // namespace

// The third argument is the folder whose settings path holds the counter directory. programPrinter
// is passed on to the printer-box helpers and may stay null.
Tpfbq::Tpfbq(LabelRunner &runner, LabelChoice &choice, const core::ProgramFolder &folder, QString *programPrinter,
             QWidget *parent)
    : QDialog(parent), runner_(runner), choice_(choice), folder_(folder), programPrinter_(programPrinter)
{
    setObjectName(QStringLiteral("Tpfbq"));
    setWindowTitle(QStringLiteral("批量打印标签"));

    auto *printerGroup = new QGroupBox(QStringLiteral("打印机"));
    cbPrinter = new QComboBox;
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    pdfFileBox = readOnlyBox(QStringLiteral("pdfFileBox"));
    RadioButton5 = new QRadioButton(QStringLiteral("水平"));
    RadioButton6 = new QRadioButton(QStringLiteral("垂直"));
    auto *printerGrid = new QGridLayout(printerGroup);
    printerGrid->addWidget(new QLabel(QStringLiteral("名称：")), 0, 0);
    printerGrid->addWidget(cbPrinter, 0, 1, 1, 2);
    printerGrid->addWidget(new QLabel(QStringLiteral("文件：")), 1, 0);
    printerGrid->addWidget(pdfFileBox, 1, 1, 1, 2);
    printerGrid->addWidget(new QLabel(QStringLiteral("纸张方向")), 2, 0);
    printerGrid->addWidget(RadioButton5, 2, 1);
    printerGrid->addWidget(RadioButton6, 2, 2);
    // The group makes the two orientation buttons exclusive of each other. The range buttons need
    // no group because they share rangeGroup as parent.
    auto *orientationButtons = new QButtonGroup(this);
    orientationButtons->addButton(RadioButton5);
    orientationButtons->addButton(RadioButton6);

    auto *rangeGroup = new QGroupBox(QStringLiteral("打印范围"));
    RadioButton1 = new QRadioButton(QStringLiteral("全部"));
    RadioButton4 = new QRadioButton(QStringLiteral("当前记录"));
    RadioButton8 = new QRadioButton(QStringLiteral("选定记录区域"));
    RadioButton3 = new QRadioButton(QStringLiteral("页面范围"));
    Edit1 = new QLineEdit(QStringLiteral("1"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(QStringLiteral("1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    RadioButton1->setChecked(true);
    auto *rangeGrid = new QGridLayout(rangeGroup);
    rangeGrid->addWidget(RadioButton1, 0, 0);
    rangeGrid->addWidget(RadioButton4, 0, 1);
    rangeGrid->addWidget(RadioButton8, 0, 2, 1, 2);
    rangeGrid->addWidget(RadioButton3, 1, 0);
    rangeGrid->addWidget(new QLabel(QStringLiteral("从")), 1, 1);
    rangeGrid->addWidget(Edit1, 1, 2);
    rangeGrid->addWidget(new QLabel(QStringLiteral("到")), 1, 3);
    rangeGrid->addWidget(Edit2, 1, 4);

    auto *parameterGroup = new QGroupBox(QStringLiteral("打印参数"));
    UpDown1 = new QSpinBox;
    UpDown1->setObjectName(QStringLiteral("Edit3"));
    UpDown1->setRange(1, 10000);
    pagesLabel = new QLabel(QStringLiteral("0"));
    perPageLabel = new QLabel(QStringLiteral("0"));
    Edit5 = readOnlyBox(QStringLiteral("Edit5"));
    Edit4 = readOnlyBox(QStringLiteral("Edit4"));
    Edit7 = readOnlyBox(QStringLiteral("Edit7"));
    Edit7->setText(QStringLiteral("0"));
    Label9 = new QLabel(QStringLiteral("工作状态"));
    auto *parameterGrid = new QGridLayout(parameterGroup);
    parameterGrid->addWidget(new QLabel(QStringLiteral("打印份数：")), 0, 0);
    parameterGrid->addWidget(UpDown1, 0, 1);
    auto *figures = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(new QLabel(QStringLiteral("总计"))), static_cast<QWidget *>(pagesLabel),
                       static_cast<QWidget *>(new QLabel(QStringLiteral("页   每页"))), static_cast<QWidget *>(perPageLabel),
                       static_cast<QWidget *>(new QLabel(QStringLiteral("个")))})
        figures->addWidget(w);
    figures->addStretch();
    parameterGrid->addLayout(figures, 1, 0, 1, 2);
    parameterGrid->addWidget(new QLabel(QStringLiteral("今天打印标签")), 2, 0);
    parameterGrid->addWidget(Edit5, 2, 1);
    parameterGrid->addWidget(new QLabel(QStringLiteral("累计打印标签")), 3, 0);
    parameterGrid->addWidget(Edit4, 3, 1);
    parameterGrid->addWidget(Label9, 4, 0);
    parameterGrid->addWidget(Edit7, 4, 1);

    previewButton = new QPushButton(QStringLiteral("预览"));
    Button4 = new QPushButton(QStringLiteral("开始打印"));
    Button4->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("停止打印"));
    Button3->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("返  回"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {previewButton, Button4, Button3, Button2})
        buttons->addWidget(button);

    auto *main = new QVBoxLayout(this);
    main->addWidget(printerGroup);
    main->addWidget(rangeGroup);
    main->addWidget(parameterGroup);
    main->addLayout(buttons);
    // These are the controls that setRunning disables during a run. Button3 (stop) is left out
    // because it is switched the opposite way.
    controls_ = {printerGroup, rangeGroup, parameterGroup, previewButton, Button4, Button2};
    Timer1.setInterval(300);

    // DontConfirmOverwrite skips Qt's prompt because Button4Click asks about an existing file
    // itself, just before printing.
    choosePdf = [this] {
        return QFileDialog::getSaveFileName(this, kPdf, pdfFileBox->text(), QStringLiteral("PDF文件(*.pdf)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    chooseOrientation = [this](waybill::Feed feed) { runner_.layout().chooseFeed(feed); };
    printerDialog = [this](QPrinter &printer) { return askPrinter(printer, this); };
    connect(&Timer1, &QTimer::timeout, this, &Tpfbq::blink);
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool range) {
        Edit1->setEnabled(range);
        Edit2->setEnabled(range);
        if (range)
            Edit1->setFocus();
    });
    // The page-range button is not connected here. Its toggled handler only enables the boxes, and
    // showPages treats a range like All.
    for (QRadioButton *button : {RadioButton1, RadioButton4, RadioButton8})
        connect(button, &QRadioButton::clicked, this, &Tpfbq::showPages);
    connect(UpDown1, &QSpinBox::valueChanged, this, &Tpfbq::showPages);
    // The pairing is RadioButton5 with Feed::Vertical and RadioButton6 with Feed::Horizontal,
    // which matches showOrientation. After choosing, the page figures are recounted under the new
    // orientation.
    for (auto [button, feed] : {std::pair{RadioButton5, waybill::Feed::Vertical}, std::pair{RadioButton6, waybill::Feed::Horizontal}}) {
        connect(button, &QRadioButton::clicked, this, [this, feed] {
            chooseOrientation(feed);
            showPages();
        });
    }
    // takeChoice writes into the main window's choice first, so the preview shows what the dialog
    // has set. Afterwards the orientation and figures are re-read as the preview leaves the
    // layout. An unset preview does nothing.
    connect(previewButton, &QPushButton::clicked, this, [this] {
        if (!takeChoice() || !preview)
            return;
        preview();
        showOrientation();
        showPages();
    });
    connect(Button4, &QPushButton::clicked, this, &Tpfbq::Button4Click);
    // This only asks the batch to stop. The running print call returns later, through
    // Button4Click.
    connect(Button3, &QPushButton::clicked, this, [this] { runner_.batch.stop(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    // The batch reports progress by pumping the event loop, so clicks, key presses, close requests
    // and timer ticks are handled while the print call blocks.
    runner_.batch.progress = [](int) { QCoreApplication::processEvents(); };

    Edit1->setEnabled(false);
    Edit2->setEnabled(false);
    showOrientation();
    // fillPrinterBox returns false when no printer is installed. The PDF entry is appended after
    // the printers either way, so it is always the last item and printing to a file stays
    // possible.
    const bool printers = fillPrinterBox(cbPrinter, programPrinter_);
    cbPrinter->addItem(kPdf);
    connect(cbPrinter, &QComboBox::activated, this, &Tpfbq::choosePrinter);
    if (!printers)
        core::prompts().notice(QStringLiteral("没有安装打印机！"));
    loadCounters();
    showPages();
    adjustSize();
    core::centreOnScreen(this);
}

// The layout's feed decides which button is checked: Vertical checks RadioButton5, and anything
// else checks RadioButton6.
void Tpfbq::showOrientation()
{
    (runner_.layout().feed() == waybill::Feed::Vertical ? RadioButton5 : RadioButton6)->setChecked(true);
}

// Reads today's count and the running total from the counter directory under the settings path.
// The directory is created first if it is missing.
void Tpfbq::loadCounters()
{
    const QString counters = folder_.settings() + QStringLiteral("tj/");
    QDir().mkpath(counters);
    const PrintCounters labels(counters, QStringLiteral("bq"));
    Edit5->setText(QString::number(labels.today(QDate::currentDate())));
    Edit4->setText(QString::number(labels.total()));
}

// Called when the user activates a printer entry, and by Button4Click when PDF output has no file
// yet. For the PDF entry it asks for a file and appends ".pdf" unless the name already ends with
// it in any case: "labels" becomes "labels.pdf", while "A.PDF" is kept. A cancelled dialog leaves
// the previous file. Any other entry is handed to print::choosePrinter together with
// programPrinter_.
void Tpfbq::choosePrinter(int index)
{
    if (cbPrinter->itemText(index) == kPdf) {
        const QString file = choosePdf();
        if (!file.isEmpty())
            pdfFileBox->setText(file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? file : file + ".pdf");
        return;
    }
    print::choosePrinter(cbPrinter->itemText(index), programPrinter_);
}

// Plans on a copy so that merely showing figures never changes the main window's choice. With the
// range button checked the mode falls to All, so the total is that of every record. A missing
// sheet, a plan error or a server error each show 0 pages. Without a sheet, the per-page figure is
// also 0.
void Tpfbq::showPages()
{
    LabelChoice shown = choice_;
    shown.mode = RadioButton4->isChecked() ? PrintMode::Current
                 : RadioButton8->isChecked() ? PrintMode::Selected
                                              : PrintMode::All;
    shown.copies = UpDown1->value();
    QString error;
    const std::optional<LabelSheet> sheet = runner_.sheet(&error);
    int pages = 0;
    if (sheet) {
        try {
            const LabelRun run = runner_.plan(sheet->grid, shown);
            pages = run.error().isEmpty() ? run.lastPage() : 0;
        } catch (const wire::ServerError &) {
            // No table to count: no pages.
        }
    }
    pagesLabel->setText(QString::number(pages));
    perPageLabel->setText(QString::number(sheet ? sheet->grid.perPage() : 0));
}

// The range boxes are read only in Range mode. Edit1 is parsed before Edit2, after trimming: " 3 "
// gives 3, while "3a" or an empty box fails, shows the notice and puts focus on that box.
// firstPage may already be stored when Edit2 fails.
bool Tpfbq::takeChoice()
{
    choice_.mode = RadioButton1->isChecked()   ? PrintMode::All
                   : RadioButton4->isChecked() ? PrintMode::Current
                   : RadioButton8->isChecked() ? PrintMode::Selected
                                               : PrintMode::Range;
    choice_.copies = UpDown1->value();
    if (choice_.mode != PrintMode::Range)
        return true;
    for (auto [box, page] : {std::pair{Edit1, &choice_.firstPage}, std::pair{Edit2, &choice_.lastPage}}) {
        bool ok = false;
        *page = box->text().trimmed().toInt(&ok);
        if (!ok) {
            core::prompts().notice(QStringLiteral("必须输入数字!"));
            box->setFocus();
            return false;
        }
    }
    return true;
}

// The order is: take the choice, get the sheet, plan, pick the output, then run. Any failure
// before the run shows its message and returns without touching the counters or the status.
void Tpfbq::Button4Click()
{
    if (!takeChoice())
        return;
    QString error;
    const std::optional<LabelSheet> sheet = runner_.sheet(&error);
    if (!sheet) {
        core::prompts().notice(error);
        return;
    }
    const LabelRun run = runner_.plan(sheet->grid, choice_);
    if (!run.error().isEmpty()) {
        core::prompts().notice(run.error());
        // In Range mode a plan error is taken to be about the pages, so focus goes to the
        // last-page box.
        if (choice_.mode == PrintMode::Range)
            Edit2->setFocus();
        return;
    }
    BatchSettings settings;
    settings.copies = choice_.copies;
    settings.autoPrinterSetup = runner_.layout().record().autoPrinterSetup();
    if (cbPrinter->currentText() == kPdf) {
        // If no file has been chosen yet, the file dialog opens once. If it is cancelled, the run
        // does not start.
        if (pdfFileBox->text().isEmpty())
            choosePrinter(cbPrinter->currentIndex());
        if (pdfFileBox->text().isEmpty())
            return;
        if (QFileInfo::exists(pdfFileBox->text()) &&
            !core::prompts().confirm(QStringLiteral("PDF文件已经存在，是否覆盖?")))
            return;
        settings.pdfFile = pdfFileBox->text();
        // A file has no printer to ask about.
        settings.autoPrinterSetup = true;
    } else {
        settings.printerName = cbPrinter->currentText();
    }
    // The runner receives the dialog's printer-setup callback on every run, so a test can replace
    // printerDialog after construction.
    runner_.batch.printerDialog = printerDialog;

    // Controls are disabled and the timer starts before the blocking call. setRunning(false) runs
    // on both the success path and the ServerError path.
    setRunning(true);
    BatchOutcome outcome;
    try {
        outcome = runner_.print(settings, *sheet, choice_, run.firstPage(), run.lastPage());
    } catch (const wire::ServerError &e) {
        core::prompts().notice(e.message());
        outcome.status = BatchOutcome::Incomplete;
    }
    setRunning(false);

    // The printed count is shown even for a cancelled or incomplete run.
    Edit7->setText(QString::number(outcome.printed));
    // The run wrote the counters itself, so closing the dialog any way keeps them.
    loadCounters();
    // The array is indexed by the status value, so its order must follow the order of
    // BatchOutcome's statuses.
    static const QString texts[] = {QStringLiteral("打印任务完成"), QStringLiteral("打印已取消"),
                                    QStringLiteral("打印未完成")};
    Label9->setText(texts[outcome.status]);
    Label9->setStyleSheet(outcome.status == BatchOutcome::Complete ? QStringLiteral("color: blue")
                                                                    : QStringLiteral("color: red"));
    // This is set by closeEvent when a close arrived during the run. Because the run has now
    // ended, this close goes through.
    if (closeAfterRun_)
        close();
}

// A run enables only the stop button. The label turns red and starts blinking, and blinkOn_ starts
// as true so that the first tick hides the text.
void Tpfbq::setRunning(bool running)
{
    for (QWidget *control : std::as_const(controls_))
        control->setEnabled(!running);
    Button3->setEnabled(running);
    if (running) {
        Label9->setText(QStringLiteral("正在打印∷∷"));
        Label9->setStyleSheet(QStringLiteral("color: red"));
        blinkOn_ = true;
        Timer1.start();
    } else {
        Timer1.stop();
    }
}

// Runs every 300 ms during a run. It alternates the label colour between red and the window
// colour, which hides the text, and updates the live printed count from the batch.
void Tpfbq::blink()
{
    blinkOn_ = !blinkOn_;
    Label9->setStyleSheet(blinkOn_ ? QStringLiteral("color: red") : QStringLiteral("color: palette(window)"));
    Edit7->setText(QString::number(runner_.batch.printed()));
}

// A close during a run is refused, but it stops the batch and is replayed by Button4Click once the
// print call returns.
void Tpfbq::closeEvent(QCloseEvent *event)
{
    if (runner_.batch.running()) {
        runner_.batch.stop();
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// During a run, Escape only stops the batch. Otherwise QDialog handles it, and Escape then rejects
// the dialog.
void Tpfbq::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && runner_.batch.running()) {
        runner_.batch.stop();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace print
