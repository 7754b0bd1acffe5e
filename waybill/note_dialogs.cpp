/*
 * Two dialogs edit a WaybillLayout's notes in place and write its parameter file at "保存". Tliuyanw
 * edits the note count: each arrow click clamps the count and stores it in the record at once, and
 * save writes the file only after checking that the box holds a number. Tsetliuyan edits one note,
 * numbered from 1. Its spin boxes, arrows and font chooser change the layout's live note area as
 * they go. Save copies the note's position, size and font into the record before writing, and "返回"
 * puts back the copy taken when the window opened.
 */
#include "waybill/note_dialogs.h"

#include "core/prompt_service.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

namespace waybill {

// Puts the window's middle two thirds of the way across the primary screen; a 1920×1080 screen and
// a 300×200 window give x 1280 − 150 = 1130 and y (1080 − 200) / 2 = 440.
void placeBesideCanvas(QWidget *window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(qRound(screen.width() * 2.0 / 3.0 - window->width() / 2.0),
                 qRound((screen.height() - window->height()) / 2.0));
}

// Builds the buttons in the order left, right, up, down, matching the struct's fields, and each
// one passes a one-pixel step to nudge. The click lambdas copy nudge and their step, so they keep
// working after this call returns.
NudgeArrows addNudgeArrows(QWidget *parent, QHBoxLayout *row, const std::function<void(QPoint)> &nudge)
{
    const auto arrow = [&](Qt::ArrowType type, QPoint by) {
        auto *b = new QToolButton(parent);
        b->setArrowType(type);
        row->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, parent, [nudge, by] { nudge(by); });
        return b;
    };
    return {arrow(Qt::LeftArrow, QPoint(-1, 0)), arrow(Qt::RightArrow, QPoint(1, 0)), arrow(Qt::UpArrow, QPoint(0, -1)),
            arrow(Qt::DownArrow, QPoint(0, 1))};
}

