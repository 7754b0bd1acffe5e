/*
 * Drives a batch waybill print run from a dialog. The constructor builds the widgets; the first
 * show calls activate, which loads the feed, the printer list, the counters and the offsets.
 * Button4Click validates the offsets and range, fills BatchSettings and calls one of four runner_
 * methods chosen by the range radio buttons, with setRunning disabling the controls and Timer1
 * blinking the status around the call. Button1Click moves a record range forward and reruns it,
 * while closeEvent and Escape stop a run in progress rather than cut it off.
 */
#include "print/tpf.h"

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "print/print_counters.h"
#include "print/printer_box.h"
#include "waybill/waybill_layout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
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

const QString Tpf::kPdf = QStringLiteral("PDF文件");

namespace {

// Reads a box as an integer after trimming: " 12 " gives 12, while "", "1.5" or "abc" give
// nullopt.
std::optional<int> wholeNumber(const QLineEdit *edit)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Read-only line edits for the counter, status and file displays.
QLineEdit *readOnlyBox(const QString &name)
{
    auto *box = new QLineEdit;
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

} // namespace

Tpf::Tpf(waybill::WaybillLayout &layout, BatchRunner &runner, TpfContext context, QWidget *parent)
    : QDialog(parent), layout_(layout), runner_(runner), context_(std::move(context))
{
    setObjectName(QStringLiteral("Tpf"));
    setWindowTitle(QStringLiteral("批量打印单据"));

    auto *printerGroup = new QGroupBox(QStringLiteral("打印机"));
    cbPrinter = new QComboBox;
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    pdfFileBox = readOnlyBox(QStringLiteral("pdfFileBox"));
    RadioButton5 = new QRadioButton(QStringLiteral("水平"));
    RadioButton6 = new QRadioButton(QStringLiteral("垂直"));
    Edit6 = new QLineEdit(QStringLiteral("0"));
    Edit8 = new QLineEdit(QStringLiteral("0"));
    auto *printerGrid = new QGridLayout(printerGroup);
    printerGrid->addWidget(new QLabel(QStringLiteral("名称：")), 0, 0);
    printerGrid->addWidget(cbPrinter, 0, 1, 1, 4);
    printerGrid->addWidget(new QLabel(QStringLiteral("文件：")), 1, 0);
    printerGrid->addWidget(pdfFileBox, 1, 1, 1, 4);
    printerGrid->addWidget(new QLabel(QStringLiteral("单据进纸方向")), 2, 0);
    printerGrid->addWidget(RadioButton5, 2, 1);
    printerGrid->addWidget(RadioButton6, 2, 2);
    printerGrid->addWidget(new QLabel(QStringLiteral("位置校正")), 3, 0);
    printerGrid->addWidget(new QLabel(QStringLiteral("水平")), 3, 1);
    printerGrid->addWidget(Edit6, 3, 2);
    printerGrid->addWidget(new QLabel(QStringLiteral("垂直")), 3, 3);
    printerGrid->addWidget(Edit8, 3, 4);
    // The feed buttons exclude each other, not the range buttons.
    auto *feedButtons = new QButtonGroup(this);
    feedButtons->addButton(RadioButton5);
    feedButtons->addButton(RadioButton6);

    auto *rangeGroup = new QGroupBox(QStringLiteral("打印范围"));
    RadioButton1 = new QRadioButton(QStringLiteral("全部"));
    RadioButton4 = new QRadioButton(QStringLiteral("当前记录"));
    RadioButton8 = new QRadioButton(QStringLiteral("选定记录区域"));
    RadioButton3 = new QRadioButton(QStringLiteral("记录范围"));
    Edit1 = new QLineEdit(QStringLiteral("1"));
    Edit2 = new QLineEdit(QStringLiteral("1"));
    // The current record is the default range, so the range edits and 继续打印 start disabled once
    // rangeChosen runs.
    RadioButton4->setChecked(true);
    auto *rangeGrid = new QGridLayout(rangeGroup);
    rangeGrid->addWidget(RadioButton1, 0, 0);
    rangeGrid->addWidget(RadioButton4, 0, 1);
    rangeGrid->addWidget(RadioButton8, 0, 2);
    rangeGrid->addWidget(RadioButton3, 1, 0);
    rangeGrid->addWidget(new QLabel(QStringLiteral("从")), 1, 1);
    rangeGrid->addWidget(Edit1, 1, 2);
    rangeGrid->addWidget(new QLabel(QStringLiteral("到")), 1, 3);
    rangeGrid->addWidget(Edit2, 1, 4);

    auto *parameterGroup = new QGroupBox(QStringLiteral("打印参数"));
    UpDown1 = new QSpinBox;
    UpDown1->setObjectName(QStringLiteral("Edit3"));
    UpDown1->setRange(1, 10000);
    UpDown1->setValue(1);
    Edit5 = readOnlyBox(QStringLiteral("Edit5"));
    Edit4 = readOnlyBox(QStringLiteral("Edit4"));
    Edit7 = readOnlyBox(QStringLiteral("Edit7"));
    Edit7->setText(QStringLiteral("0"));
    Label9 = new QLabel(QStringLiteral("工作状态"));
    CheckBox2 = new QCheckBox(QStringLiteral("自动设置打印机"));
    auto *parameterGrid = new QGridLayout(parameterGroup);
    parameterGrid->addWidget(new QLabel(QStringLiteral("打印份数：")), 0, 0);
    parameterGrid->addWidget(UpDown1, 0, 1);
    parameterGrid->addWidget(new QLabel(QStringLiteral("今天打印信封")), 1, 0);
    parameterGrid->addWidget(Edit5, 1, 1);
    parameterGrid->addWidget(new QLabel(QStringLiteral("累计打印信封")), 2, 0);
    parameterGrid->addWidget(Edit4, 2, 1);
    parameterGrid->addWidget(Label9, 3, 0);
    parameterGrid->addWidget(Edit7, 3, 1);
    parameterGrid->addWidget(CheckBox2, 4, 0, 1, 2);

    Button4 = new QPushButton(QStringLiteral("开始打印"));
    Button4->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("继续打印"));
    Button3 = new QPushButton(QStringLiteral("停止打印"));
    Button3->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("返回"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {Button4, Button1, Button3, Button2})
        buttons->addWidget(button);

