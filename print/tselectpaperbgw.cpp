/*
 * Edits the paper size and orientation of the current table design and sets the system default
 * printer. The offered papers come from the PaperList file in the settings folder, falling back to
 * A4 and A3. Each paper's width and height live in a "<name>.p" list file in the same folder. The
 * design is the one named by ReportFiles, or InitBiaoGe defaults when none is named. Spin boxes
 * and orientation buttons write into design_ as they change, while showDesign copies design_ into
 * the widgets under the showing_ guard. save writes the shown paper's file and, when a design is
 * named, the design file.
 */
#include "tselectpaperbgw.h"

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "print/label_sheet.h"
#include "print/printer_choice.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace print {
namespace {

const QString kA4 = QStringLiteral("A4(210mm * 297mm)");
const QString kA3 = QStringLiteral("A3(297mm * 420mm)");

} // namespace

// design_ starts from defaults and is replaced only when a current design exists and loads. A load
// error is shown and leaves the defaults in place.
Tselectpaperbgw::Tselectpaperbgw(const core::ProgramFolder &folder, const QStringList &tableColumns, QWidget *parent)
    : QDialog(parent), folder_(folder), files_(folder), designName_(files_.currentDesign()),
      design_(InitBiaoGe(tableColumns)), printers_(new QComboBox), papers_(new QComboBox), width_(new QSpinBox),
      height_(new QSpinBox), portrait_(new QRadioButton(QStringLiteral("纵向"))),
      landscape_(new QRadioButton(QStringLiteral("横向")))
{
    setWindowTitle(QStringLiteral("选择表格纸张大小"));
    printers_->addItems(QPrinterInfo::availablePrinterNames());
    printers_->setCurrentText(QPrinterInfo::defaultPrinterName());
    const QString list = folder_.findIgnoringCase(folder_.settings(), QStringLiteral("PaperList"));
    // The list file name is matched ignoring case. Only a missing file brings in the two built-in
    // names.
    papers_->addItems(QFileInfo::exists(list) ? core::readListFile(list) : QStringList{kA4, kA3});
    width_->setRange(0, 9999);
    height_->setRange(0, 9999);
    if (designName_) {
        QString error;
        if (std::optional<ReportDesign> design = files_.designFor(*designName_, tableColumns, &error))
            design_ = std::move(*design);
        else
            core::prompts().notice(error);
    }

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("选择打印机"), printers_);
    form->addRow(QStringLiteral("选择纸张类型"), papers_);
    form->addRow(QStringLiteral("宽度"), width_);
    form->addRow(QStringLiteral("高度"), height_);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(portrait_);
    orientation->addWidget(landscape_);
    form->addRow(QStringLiteral("纸张方向"), orientation);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("添加纸张"));
    auto *saveButton = new QPushButton(QStringLiteral("保存"));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    auto *ok = new QPushButton(QStringLiteral("确定"));
    for (QPushButton *b : {add, saveButton, cancel, ok})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Choosing a printer changes the system default printer straight away. It is not part of save.
    connect(printers_, &QComboBox::textActivated, this, [](const QString &name) {
        if (!setDefaultPrinter(name))
            core::prompts().notice(QStringLiteral("无法设置打印机！"));
    });
    connect(papers_, &QComboBox::textActivated, this, &Tselectpaperbgw::choosePaper);
    // Portrait stores 1 and landscape stores 0. showDesign shows any non-zero value as portrait.
    connect(portrait_, &QRadioButton::clicked, this, [this] { design_.setOrientation(1); });
    connect(landscape_, &QRadioButton::clicked, this, [this] { design_.setOrientation(0); });
    connect(width_, &QSpinBox::valueChanged, this, [this](int value) {
        // While showDesign fills the boxes, their change signals must not write back. Otherwise a
        // value clamped to 0..9999 would replace the design's own value.
        if (!showing_)
            design_.setPaperWidth(value);
    });
    connect(height_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!showing_)
            design_.setPaperHeight(value);
    });
    connect(add, &QPushButton::clicked, this, [this] {
        addPaper(QInputDialog::getText(this, QStringLiteral("输入新纸张名称"), QStringLiteral("纸张名称")));
    });
    connect(saveButton, &QPushButton::clicked, this, &Tselectpaperbgw::save);
    connect(cancel, &QPushButton::clicked, this, &Tselectpaperbgw::reject);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    showDesign();
}

