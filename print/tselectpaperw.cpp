/*
 * Chooses the label paper in use and its size, and the printer the program uses. The paper helpers
 * from label_sheet supply the offered names, the paper in use and each paper's size. choosePaper
 * shows a paper's size in the spin boxes, and save makes the shown paper the one in use with the
 * shown size. Orientation goes out through the chooseOrientation callback, and new names come from
 * askPaperName, so either can be replaced.
 */
#include "print/tselectpaperw.h"

#include "core/prompt_service.h"
#include "print/printer_box.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace print {

Tselectpaperw::Tselectpaperw(const core::ProgramFolder &folder, waybill::Feed orientation, QString *programPrinter,
                             QWidget *parent)
    : QDialog(parent), printers(new QComboBox), papers(new QComboBox), Edit1(new QSpinBox), Edit2(new QSpinBox),
      portrait(new QRadioButton(QStringLiteral("纵向"))), landscape(new QRadioButton(QStringLiteral("横向"))),
      folder_(folder), programPrinter_(programPrinter)
{
    setObjectName(QStringLiteral("Tselectpaperw"));
    setWindowTitle(QStringLiteral("选择纸张大小"));
    fillPrinterBox(printers, programPrinter_);
    // The lower bound of 1 means a stored size of 0 is shown, and saved, as 1.
    Edit1->setRange(1, 9999);
    Edit2->setRange(1, 9999);
    (orientation == waybill::Feed::Vertical ? portrait : landscape)->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("选择打印机"), printers);
    form->addRow(QStringLiteral("选择纸张"), papers);
    form->addRow(QStringLiteral("宽度"), Edit1);
    form->addRow(QStringLiteral("高度"), Edit2);
    auto *orientationRow = new QHBoxLayout;
    orientationRow->addWidget(portrait);
    orientationRow->addWidget(landscape);
    form->addRow(QStringLiteral("纸张方向"), orientationRow);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("添加纸张"));
    auto *saveButton = new QPushButton(QStringLiteral("保存"));
    auto *ok = new QPushButton(QStringLiteral("确定"));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    for (QPushButton *b : {add, saveButton, ok, cancel})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    askPaperName = [this] {
        return QInputDialog::getText(this, QStringLiteral("输入新纸张名称"), QStringLiteral("纸张名称"));
    };
    connect(printers, &QComboBox::textActivated, this, [this](const QString &name) { choosePrinter(name, programPrinter_); });
    connect(papers, &QComboBox::textActivated, this, &Tselectpaperw::choosePaper);
    // With no callback set, the orientation buttons only change what is checked.
    connect(portrait, &QRadioButton::clicked, this, [this] {
        if (chooseOrientation)
            chooseOrientation(waybill::Feed::Vertical);
    });
    connect(landscape, &QRadioButton::clicked, this, [this] {
        if (chooseOrientation)
            chooseOrientation(waybill::Feed::Horizontal);
    });
    connect(add, &QPushButton::clicked, this, &Tselectpaperw::addPaper);
    connect(saveButton, &QPushButton::clicked, this, &Tselectpaperw::save);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The papers offered, the one in use shown; without MorenPaper the first of them.
    papers->addItems(paperNames(folder_));
    const QString inUse = defaultPaperName(folder_);
    // With no papers offered, nothing is chosen and the size boxes stay at 1.
    if (papers->count() > 0)
        choosePaper(papers->findText(inUse) >= 0 ? inUse : papers->itemText(0));
    adjustSize();
    core::centreOnScreen(this);
}

// The name is made current before its size is read. If reading fails, the error is shown and the
// previous width and height stay in the boxes.
void Tselectpaperw::choosePaper(const QString &name)
{
    papers->setCurrentText(name);
    QString error;
    const std::optional<PaperSize> size = paperSize(folder_, name, &error);
    if (!size) {
        core::prompts().notice(error);
        return;
    }
    Edit1->setValue(size->width);
    Edit2->setValue(size->height);
}

// print::addPaper returns a message on success and on failure, and it extends names only when it
// adds the paper. A grown list is therefore the sign to add the name to the combo box. A cancelled
// input box, which gives an empty name, does nothing.
void Tselectpaperw::addPaper()
{
    const QString name = askPaperName();
    if (name.isEmpty())
        return;
    QStringList names;
    for (int i = 0; i < papers->count(); ++i)
        names << papers->itemText(i);
    const int before = names.size();
    core::prompts().notice(print::addPaper(folder_, names, name));
    if (names.size() > before)
        papers->addItem(name);
}

// The OK button accepts the dialog only when this returns true.
bool Tselectpaperw::save()
{
    QString error;
    if (!saveDefaultPaper(folder_, papers->currentText(), PaperSize{Edit1->value(), Edit2->value()}, &error)) {
        core::prompts().notice(error);
        return false;
    }
    return true;
}

} // namespace print
