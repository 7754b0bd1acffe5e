/*
 * A dialog that edits the layout's icon in place. The spin boxes resize it, the arrows move it one
 * pixel at a time, the check box sets both the icon flag and the record's flag, and the find
 * button replaces the picture path. back writes the path box to the settings folder, and the
 * dialog closes only when that write succeeds.
 */
#include "waybill/tbw.h"

#include "core/list_file.h"
#include "core/prompt_service.h"
#include "waybill/note_dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace waybill {

Ttbw::Ttbw(WaybillLayout &layout, QWidget *parent) : QDialog(parent), layout_(layout)
{
    setWindowTitle(QStringLiteral("图表调整"));
    // The default chooser. The find button calls whatever choosePicture holds when it is clicked,
    // so a replacement set after construction is used.
    choosePicture = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("查找图标文件"), QString(),
                                            QStringLiteral("图形文件(*.jpg *.bmp *.ico);;*.jpg;;*.bmp;;*.ico"));
    };
    IconItem &icon = layout_.icon();
    // A size below 10 pixels is raised to 10, the icon with it.
    icon.rect.setSize(icon.rect.size().expandedTo(QSize(10, 10)));

    auto *grid = new QGridLayout(this);
    UpDown1 = new QSpinBox(this);
    UpDown1->setRange(1, 1000);
    UpDown1->setValue(icon.rect.width());
    UpDown2 = new QSpinBox(this);
    UpDown2->setRange(1, 1000);
    UpDown2->setValue(icon.rect.height());
    grid->addWidget(new QLabel(QStringLiteral("宽度"), this), 0, 0);
    grid->addWidget(UpDown1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("高度"), this), 0, 2);
    grid->addWidget(UpDown2, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("(位置0.26mm)"), this), 0, 4);
    CheckBox1 = new QCheckBox(QStringLiteral("使用图标"), this);
    CheckBox1->setChecked(icon.shown);
    grid->addWidget(CheckBox1, 1, 0, 1, 2);
    Edit1 = new QLineEdit(icon.picture, this);
    findButton = new QToolButton(this);
    findButton->setText(QStringLiteral("…"));
    findButton->setToolTip(QStringLiteral("查找图标文件"));
    grid->addWidget(Edit1, 2, 0, 1, 4);
    grid->addWidget(findButton, 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("图表位置调整"), this), 3, 0);
    auto *arrows = new QHBoxLayout;
    const NudgeArrows nudge = addNudgeArrows(this, arrows, [this](QPoint by) { layout_.icon().rect.translate(by); });
    leftButton = nudge.left;
    rightButton = nudge.right;
    upButton = nudge.up;
    downButton = nudge.down;
    grid->addLayout(arrows, 3, 1, 1, 4);
    backButton = new QPushButton(QStringLiteral("返回"), this);
    grid->addWidget(backButton, 4, 4);

    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int width) { layout_.icon().rect.setWidth(width); });
    connect(UpDown2, &QSpinBox::valueChanged, this, [this](int height) { layout_.icon().rect.setHeight(height); });
    // Unlike size and place, the flag also goes into the record at once.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        layout_.icon().shown = on;
        layout_.record().setIconShown(on);
    });
    connect(findButton, &QToolButton::clicked, this, [this] {
        const QString picture = choosePicture();
        // A cancelled chooser leaves both the path and the box unchanged.
        if (picture.isEmpty())
            return;
        layout_.icon().picture = picture;
        Edit1->setText(picture);
    });
    // A failed write keeps the dialog open.
    connect(backButton, &QPushButton::clicked, this, [this] {
        if (back())
            accept();
    });
    adjustSize();
    placeBesideCanvas(this);
}

bool Ttbw::back()
{
    const QString file = layout_.folder().settings() + QStringLiteral("tubiaoName");
    // Writes the box's text, which may have been typed by hand, rather than icon.picture.
    if (core::writeListFile(file, {Edit1->text()}))
        return true;
    core::prompts().notice(QStringLiteral("不能写入图标文件“%1”！").arg(file));
    return false;
}

} // namespace waybill
