#pragma once
// Tbgtou "表格设计窗口": a thin view over ReportDesigner; every edit goes into the design at once.

#include "print/report_designer.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace print {

class Tbgtou : public QDialog {
    Q_OBJECT
public:
    Tbgtou(const core::ProgramFolder &folder, const QStringList &tableColumns, QWidget *parent = nullptr);

    ReportDesigner &designer() { return designer_; }
    // Shows the design in memory in every control.
    void BiaoGeCanShuToPingMu();
    // "新增表格" with the name the input box would return.
    void addDesign(const QString &name);
    // "返  回": saves as "保存表格" does and closes.
    void back();

private:
    void showColumn();
    void fontClicked(bool title);
    QSpinBox *spin(int minimum, int maximum);

    ReportDesigner designer_;
    bool showing_ = false;
    QLineEdit *title_;
    QPushButton *titleFont_;
    QListWidget *columns_;
    QListWidget *allColumns_;
    QSpinBox *width_;
    QComboBox *alignment_;
    QPushButton *bodyFont_;
    QSpinBox *bodySize_;
    QSpinBox *left_, *right_, *top_, *bottom_, *titlePosition_, *rowHeight_;
    QComboBox *pageNumber_;
    QComboBox *name_;
};

} // namespace print
