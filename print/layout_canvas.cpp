/*
 * Draws the loaded waybill layout at its canvas size and turns mouse gestures into calls on the
 * attached designer and into signals. A left press asks the designer to start a gesture on the
 * topmost item under the pointer, moves follow the drag or set cursor and tooltip, and release
 * ends it. A click that did not move a note starts a timer that opens an in-place text editor
 * unless a double click stops it first. `editedNote_` holds the 1-based number of the note being
 * edited, or 0 when none is open; the editor's text goes back to the designer when it loses focus,
 * and Escape drops it.
 */
#include "layout_canvas.h"

#include "waybill_painter.h"
#include "waybill/waybill_layout.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

namespace print {

using waybill::ItemRef;

LayoutCanvas::LayoutCanvas(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    setMouseTracking(true);
    // A click puts the focus on the page, so that Ctrl+Z and Ctrl+Y reach its undo and redo.
    setFocusPolicy(Qt::ClickFocus);
    // Single shot at the platform's double-click interval: a click on a note is only acted on once
    // it is clear that no second click is coming.
    noteClick_ = new QTimer(this);
    noteClick_->setSingleShot(true);
    noteClick_->setInterval(QApplication::doubleClickInterval());
    connect(noteClick_, &QTimer::timeout, this, [this] { editNote(clickedNote_); });
}

void LayoutCanvas::setLayout(const waybill::WaybillLayout *layout)
{
    layout_ = layout;
    layoutChanged();
}

void LayoutCanvas::setDesigner(waybill::LayoutDesigner *designer)
{
    designer_ = designer;
    // Every change the designer reports resizes and repaints the canvas.
    connect(designer_, &waybill::LayoutDesigner::changed, this, &LayoutCanvas::layoutChanged);
}

void LayoutCanvas::layoutChanged()
{
    // An invalid size leaves the widget at its current fixed size and only repaints.
    if (layout_ && layout_->canvasSize().isValid())
        setFixedSize(layout_->canvasSize());
    update();
}

ItemRef LayoutCanvas::itemAt(QPoint point) const
{
    if (!layout_)
        return {};
    const QList<CanvasHit> hits = designerHitAreas(*layout_);
    // Walks the hit areas from the last one back, so that where items overlap the one drawn last,
    // which is on top, wins.
    for (auto hit = hits.crbegin(); hit != hits.crend(); ++hit) {
        if (hit->box.contains(point))
            return hit->item;
    }
    return {};
}

void LayoutCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!layout_) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    // While a drag is under way the dragged item is the one shown as selected; otherwise it is the
    // item last pressed.
    drawDesignerCanvas(painter, *layout_, designer_ && designer_->dragging() ? designer_->dragged() : pressed_);
}

void LayoutCanvas::mousePressEvent(QMouseEvent *event)
{
    // Ends any in-place note edit first, so its text is stored before a new gesture starts on the
    // layout.
    finishNoteEdit();
    if (!designer_ || event->button() != Qt::LeftButton)
        return;
    // Remembered for the release, which checks whether the press was on a note.
    pressed_ = itemAt(event->position().toPoint());
    const QString text = designer_->press(pressed_, event->position().toPoint());
    if (!text.isEmpty())
        emit readout(text);
    update();
}

void LayoutCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!designer_)
        return;
    // Qt keeps sending the moves of a drag here, inside the canvas or not.
    if (designer_->dragging()) {
        const QString text = designer_->moveTo(event->position().toPoint());
        if (!text.isEmpty())
            emit readout(text);
        return;
    }
    const ItemRef hover = itemAt(event->position().toPoint());
    // Continuation items can be hit but not moved, so they keep the arrow cursor.
    const bool draggable = hover.isValid() && hover.kind != ItemRef::Kind::Continuation;
    setCursor(draggable ? Qt::SizeAllCursor : Qt::ArrowCursor);
    setToolTip(hover.kind == ItemRef::Kind::Slot || hover.kind == ItemRef::Kind::PostalDigit
                   ? QStringLiteral("双击鼠标左键可以改变字体，按下鼠标左键并移动鼠标可以调整位置")
                   : QString());
}

void LayoutCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!designer_ || event->button() != Qt::LeftButton)
        return;
    // `release` reports whether the press turned into a move; only a still click on a note
    // schedules its editor.
    const bool moved = designer_->release();
    if (!moved && pressed_.kind == ItemRef::Kind::Note) {
        clickedNote_ = pressed_.index;
        noteClick_->start();
    }
    update();
}

void LayoutCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click cancels the pending single-click edit, so a double click on a note opens the
    // dialog and not the in-place editor.
    noteClick_->stop();
    if (!designer_ || event->button() != Qt::LeftButton)
        return;
    // The second press of a double click may have started a gesture; it is ended here before the
    // item is looked up.
    designer_->release();
    const ItemRef item = itemAt(event->position().toPoint());
    switch (item.kind) {
    case ItemRef::Kind::Slot:
    case ItemRef::Kind::PostalDigit:
        emit fontRequested(item);
        break;
    case ItemRef::Kind::Note:
        emit noteDialogRequested(item.index);
        break;
    case ItemRef::Kind::Icon:
        emit iconDialogRequested();
        break;
    case ItemRef::Kind::Continuation:
    case ItemRef::Kind::None:
        break;
    }
}

void LayoutCanvas::editNote(int note)
{
    // Notes are numbered from 1, so note n is `notes()[n - 1]`; 0 or a number past the list does
    // nothing.
    if (!designer_ || note < 1 || note > layout_->notes().size())
        return;
    finishNoteEdit();
    const waybill::NoteArea &area = layout_->notes()[note - 1];
    // The editor is made once and reused; the event filter lets the canvas see its focus loss and
    // Escape key.
    if (!noteEditor_) {
        noteEditor_ = new QPlainTextEdit(this);
        noteEditor_->setObjectName(QStringLiteral("noteEditor"));
        noteEditor_->setFrameShape(QFrame::Box);
        noteEditor_->installEventFilter(this);
    }
    editedNote_ = note;
    QFont font(area.font.name);
    // The pixel size is kept at least 1, since a font cannot take a pixel size of 0.
    font.setPixelSize(std::max(1, waybill::canvasFontPixels(area.font.shownPointSize())));
    noteEditor_->setFont(font);
    noteEditor_->setPlainText(area.lines.join(QLatin1Char('\n')));
    // The editor covers the note's area but is never smaller than 60 × 30, so an empty or tiny
    // note can still be edited.
    noteEditor_->setGeometry(QRect(area.pos, area.size.expandedTo(QSize(60, 30))));
    noteEditor_->show();
    noteEditor_->setFocus();
}

void LayoutCanvas::finishNoteEdit()
{
    if (!noteEditor_ || editedNote_ == 0)
        return;
    const int note = editedNote_;
    // Cleared before hiding: hiding the focused editor can send it a focus-out, which calls this
    // again, and with 0 here that call returns without storing the text a second time.
    editedNote_ = 0;
    noteEditor_->hide();
    // The layout may have fewer notes than when the edit began; then the text is dropped.
    if (designer_ && note <= layout_->notes().size())
        designer_->setNoteText(note, noteEditor_->toPlainText().split(QLatin1Char('\n')));
}

bool LayoutCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == noteEditor_) {
        if (event->type() == QEvent::FocusOut)
            finishNoteEdit();
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Escape closes the editor without storing: the number is cleared before hiding so the
            // focus-out that follows finds no edit open, and the key is consumed.
            editedNote_ = 0;
            noteEditor_->hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace print
