/*
 * Builds the table-report design window over a ReportDesigner that holds the design in memory.
 * Control signals write each edit straight into designer_.design(), while BiaoGeCanShuToPingMu and
 * showColumn copy the design back into the controls. During that copy the showing_ flag is raised,
 * so the signals the copy triggers do not write the displayed values back. Changes to the column
 * list go through designer_ and are followed by a full redraw.
 */
#include "tbgtou.h"

#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace print {

// Makes an unparented spin box limited to [minimum, maximum]; the layouts below take ownership of
// it.
QSpinBox *Tbgtou::spin(int minimum, int maximum)
{
    auto *box = new QSpinBox;
    box->setRange(minimum, maximum);
    return box;
}

Tbgtou::Tbgtou(const core::ProgramFolder &folder, const QStringList &tableColumns, QWidget *parent)
    : QDialog(parent), designer_(folder, tableColumns), title_(new QLineEdit), titleFont_(new QPushButton),
      columns_(new QListWidget), allColumns_(new QListWidget), width_(spin(0, 300)), alignment_(new QComboBox),
      bodyFont_(new QPushButton(QStringLiteral("字体"))), bodySize_(spin(1, 300)), left_(spin(0, 300)),
      right_(spin(0, 300)), top_(spin(0, 300)), bottom_(spin(0, 300)), titlePosition_(spin(0, 300)),
      rowHeight_(spin(2, 300)), pageNumber_(new QComboBox), name_(new QComboBox)
{
    setWindowTitle(QStringLiteral("表格设计窗口"));
    alignment_->addItems({QStringLiteral("居中"), QStringLiteral("左齐"), QStringLiteral("右齐")});
    pageNumber_->addItems(pageNumberPositions());
    allColumns_->addItems(designer_.tableColumns());
    allColumns_->setToolTip(QStringLiteral("双击鼠标左键可以增加要打印的字段"));
    name_->addItems(designer_.designs());

    auto *form = new QFormLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title_);
    titleRow->addWidget(titleFont_);
    form->addRow(QStringLiteral("表格大标题"), titleRow);

    auto *lists = new QHBoxLayout;
    auto *chosen = new QVBoxLayout;
    chosen->addWidget(new QLabel(QStringLiteral("要打印的字段")));
    chosen->addWidget(columns_);
    auto *moves = new QHBoxLayout;
    auto *up = new QPushButton(QStringLiteral("↑"));
    auto *down = new QPushButton(QStringLiteral("↓"));
    auto *remove = new QPushButton(QStringLiteral("删除"));
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addWidget(remove);
    chosen->addLayout(moves);
    lists->addLayout(chosen);
    auto *all = new QVBoxLayout;
    all->addWidget(new QLabel(QStringLiteral("所有字段列表")));
    all->addWidget(allColumns_);
    lists->addLayout(all);

    auto *columnBox = new QGroupBox(QStringLiteral("打印字段设置"));
    auto *columnForm = new QFormLayout(columnBox);
    columnForm->addRow(QStringLiteral("列宽"), width_);
    columnForm->addRow(QStringLiteral("位置"), alignment_);
    columnForm->addRow(bodyFont_);
    columnForm->addRow(QStringLiteral("大小"), bodySize_);

    auto *tableBox = new QGroupBox(QStringLiteral("表格设置"));
    auto *tableForm = new QFormLayout(tableBox);
    tableForm->addRow(QStringLiteral("左边距"), left_);
    tableForm->addRow(QStringLiteral("右边距"), right_);
    tableForm->addRow(QStringLiteral("上边距"), top_);
    tableForm->addRow(QStringLiteral("下边距"), bottom_);
    tableForm->addRow(QStringLiteral("大标题垂直位置"), titlePosition_);
    tableForm->addRow(QStringLiteral("表格平均行高"), rowHeight_);
    tableForm->addRow(QStringLiteral("页号位置"), pageNumber_);

    auto *designRow = new QHBoxLayout;
    designRow->addWidget(new QLabel(QStringLiteral("表格名称")));
    designRow->addWidget(name_, 1);
    auto *add = new QPushButton(QStringLiteral("新增表格"));
    auto *save = new QPushButton(QStringLiteral("保存表格"));
    auto *drop = new QPushButton(QStringLiteral("删除表格"));
    auto *back = new QPushButton(QStringLiteral("返  回"));
    for (QPushButton *b : {add, save, drop, back})
        designRow->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(lists);
    auto *groups = new QHBoxLayout;
    groups->addWidget(columnBox);
    groups->addWidget(tableBox);
    layout->addLayout(groups);
    layout->addLayout(designRow);

    // Binds a spin box to a ReportDesign setter through a member-function pointer. The write is
    // skipped while showing_ is set, because setValue during a redraw emits valueChanged too.
    const auto edits = [this](QSpinBox *box, void (ReportDesign::*set)(int)) {
        connect(box, &QSpinBox::valueChanged, this, [this, set](int value) {
            if (!showing_)
                (designer_.design().*set)(value);
        });
    };
    edits(left_, &ReportDesign::setLeftMargin);
    edits(right_, &ReportDesign::setRightMargin);
    edits(top_, &ReportDesign::setTopMargin);
    edits(bottom_, &ReportDesign::setBottomMargin);
    edits(titlePosition_, &ReportDesign::setTitlePosition);
    edits(rowHeight_, &ReportDesign::setRowHeight);
    edits(bodySize_, &ReportDesign::setBodyFontSize);
    // textEdited fires only on user typing and not on setText, so this handler needs no showing_
    // check.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString &text) { designer_.design().setTitle(text); });
    // currentTextChanged also fires from setCurrentText in the redraw, hence the guard.
    connect(pageNumber_, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!showing_)
            designer_.design().setPageNumberPosition(text);
    });
    connect(columns_, &QListWidget::currentRowChanged, this, &Tbgtou::showColumn);
    // The width is stored as text in the selected column. With no selected row (-1), or during
    // display, nothing is written. Each edit reads, changes and writes back the whole
    // ReportColumn.
    connect(width_, &QSpinBox::valueChanged, this, [this](int value) {
        const int row = columns_->currentRow();
        if (showing_ || row < 0)
            return;
        ReportColumn column = designer_.design().column(row);
        column.width = QString::number(value);
        designer_.design().setColumn(row, column);
    });
    connect(alignment_, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        const int row = columns_->currentRow();
        if (showing_ || row < 0)
            return;
        ReportColumn column = designer_.design().column(row);
        column.alignment = text;
        designer_.design().setColumn(row, column);
    });
    // A double-click appends the field; the redraw happens only when appendColumn accepts it.
    connect(allColumns_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (designer_.appendColumn(item->text()))
            BiaoGeCanShuToPingMu();
    });
    // The redraw clears the list and so its current row; the row that moveUp returns is selected
    // again afterwards, so the same column stays picked.
    connect(up, &QPushButton::clicked, this, [this] {
        const int row = designer_.moveUp(columns_->currentRow());
        BiaoGeCanShuToPingMu();
        columns_->setCurrentRow(row);
    });
    connect(down, &QPushButton::clicked, this, [this] {
        const int row = designer_.moveDown(columns_->currentRow());
        BiaoGeCanShuToPingMu();
        columns_->setCurrentRow(row);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (designer_.remove(columns_->currentRow()))
            BiaoGeCanShuToPingMu();
    });
    connect(titleFont_, &QPushButton::clicked, this, [this] { fontClicked(true); });
    connect(bodyFont_, &QPushButton::clicked, this, [this] { fontClicked(false); });
    // textActivated fires only on a user choice, so setCurrentText in the redraw does not re-enter
    // choose.
    connect(name_, &QComboBox::textActivated, this, [this](const QString &name) {
        designer_.choose(name);
        BiaoGeCanShuToPingMu();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        // A cancelled input box yields an empty name, which is passed on to addDesign as it is.
        addDesign(QInputDialog::getText(this, QStringLiteral("输入新表格名称"), QStringLiteral("表格名称")));
    });
    connect(save, &QPushButton::clicked, this, [this] { designer_.save(); });
    connect(drop, &QPushButton::clicked, this, [this] {
        // After a successful deletion, the name list is refilled from designer_.designs() and
        // whatever design designer_ now holds is shown.
        if (designer_.deleteDesign()) {
            name_->clear();
            name_->addItems(designer_.designs());
            BiaoGeCanShuToPingMu();
        }
    });
    connect(back, &QPushButton::clicked, this, &Tbgtou::back);
    // Shows the design designer_ starts with before the dialog opens.
    BiaoGeCanShuToPingMu();
}