Tliuyanw::Tliuyanw(WaybillLayout &layout, QWidget *parent) : QDialog(parent), layout_(layout)
{
    setWindowTitle(QStringLiteral("留言数量设置"));
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit(QString::number(layout_.record().noteCount()), this);
    upButton = new QToolButton(this);
    upButton->setArrowType(Qt::UpArrow);
    downButton = new QToolButton(this);
    downButton->setArrowType(Qt::DownArrow);
    grid->addWidget(new QLabel(QStringLiteral("留言数量"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(upButton, 0, 2);
    grid->addWidget(downButton, 0, 3);
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    backButton = new QPushButton(QStringLiteral("返回"), this);
    grid->addWidget(saveButton, 1, 1);
    grid->addWidget(backButton, 1, 2, 1, 2);
    connect(upButton, &QToolButton::clicked, this, [this] { step(1); });
    connect(downButton, &QToolButton::clicked, this, [this] { step(-1); });
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(backButton, &QPushButton::clicked, this, &QDialog::reject);
    // Sized first so that placeBesideCanvas centres the window on its final width and height.
    adjustSize();
    placeBesideCanvas(this);
}

void Tliuyanw::step(int by)
{
    bool number = false;
    // When the box holds no number, both the box and the record fall back to the record's count.
    // Otherwise the count moves by one and stays within 0 to kMaxNotes, so clicking up at
    // kMaxNotes leaves it there.
    const int count = qBound(0, Edit1->text().trimmed().toInt(&number) + by, LayoutRecord::kMaxNotes);
    Edit1->setText(QString::number(number ? count : layout_.record().noteCount()));
    layout_.record().setNoteCount(number ? count : layout_.record().noteCount());
}

bool Tliuyanw::save()
{
    bool number = false;
    const int count = Edit1->text().trimmed().toInt(&number);
    // A box without a number leaves the record unchanged, and the dialog stays open because the
    // caller accepts only on true.
    if (!number) {
        core::prompts().notice(QStringLiteral("留言数量应该填写数字!"));
        return false;
    }
    // The record holds 30 notes.
    layout_.record().setNoteCount(qBound(0, count, LayoutRecord::kMaxNotes));
    Edit1->setText(QString::number(layout_.record().noteCount()));
    return layout_.SaveDanJu_CanShu();
}

// note counts from 1, and original_ copies that note so that back can restore it.
Tsetliuyan::Tsetliuyan(WaybillLayout &layout, int note, QWidget *parent)
    : QDialog(parent), layout_(layout), note_(note), original_(layout.notes().at(note - 1))
{
    setWindowTitle(QStringLiteral("留言内容调整"));
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit(original_.font.name, this);
    Edit1->setReadOnly(true);
    // Edit1 is read-only; the filter turns a press on it into the font chooser.
    Edit1->installEventFilter(this);
    Edit2 = new QLineEdit(QString::number(original_.font.pointSize), this);
    UpDown1 = new QSpinBox(this);
    UpDown1->setRange(1, 1000);
    UpDown1->setValue(original_.size.width());
    UpDown2 = new QSpinBox(this);
    UpDown2->setRange(1, 1000);
    UpDown2->setValue(original_.size.height());
    grid->addWidget(new QLabel(QStringLiteral("字体名称"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("尺寸"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("显示窗口宽度"), this), 2, 0);
    grid->addWidget(UpDown1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("显示窗口高度"), this), 2, 2);
    grid->addWidget(UpDown2, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("留言位置校正"), this), 3, 0);
    auto *arrows = new QHBoxLayout;
    // The arrows move the live note area by one pixel; the record receives the new position only
    // at save.
    const NudgeArrows nudge = addNudgeArrows(this, arrows, [this](QPoint by) { area().pos += by; });
    leftButton = nudge.left;
    rightButton = nudge.right;
    upButton = nudge.up;
    downButton = nudge.down;
    grid->addLayout(arrows, 3, 1, 1, 3);
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    backButton = new QPushButton(QStringLiteral("返回"), this);
    grid->addWidget(saveButton, 4, 2);
    grid->addWidget(backButton, 4, 3);

    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int width) { area().size.setWidth(width); });
    connect(UpDown2, &QSpinBox::valueChanged, this, [this](int height) { area().size.setHeight(height); });
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    // Restores the original note before rejecting, so unsaved nudges and resizes are undone.
    connect(backButton, &QPushButton::clicked, this, [this] {
        back();
        reject();
    });
    adjustSize();
    placeBesideCanvas(this);
}

NoteArea &Tsetliuyan::area() { return layout_.notes()[note_ - 1]; }

bool Tsetliuyan::eventFilter(QObject *watched, QEvent *event)
{
    // Without chooseFont, the press goes on to normal handling. With it, the press is consumed
    // even when the chooser is cancelled, and the font and boxes then stay as they were.
    if (watched == Edit1 && event->type() == QEvent::MouseButtonPress && chooseFont) {
        FontEntry current = area().font;
        current.name = Edit1->text();
        if (const std::optional<FontEntry> chosen = chooseFont(current)) {
            area().font = *chosen;
            Edit1->setText(chosen->name);
            Edit2->setText(QString::number(chosen->pointSize));
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool Tsetliuyan::save()
{
    bool number = false;
    // Only the size is checked; a bad size leaves both the note and the record as they are.
    const int size = Edit2->text().trimmed().toInt(&number);
    if (!number) {
        core::prompts().notice(QStringLiteral("尺寸应该填写数字!"));
        return false;
    }
    NoteArea &note = area();
    note.font.name = Edit1->text();
    note.font.pointSize = size;
    LayoutRecord &record = layout_.record();
    // Position and size were already changed live; these calls copy them into the record that
    // SaveDanJu_CanShu writes.
    record.setNotePos(note_, note.pos);
    record.setNoteSize(note_, note.size);
    record.setNoteFont(note_, note.font);
    return layout_.SaveDanJu_CanShu();
}

void Tsetliuyan::back() { area() = original_; }

} // namespace waybill
