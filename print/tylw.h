#pragma once
// Tylw "打印预览窗口": a print preview of label sheets. The page in the page box is drawn by the
// label routine on the printer's own page (paper, orientation, resolution), one page per update,
// so a long run opens as fast as a short one; "打印" prints the page shown, or the page range.

#include "core/program_folder.h"
#include "print/label_runner.h"

#include <QDialog>
#include <QPrinter>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPushButton;

namespace print {

class Tylw : public QDialog {
    Q_OBJECT
public:
    // The run of `choice` over `runner`'s records; `programPrinter` is the printer the program
    // prints on (the default one while empty).
    Tylw(LabelRunner &runner, const LabelChoice &choice, const core::ProgramFolder &folder,
         QString *programPrinter = nullptr, QWidget *parent = nullptr);

    QLineEdit *Edit1; // "第"
    QLineEdit *Edit2; // "共"
    QLabel *Label3;   // "比例": a click prints the sheet shown
    QComboBox *ComboBox1;
    QPushButton *previousButton, *nextButton, *paperButton, *printButton, *closeButton;
    QPrintPreviewWidget *preview;

    // The paper dialog's orientation buttons choose the layout's orientation value through this.
    std::function<void(waybill::Feed)> chooseOrientation;
    // The printer-setup dialog of a print without automatic printer setup; false when cancelled.
    std::function<bool(QPrinter &)> printerDialog;
    // Runs the paper dialog; its own unless a test answers.
    std::function<void()> paperDialog;

    int page() const { return page_; }
    int firstPage() const { return run_.firstPage(); }
    int lastPage() const { return run_.lastPage(); }
    const QPrinter &printer() const { return printer_; }
    void setPage(int page);
    void setZoom(const QString &zoom);
    // "打印": the page shown; in a page range run the whole range.
    void printShown();
    // A click on "比例": every page of the sheet shown.
    void printSheet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // JiSuanPage for the paper in use, its page set on the preview's printer.
    void plan();
    void drawShown(QPrinter &printer);
    void printPages(int first, int last);
    void showTop();

    LabelRunner &runner_;
    LabelChoice choice_;
    core::ProgramFolder folder_;
    QString *programPrinter_;
    QPrinter printer_{QPrinter::HighResolution};
    std::optional<LabelSheet> sheet_;
    LabelRun run_{SheetGrid{}, PrintMode::All, 0, 1};
    int page_ = 1;
    double zoom_ = 3.0;
};

} // namespace print
