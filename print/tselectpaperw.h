#pragma once
// Tselectpaperw "选择纸张大小": the label paper in use (MorenPaper and the paper files), the
// papers offered (paperList), the orientation value of the label layout and the printer.

#include "core/program_folder.h"
#include "print/label_sheet.h"

#include <QDialog>

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace print {

class Tselectpaperw : public QDialog {
    Q_OBJECT
public:
    Tselectpaperw(const core::ProgramFolder &folder, waybill::Feed orientation, QString *programPrinter = nullptr,
                  QWidget *parent = nullptr);

    QComboBox *printers;
    QComboBox *papers;
    QSpinBox *Edit1; // "宽度"
    QSpinBox *Edit2; // "高度"
    QRadioButton *portrait;  // "纵向": orientation value 1
    QRadioButton *landscape; // "横向": 0

    // The orientation buttons choose the layout's orientation value through this.
    std::function<void(waybill::Feed)> chooseOrientation;
    // The input box "输入新纸张名称"; a test answers instead.
    std::function<QString()> askPaperName;

    // Shows the paper's size; a paper without its file gets its built-in size, saved at once.
    void choosePaper(const QString &name);
    // "添加纸张".
    void addPaper();
    // "保存": the paper shown becomes the paper in use with the size shown.
    bool save();

private:
    core::ProgramFolder folder_;
    QString *programPrinter_;
};

} // namespace print