// A paper name missing from the list is not added. The combo box then keeps its current text.
void Tselectpaperbgw::showDesign()
{
    showing_ = true;
    width_->setValue(design_.paperWidth());
    height_->setValue(design_.paperHeight());
    if (papers_->findText(design_.paperName()) >= 0)
        papers_->setCurrentText(design_.paperName());
    portrait_->setChecked(design_.orientation() != 0);
    landscape_->setChecked(design_.orientation() == 0);
    showing_ = false;
}

// A paper with a file takes its stored size without saving. A paper without a file gets the A3
// built-in size, or a default PaperSize for any other name, and is saved immediately. This creates
// its file and, if a design is named, rewrites the design file.
void Tselectpaperbgw::choosePaper(const QString &name)
{
    if (const std::optional<QString> bad = ReportFiles::badName(name)) {
        core::prompts().notice(*bad);
        return;
    }
    papers_->setCurrentText(name);
    const QString file = folder_.settings() + name + QStringLiteral(".p");
    if (QFileInfo::exists(file)) {
        QString error;
        const std::optional<PaperSize> size = readPaperFile(file, &error);
        if (!size) {
            core::prompts().notice(error);
            return;
        }
        design_.setPaperWidth(size->width);
        design_.setPaperHeight(size->height);
        design_.setPaperName(name);
        showDesign();
        return;
    }
    // A paper without its file takes its built-in size and gets its file at once.
    const PaperSize size = name == kA3 ? builtInPaper(QStringLiteral("A3")) : PaperSize{};
    design_.setPaperWidth(size.width);
    design_.setPaperHeight(size.height);
    design_.setPaperName(name);
    showDesign();
    save();
}

// An empty name, as from a cancelled input box, does nothing. The list written back holds every
// combo entry, including the fallback A4 and A3 when no list file existed, plus the new name. The
// new paper's file gets a fixed starting size, and the combo box is updated only after both writes
// succeed.
void Tselectpaperbgw::addPaper(const QString &name)
{
    if (name.isEmpty())
        return;
    QStringList names;
    for (int i = 0; i < papers_->count(); ++i)
        names << papers_->itemText(i);
    if (names.contains(name)) {
        core::prompts().notice(QStringLiteral("纸张名称 ") + name + QStringLiteral(" 已经存在！请重新输入添加纸张！"));
        return;
    }
    if (const std::optional<QString> bad = ReportFiles::badName(name)) {
        core::prompts().notice(*bad);
        return;
    }
    names << name;
    if (!core::writeListFile(folder_.findIgnoringCase(folder_.settings(), QStringLiteral("paperList")), names) ||
        !core::writeListFile(folder_.settings() + name + QStringLiteral(".p"),
                             {QStringLiteral("2100"), QStringLiteral("2970")})) {
        core::prompts().notice(QStringLiteral("不能写入纸张文件“%1”！").arg(name));
        return;
    }
    papers_->addItem(name);
    core::prompts().notice(QStringLiteral("新纸张添加成功！"));
}

// The paper file takes the spin-box values, not design_. These agree because the boxes write
// through and showDesign refreshes them. Without a design name, a successful paper write is
// enough.
bool Tselectpaperbgw::save()
{
    const QString paper = papers_->currentText();
    if (!isPaperName(paper) ||
        !core::writeListFile(folder_.settings() + paper + QStringLiteral(".p"),
                             {QString::number(width_->value()), QString::number(height_->value())})) {
        core::prompts().notice(QStringLiteral("不能写入纸张文件“%1”！").arg(paper));
        return false;
    }
    if (!designName_)
        return true;
    QString error;
    if (!Writebg(files_.designPath(*designName_), design_, &error)) {
        core::prompts().notice(error);
        return false;
    }
    return true;
}

} // namespace print
