/*
 * Builds the read-only dialog that pages through the customers the lookup found. A navigator bound
 * to `found` moves its current row. Every box that EntryBoxes builds and each stamp line edit read
 * that same data set, so they all follow the row the navigator sets. The constructor does all the
 * work, and the caller only runs the dialog. `found` must outlive the dialog, because the
 * navigator and the line edits are given its address.
 */
#include "show.h"

#include "core/prompt_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace entry {

namespace {
constexpr int FormWidth = 739;
constexpr int FormHeight = 534;
constexpr int ScrollWidth = 700;
} // namespace

Tshow::Tshow(data::ClientDataSet &found, const QStringList &fields, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("show"));
    setWindowTitle(QStringLiteral("重复记录显示窗口"));
    setFont(QFont(QStringLiteral("宋体"), 14));
    // The size is fixed, so the 700-pixel scroll contents always sit 39 pixels narrower than the
    // form.
    setFixedSize(FormWidth, FormHeight);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    DBNavigator1 = new data::DBNavigator(this);
    // Only the four moving buttons are shown, so this dialog offers nothing that inserts, deletes
    // or posts a row.
    DBNavigator1->setVisibleButtons({data::DBNavigator::First, data::DBNavigator::Prior, data::DBNavigator::Next,
                                     data::DBNavigator::Last});
    const std::pair<data::DBNavigator::Button, const char *> hints[] = {{data::DBNavigator::First, "第一个记录"},
                                                                        {data::DBNavigator::Prior, "前一个记录"},
                                                                        {data::DBNavigator::Next, "后一个记录"},
                                                                        {data::DBNavigator::Last, "最后一个记录"}};
    // The hints are set after setVisibleButtons, and each one goes on the button of the same kind.
    for (const auto &[button, hint] : hints)
        DBNavigator1->button(button)->setToolTip(QString::fromUtf8(hint));
    DBNavigator1->setDataSet(&found);
    BitBtn1 = new QPushButton(QStringLiteral("返回"), this);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    top->addWidget(DBNavigator1);
    top->addStretch(1);
    top->addWidget(BitBtn1);
    layout->addLayout(top);

    ScrollBox1 = new QScrollArea(this);
    // The boxes are laid out to ScrollWidth, which is narrower than the form, so only vertical
    // scrolling is ever needed.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contents = new QWidget;
    contents->resize(ScrollWidth, 100);
    ScrollBox1->setWidget(contents);
    layout->addWidget(ScrollBox1, 1);
    // EntryBoxes places the boxes on `contents` at ScrollWidth.
    boxes = new EntryBoxes(contents, ScrollWidth, this);
    EntryBoxes::Options options;
    options.fontPointSize = 14;
    // Every box is built read-only to match a dialog that only shows rows.
    options.allReadOnly = true;
    boxes->build(found, fields, options);

    auto *bottom = new QHBoxLayout;
    // Each name is used twice: as the label's caption and as the column its line edit is bound to.
    for (const char *name : {"录入日期", "录入", "修改日期", "修改", "密级"}) {
        auto *label = new QLabel(QString::fromUtf8(name), this);
        auto *stamp = new data::DBLineEdit(&found, QString::fromUtf8(name), this);
        // Both widgets are disabled, so the stamps can be neither focused nor edited.
        label->setEnabled(false);
        stamp->setEnabled(false);
        bottom->addWidget(label);
        bottom->addWidget(stamp, 1);
        stamps << stamp;
    }
    layout->addLayout(bottom);
    core::centreOnScreen(this);
}

} // namespace entry