    auto *main = new QVBoxLayout(this);
    main->addWidget(printerGroup);
    main->addWidget(rangeGroup);
    main->addWidget(parameterGroup);
    main->addLayout(buttons);
    // Button3 is left out: setRunning enables it only while a run is going, the reverse of these
    // controls.
    controls_ = {printerGroup, rangeGroup, parameterGroup, Button4, Button1, Button2};
    rangeChosen();
    // Timer1 drives blink every 500 ms during a run.
    Timer1.setInterval(500);

    // DontConfirmOverwrite leaves the overwrite question to Button4Click, which asks when the file
    // exists.
    choosePdf = [this] {
        return QFileDialog::getSaveFileName(this, kPdf, pdfFileBox->text(), QStringLiteral("PDF文件(*.pdf)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    connect(&Timer1, &QTimer::timeout, this, &Tpf::blink);
    for (QRadioButton *button : {RadioButton1, RadioButton4, RadioButton8, RadioButton3})
        connect(button, &QRadioButton::toggled, this, &Tpf::rangeChosen);
    connect(RadioButton3, &QRadioButton::clicked, Edit1, qOverload<>(&QWidget::setFocus));
    // A feed the user chooses switches automatic printer setup on when it changes the layout's.
    for (auto [button, feed] : {std::pair{RadioButton5, waybill::Feed::Horizontal}, std::pair{RadioButton6, waybill::Feed::Vertical}}) {
        connect(button, &QRadioButton::clicked, this, [this, feed] {
            context_.chooseFeed ? context_.chooseFeed(feed) : layout_.chooseFeed(feed);
            CheckBox2->setChecked(layout_.record().autoPrinterSetup());
        });
    }
    connect(Button4, &QPushButton::clicked, this, &Tpf::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &Tpf::Button1Click);
    connect(Button3, &QPushButton::clicked, this, [this] { runner_.stop(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    // processEvents on each progress report keeps the dialog live during the run. This is how
    // 停止打印, Escape and the close box reach runner_ while Button4Click is still inside the runner
    // call.
    runner_.progress = [](int) { QCoreApplication::processEvents(); };
}

void Tpf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // activate runs on the first show only, so later shows neither reconnect CheckBox2 nor add the
    // PDF entry again.
    if (!activated_) {
        activated_ = true;
        activate();
    }
}

void Tpf::activate()
{
    // Showing the layout's feed is no choice of the user's: the option stays as it is.
    (layout_.feed() == waybill::Feed::Vertical ? RadioButton6 : RadioButton5)->setChecked(true);
    CheckBox2->setChecked(layout_.record().autoPrinterSetup());
    // The toggled connection is made after the initial setChecked, so showing the stored option
    // does not write it back. The zdse.cfg check below runs after it and therefore does write
    // through and notify autoSetupChanged.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        layout_.record().setAutoPrinterSetup(on);
        if (context_.autoSetupChanged)
            context_.autoSetupChanged(on);
    });

    const bool printers = fillPrinterBox(cbPrinter, context_.programPrinter);
    // kPdf is appended after the real printers, so it is always the last entry, even when none are
    // installed.
    cbPrinter->addItem(kPdf);
    // activated fires only on user choices, so filling the box does not open the PDF file dialog.
    connect(cbPrinter, &QComboBox::activated, this, &Tpf::choosePrinter);
    if (!printers)
        core::prompts().notice(QStringLiteral("没有安装打印机！"));

    loadCounters();
    const QStringList zdse = core::readListFile(context_.folder.path(QStringLiteral("zdse.cfg")));
    if (!zdse.isEmpty() && zdse.first() == QStringLiteral("1"))
        CheckBox2->setChecked(true);
    Edit6->setText(context_.leftOffset);
    Edit8->setText(context_.topOffset);
}

void Tpf::loadCounters()
{
    // Today's and total counts come from the counters folder, which mkpath creates when it is
    // absent.
    const PrintCounters counters(context_.folder.counters());
    QDir().mkpath(context_.folder.counters());
    Edit5->setText(QString::number(counters.today(QDate::currentDate())));
    Edit4->setText(QString::number(counters.total()));
}

void Tpf::choosePrinter(int index)
{
    // Picking the PDF entry asks for a file. A cancel keeps the previous name, and a name without
    // a .pdf ending (matched without case) gets one: "out" becomes "out.pdf".
    if (cbPrinter->itemText(index) == kPdf) {
        const QString file = choosePdf();
        if (!file.isEmpty())
            pdfFileBox->setText(file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? file : file + ".pdf");
        return;
    }
    print::choosePrinter(cbPrinter->itemText(index), context_.programPrinter);
}

void Tpf::rangeChosen()
{
    // The range edits and 继续打印 are usable only with 记录范围 checked.
    const bool range = RadioButton3->isChecked();
    Edit1->setEnabled(range);
    Edit2->setEnabled(range);
    Button1->setEnabled(range);
}

void Tpf::Button4Click()
{
    const std::optional<int> offsetX = wholeNumber(Edit6), offsetY = wholeNumber(Edit8);
    if (!offsetX || !offsetY) {
        core::prompts().notice(QStringLiteral("位置校正应该填写数字!"));
        return;
    }
    std::optional<int> from, to;
    if (RadioButton3->isChecked()) {
        from = wholeNumber(Edit1);
        to = wholeNumber(Edit2);
        if (!from || !to) {
            core::prompts().notice(QStringLiteral("记录范围应该填写数字!"));
            return;
        }
        // A record range needs 1 ≤ from ≤ to, with from within recordCount; to may exceed the
        // count, so 5 to 999 of 100 records passes.
        if (*from < 1 || *to < *from || *from > runner_.recordCount()) {
            core::prompts().notice(QStringLiteral("记录范围不正确!"));
            return;
        }
    }
    BatchSettings settings;
    settings.offsetX = waybill::Tenths(*offsetX);
    settings.offsetY = waybill::Tenths(*offsetY);
    settings.copies = UpDown1->value();
    settings.autoPrinterSetup = CheckBox2->isChecked();
    if (cbPrinter->currentText() == kPdf) {
        // For PDF output, an empty file box asks once; a second empty result means the user
        // cancelled, and nothing runs.
        if (pdfFileBox->text().isEmpty())
            pdfFileBox->setText(choosePdf());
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

    // setRunning(true) goes before the call and false after it, also after a ServerError, which is
    // caught and reported as Incomplete.
    setRunning(true);
    BatchOutcome outcome;
    try {
        // The checked radio button decides the runner call. 选定记录区域 is the fallback, with an empty
        // id list when no selectedIds callback was given.
        if (RadioButton1->isChecked())
            outcome = runner_.PrinterAllDanJu_Danji(settings);
        else if (RadioButton3->isChecked())
            outcome = runner_.PrinterFanWei_DanJi(settings, *from, *to);
        else if (RadioButton4->isChecked())
            outcome = runner_.PrintOne_ManyCopy(settings, context_.currentId);
        else
            outcome = runner_.Printer_SelectMany_DanJi(settings, context_.selectedIds ? context_.selectedIds() : QList<qint64>{});
    } catch (const wire::ServerError &e) {
        core::prompts().notice(e.message());
        outcome.status = BatchOutcome::Incomplete;
    }
    setRunning(false);

    Edit7->setText(QString::number(outcome.printed));
    loadCounters();
    if (context_.layoutChanged)
        context_.layoutChanged();
    // Only in the selected-records mode are the printed ids handed to deselect.
    if (RadioButton8->isChecked() && context_.deselect && !outcome.printedIds.isEmpty())
        context_.deselect(outcome.printedIds);
    // A positive resumeFrom switches to 记录范围, from that record to lastRecord, so 开始打印 resumes the
    // unfinished part.
    if (outcome.resumeFrom > 0) {
        RadioButton3->setChecked(true);
        Edit1->setText(QString::number(outcome.resumeFrom));
        Edit2->setText(QString::number(outcome.lastRecord));
    }
    // Indexed by outcome.status, so the array order follows BatchOutcome's status values.
    static const QString texts[] = {QStringLiteral("打印任务完成"), QStringLiteral("打印已取消"),
                                    QStringLiteral("打印未完成")};
    Label9->setText(texts[outcome.status]);
    Label9->setStyleSheet(outcome.status == BatchOutcome::Complete ? QStringLiteral("color: blue")
                                                                    : QStringLiteral("color: red"));
    // A close asked for during the run is carried out here, after the runner has returned.
    if (closeAfterRun_)
        close();
}

// Steps to the next block of the same size and prints it. With 1 to 10 of 25 records the boxes
// become 11 to 20, then 21 to 25, and once to reaches 25 the notice says printing is done. The new
// end is capped at recordCount.
void Tpf::Button1Click()
{
    if (!RadioButton3->isChecked()) {
        core::prompts().notice(QStringLiteral("选择打印记录范围时有效！"));
        return;
    }
    const std::optional<int> from = wholeNumber(Edit1), to = wholeNumber(Edit2);
    if (!from || !to) {
        core::prompts().notice(QStringLiteral("记录范围应该填写数字!"));
        return;
    }
    const qint64 count = runner_.recordCount();
    if (*to >= count) {
        core::prompts().notice(QStringLiteral("打印完毕"));
        return;
    }
    Edit1->setText(QString::number(*to + 1));
    Edit2->setText(QString::number(std::min<qint64>(count, qint64(*to) + (*to - *from + 1))));
    Button4Click();
}

void Tpf::setRunning(bool running)
{
    // Enabling controls_ also enables Button1 whatever the range, so rangeChosen is rerun at the
    // end to restore its rule and the range edits' state.
    for (QWidget *control : std::as_const(controls_))
        control->setEnabled(!running);
    Button3->setEnabled(running);
    if (running) {
        Label9->setText(QStringLiteral("正在打印∷∷"));
        Label9->setStyleSheet(QStringLiteral("color: red"));
        // The blink state starts on, so the first tick hides the label.
        blinkOn_ = true;
        Timer1.start();
    } else {
        Timer1.stop();
        rangeChosen();
    }
}

// Toggles the status text between red and the window colour, so it flashes on each 500 ms tick,
// and shows runner_.printed() as the live count.
void Tpf::blink()
{
    blinkOn_ = !blinkOn_;
    Label9->setStyleSheet(blinkOn_ ? QStringLiteral("color: red") : QStringLiteral("color: palette(window)"));
    Edit7->setText(QString::number(runner_.printed()));
}

void Tpf::closeEvent(QCloseEvent *event)
{
    // While running, the close is refused for now: stop is requested, and closeAfterRun_ makes
    // Button4Click close once the runner returns.
    if (runner_.running()) {
        runner_.stop();
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tpf::keyPressEvent(QKeyEvent *event)
{
    // Escape during a run only stops it; otherwise QDialog's default handling rejects and closes
    // the dialog.
    if (event->key() == Qt::Key_Escape && runner_.running()) {
        runner_.stop();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace print