// Copies every design setting into the controls under showing_. The row list is rebuilt from the
// design's columns in order, so list row n is design column n, which showColumn and the width and
// alignment handlers rely on.
void Tbgtou::BiaoGeCanShuToPingMu()
{
    showing_ = true;
    const ReportDesign &d = designer_.design();
    name_->setCurrentText(designer_.name());
    title_->setText(d.title());
    titleFont_->setText(QStringLiteral("%1 %2").arg(d.titleFontName()).arg(d.titleFontSize()));
    bodyFont_->setText(QStringLiteral("字体 %1").arg(d.bodyFontName()));
    bodySize_->setValue(d.bodyFontSize());
    left_->setValue(d.leftMargin());
    right_->setValue(d.rightMargin());
    top_->setValue(d.topMargin());
    bottom_->setValue(d.bottomMargin());
    titlePosition_->setValue(d.titlePosition());
    rowHeight_->setValue(d.rowHeight());
    pageNumber_->setCurrentText(d.pageNumberPosition());
    columns_->clear();
    for (const ReportColumn &column : d.columns())
        columns_->addItem(column.name);
    showing_ = false;
}

// Shows the selected column's width and alignment. A width that columnWidth cannot read shows as
// 0, and showing_ keeps that 0 from being written back over the stored text.
void Tbgtou::showColumn()
{
    const int row = columns_->currentRow();
    if (row < 0)
        return;
    showing_ = true;
    const ReportColumn column = designer_.design().column(row);
    width_->setValue(int(columnWidth(column).value_or(0)));
    alignment_->setCurrentText(column.alignment);
    showing_ = false;
}

// Opens a font dialog seeded with the title or body font. Cancelling changes nothing; otherwise
// the family and point size go into the design, and the redraw updates the button captions and the
// size box.
void Tbgtou::fontClicked(bool title)
{
    ReportDesign &d = designer_.design();
    QFont initial(title ? d.titleFontName() : d.bodyFontName(), title ? d.titleFontSize() : d.bodyFontSize());
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, this);
    if (!ok)
        return;
    if (title) {
        d.setTitleFontName(font.family());
        d.setTitleFontSize(font.pointSize());
    } else {
        d.setBodyFontName(font.family());
        d.setBodyFontSize(font.pointSize());
    }
    BiaoGeCanShuToPingMu();
}

// A name that designer_ refuses leaves the list and controls untouched; an accepted one refills
// the name list and shows the new current design.
void Tbgtou::addDesign(const QString &name)
{
    if (designer_.addDesign(name)) {
        name_->clear();
        name_->addItems(designer_.designs());
        BiaoGeCanShuToPingMu();
    }
}

void Tbgtou::back()
{
    // With no design at all there is nothing to save.
    if (designer_.name().isEmpty() || designer_.save())
        accept();
}

} // namespace print
