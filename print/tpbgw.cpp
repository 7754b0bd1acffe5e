/*
 * Dialog that picks a page range and a page filter for printing a table report. accept validates
 * the range and writes it to the printPage file through ReportFiles; reject deletes that file. The
 * filter is not stored; callers read it through pageFilter after the dialog closes.
 */
#include "tpbgw.h"

#include "core/prompt_service.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace print {

Tpbgw::Tpbgw(const core::ProgramFolder &folder, QWidget *parent)
    : QDialog(parent), files_(folder), range_(new QButtonGroup(this)), filter_(new QButtonGroup(this)),
      first_(new QLineEdit(QStringLiteral("1"))), last_(new QLineEdit(QStringLiteral("1")))
{
    setWindowTitle(QStringLiteral("打印表格"));
    auto *rangeBox = new QGroupBox(QStringLiteral("打印范围"));
    auto *rangeLayout = new QVBoxLayout(rangeBox);
    const QString rangeCaptions[] = {QStringLiteral("打印全部"), QStringLiteral("打印当前页"), QStringLiteral("选择范围")};
    // Button ids are the loop indexes, so the caption order must follow PrintRange::Choice, which
    // button() and the cast in accept rely on.
    for (int i = 0; i < 3; ++i) {
        auto *button = new QRadioButton(rangeCaptions[i]);
        range_->addButton(button, i);
        rangeLayout->addWidget(button);
    }
    range_->button(PrintRange::Current)->setChecked(true);
    auto *pages = new QHBoxLayout;
    pages->addWidget(new QLabel(QStringLiteral("从第")));
    pages->addWidget(first_);
    pages->addWidget(new QLabel(QStringLiteral("到")));
    pages->addWidget(last_);
    pages->addWidget(new QLabel(QStringLiteral("页")));
    rangeLayout->addLayout(pages);

    auto *filterBox = new QGroupBox(QStringLiteral("打印："));
    auto *filterLayout = new QVBoxLayout(filterBox);
    const QString filterCaptions[] = {QStringLiteral("范围中所有页面"), QStringLiteral("奇数页"), QStringLiteral("偶数页")};
    // Ids 0 to 2 are cast straight to PageFilter by pageFilter(), so this order must match too.
    for (int i = 0; i < 3; ++i) {
        auto *button = new QRadioButton(filterCaptions[i]);
        filter_->addButton(button, i);
        filterLayout->addWidget(button);
    }
    filter_->button(int(PageFilter::All))->setChecked(true);

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确认"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &Tpbgw::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Tpbgw::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rangeBox);
    layout->addWidget(filterBox);
    layout->addWidget(buttons);

    connect(range_, &QButtonGroup::idClicked, this, &Tpbgw::rangeChosen);
    // Runs once so the page boxes start disabled for the default current-page choice.
    rangeChosen();
}

void Tpbgw::rangeChosen()
{
    const bool select = range_->checkedId() == PrintRange::Select;
    first_->setEnabled(select);
    last_->setEnabled(select);
}

PageFilter Tpbgw::pageFilter() const { return PageFilter(filter_->checkedId()); }

void Tpbgw::accept()
{
    // Ranges other than Select are written as pages 1 to 1. For Select, text such as " 3" and "8"
    // parses to 3 and 8. Non-numbers, a first page below 1, or a true result from checkRange show
    // the notice and keep the dialog open.
    PrintRange range{PrintRange::Choice(range_->checkedId()), 1, 1};
    if (range.choice == PrintRange::Select) {
        bool firstOk = false, lastOk = false;
        range.first = first_->text().trimmed().toInt(&firstOk);
        range.last = last_->text().trimmed().toInt(&lastOk);
        if (!firstOk || !lastOk || range.first < 1 || checkRange(range)) {
            core::prompts().notice(QStringLiteral("打印范围设定错误！"));
            first_->setFocus();
            return;
        }
    }
    // A write failure keeps the dialog open instead of accepting.
    if (!files_.writePrintPage(range)) {
        core::prompts().notice(QStringLiteral("不能写入打印范围文件printPage！"));
        return;
    }
    QDialog::accept();
}

void Tpbgw::reject()
{
    // printPage is removed before closing, so the print step finds no page range after a cancel.
    files_.removePrintPage();
    QDialog::reject();
}

} // namespace print
