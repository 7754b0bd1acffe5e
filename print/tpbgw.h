#pragma once
// Tpbgw "打印表格": which pages of a table report the print step prints. "确认" writes printPage;
// "取消" and the window's close box delete it, so a cancelled dialog never prints.

#include "print/report_design.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;

namespace print {

class Tpbgw : public QDialog {
    Q_OBJECT
public:
    explicit Tpbgw(const core::ProgramFolder &folder, QWidget *parent = nullptr);

    PageFilter pageFilter() const;
    void accept() override;
    void reject() override;

private:
    void rangeChosen();

    ReportFiles files_;
    QButtonGroup *range_;
    QButtonGroup *filter_;
    QLineEdit *first_;
    QLineEdit *last_;
};

} // namespace print
