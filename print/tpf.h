#pragma once
// The batch waybill dialog: printer, range, copies and counters over the batch runner, which
// does the work; the run stays on this thread and lets events through, so it can be stopped.

#include "core/program_folder.h"
#include "print/batch_runner.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace print {

// What the dialog takes from the main window.
struct TpfContext {
    TpfContext(core::ProgramFolder folder, QString leftOffset, QString topOffset, qint64 currentId = 0)
        : folder(std::move(folder)), leftOffset(std::move(leftOffset)), topOffset(std::move(topOffset)), currentId(currentId)
    {
    }
    core::ProgramFolder folder;
    QString leftOffset;  // the designer's "左边距"
    QString topOffset;   // the designer's "上边距"
    qint64 currentId = 0; // the grid's current record
    std::function<QList<qint64>()> selectedIds;
    std::function<void(const QList<qint64> &)> deselect;
    // The user chose a feed: the designer takes it (its buttons, its undo step); the layout's own
    // choice when unset.
    std::function<void(waybill::Feed)> chooseFeed;
    // The menu item "自动设置打印机" follows the option.
    std::function<void(bool)> autoSetupChanged;
    // The designer canvas shows the layout as last filled.
    std::function<void()> layoutChanged;
    QString *programPrinter = nullptr; // the printer the program prints on
};

class Tpf : public QDialog {
    Q_OBJECT
public:
    static const QString kPdf; // the last printer entry: "PDF文件"

    Tpf(waybill::WaybillLayout &layout, BatchRunner &runner, TpfContext context, QWidget *parent = nullptr);

    QComboBox *cbPrinter;
    QLineEdit *pdfFileBox; // "文件："
    QRadioButton *RadioButton5, *RadioButton6;
    QLineEdit *Edit6, *Edit8;
    QRadioButton *RadioButton1, *RadioButton4, *RadioButton8, *RadioButton3;
    QLineEdit *Edit1, *Edit2;
    QSpinBox *UpDown1; // "打印份数：" (Edit3)
    QLineEdit *Edit5, *Edit4, *Edit7;
    QLabel *Label9;
    QCheckBox *CheckBox2;
    QPushButton *Button4, *Button1, *Button2, *Button3;
    QTimer Timer1;

    // Asks for the PDF file; empty when cancelled. A file dialog unless a test answers.
    std::function<QString()> choosePdf;

    void Button4Click(); // "开始打印"
    void Button1Click(); // "继续打印"

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void activate();
    void loadCounters();
    void choosePrinter(int index);
    void rangeChosen();
    void setRunning(bool running);
    void blink();

    waybill::WaybillLayout &layout_;
    BatchRunner &runner_;
    TpfContext context_;
    bool activated_ = false;
    bool closeAfterRun_ = false;
    bool blinkOn_ = false;
    QList<QWidget *> controls_; // disabled during a run
};

} // namespace print
