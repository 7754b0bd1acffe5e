#pragma once
// Tselectpaperbgw "选择表格纸张大小": the paper and orientation of the current table design, on
// the paper files shared with label sheets, and the printer the program prints on.

#include "print/report_design.h"

#include <QDialog>

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace print {

class Tselectpaperbgw : public QDialog {
    Q_OBJECT
public:
    Tselectpaperbgw(const core::ProgramFolder &folder, const QStringList &tableColumns, QWidget *parent = nullptr);

    const ReportDesign &design() const { return design_; }
    void choosePaper(const QString &name);
    // "添加纸张" with the name the input box would return.
    void addPaper(const QString &name);
    // "保存": the paper file of the paper shown and the current design.
    bool save();

private:
    void showDesign();

    core::ProgramFolder folder_;
    ReportFiles files_;
    std::optional<QString> designName_;
    ReportDesign design_;
    bool showing_ = false;
    QComboBox *printers_;
    QComboBox *papers_;
    QSpinBox *width_;
    QSpinBox *height_;
    QRadioButton *portrait_;
    QRadioButton *landscape_;
};

} // namespace print
