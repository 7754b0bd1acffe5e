#pragma once
// Tpfbq "批量打印标签": printer or PDF file, orientation, what to print (every record, the current
// record, the selected rows, a page range), copies, page figures and the label counters, over the
// label runner, which does the work; the run lets events through, so it can be stopped.

#include "core/program_folder.h"
#include "print/label_runner.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace print {

class Tpfbq : public QDialog {
    Q_OBJECT
public:
    static const QString kPdf; // the last printer entry: "PDF文件"

    // `choice` is the main window's: the dialog's mode, copies and page range go there, for its
    // preview and after it.
    Tpfbq(LabelRunner &runner, LabelChoice &choice, const core::ProgramFolder &folder, QString *programPrinter = nullptr,
          QWidget *parent = nullptr);

    QComboBox *cbPrinter;
    QLineEdit *pdfFileBox; // "文件："
    QRadioButton *RadioButton5, *RadioButton6; // "水平" (orientation value 1), "垂直" (0)
    QRadioButton *RadioButton1, *RadioButton4, *RadioButton8, *RadioButton3;
    QLineEdit *Edit1, *Edit2; // "页面范围" first and last page
    QSpinBox *UpDown1;        // "打印份数："
    QLabel *pagesLabel, *perPageLabel; // "总计" … "页", "每页" … "个"
    QLineEdit *Edit5, *Edit4, *Edit7;
    QLabel *Label9;
    QPushButton *previewButton, *Button4, *Button3, *Button2;
    QTimer Timer1;

    // Asks for the PDF file; empty when cancelled. A file dialog unless a test answers.
    std::function<QString()> choosePdf;
    // The orientation buttons choose the layout's orientation value through this.
    std::function<void(waybill::Feed)> chooseOrientation;
    // The printer-setup dialog of a run without automatic printer setup; false when cancelled.
    std::function<bool(QPrinter &)> printerDialog;
    // "预览": opens the preview of the choice now made.
    std::function<void()> preview;

    void Button4Click(); // "开始打印"
    // The page figures of the choice checked.
    void showPages();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The dialog's choice into the main window's; false, with the message shown, when the page
    // range is no number.
    bool takeChoice();
    void showOrientation();
    void loadCounters();
    void choosePrinter(int index);
    void setRunning(bool running);
    void blink();

    LabelRunner &runner_;
    LabelChoice &choice_;
    core::ProgramFolder folder_;
    QString *programPrinter_;
    bool closeAfterRun_ = false;
    bool blinkOn_ = false;
    QList<QWidget *> controls_; // disabled during a run
};

} // namespace print
