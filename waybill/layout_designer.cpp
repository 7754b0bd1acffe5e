/*
 * Edits a WaybillLayout for the designer page and keeps an undo history of its design state. Each
 * edit goes through change(), which snapshots designState() before, runs the edit and pushes a
 * StateStep only if the state differs. A drag is snapshotted at press(), applied live by moveTo()
 * and pushed as a single step at release(). Rebuilding a side or the notes, or applying a dialog,
 * clears the history and marks the layout dirty, while opening or saving marks it clean; changes
 * emit changed() so views can redraw.
 */
#include "waybill/layout_designer.h"

#include "waybill/waybill_fill.h"

#include <QStringEncoder>
#include <QUndoCommand>

namespace waybill {
namespace {

// One designer step: the layout's editable state before and after it.
class StateStep : public QUndoCommand {
public:
    StateStep(WaybillLayout &layout, const QString &text, WaybillLayout::DesignState before,
              WaybillLayout::DesignState after)
        : QUndoCommand(text), layout_(layout), before_(std::move(before)), after_(std::move(after))
    {
    }
    void undo() override { layout_.restoreDesignState(before_); }
    // The first redo comes from the push, after the step was already made.
    void redo() override
    {
        // QUndoStack::push calls redo at once; the layout already holds the after state, so that
        // first call must not restore it again.
        if (!first_)
            layout_.restoreDesignState(after_);
        first_ = false;
    }

private:
    WaybillLayout &layout_;
    WaybillLayout::DesignState before_;
    WaybillLayout::DesignState after_;
    bool first_ = true;
};

// An item outside the canvas comes to its middle, 20 pixels below the vertical centre; items
// inside these limits stay.
QPoint recalled(QPoint pos, QSize canvas)
{
    // A canvas 400 wide and 300 high sends (-5, 100) to (200, 100), and (50, 298) to (50, 170); x
    // up to width-10 and y up to height-5 count as inside.
    if (pos.x() < 0 || pos.x() > canvas.width() - 10)
        pos.setX(roundHalfEven(canvas.width() / 2.0));
    if (pos.y() < 0 || pos.y() > canvas.height() - 5)
        pos.setY(roundHalfEven(canvas.height() / 2.0 + 20));
    return pos;
}

// Two digits with a leading zero: box 3 gives "内容03".
QString boxCaption(int box) { return QStringLiteral("内容%1").arg(box, 2, 10, QLatin1Char('0')); }

int gbkLength(const QString &text)
{
    QStringEncoder gbk("GBK");
    // Counts GBK bytes rather than characters, so each Chinese character counts two and each ASCII
    // character one.
    return int(QByteArray(gbk(text)).size());
}

} // namespace

QString positionReadout(const DesignerScale &scale, QPoint pos)
{
    return QStringLiteral("当前位置（  ") + formatAmount(scale.toMm(CanvasPx(pos.x())).value()) + QStringLiteral("mm, ")
        + formatAmount(scale.toMm(CanvasPx(pos.y())).value()) + QStringLiteral("mm  ）");
}

LayoutDesigner::LayoutDesigner(WaybillLayout &layout, QObject *parent) : QObject(parent), layout_(layout)
{
    // Indexes that move through undo, redo or push all emit changed, so the views redraw after
    // each.
    history_.setUndoLimit(200);
    connect(&history_, &QUndoStack::indexChanged, this, &LayoutDesigner::changed);
}

void LayoutDesigner::startAnew()
{
    dragged_ = {};
    history_.clear();
}

void LayoutDesigner::layoutOpened()
{
    startAnew();
    dirty_ = false;
    // The clean index is where the stack now stands, which after startAnew is the empty history.
    history_.setClean();
    emit changed();
}

bool LayoutDesigner::save(const QString &offsetX, const QString &offsetY)
{
    // The designer is only marked clean when the layout's own save succeeds.
    if (!layout_.save(offsetX, offsetY))
        return false;
    dirty_ = false;
    history_.setClean();
    return true;
}

void LayoutDesigner::pushStep(const QString &text, const WaybillLayout::DesignState &before)
{
    WaybillLayout::DesignState after = layout_.designState();
    // An edit that leaves the state as it was adds no undo step.
    if (after == before)
        return;
    history_.push(new StateStep(layout_, text, before, std::move(after)));
}

void LayoutDesigner::change(const QString &text, const std::function<void()> &edit)
{
    const WaybillLayout::DesignState before = layout_.designState();
    edit();
    pushStep(text, before);
    emit changed();
}

QPoint LayoutDesigner::itemPos(const ItemRef &item) const
{
    switch (item.kind) {
    case ItemRef::Kind::Slot:
        // Item indexes are 1-based in every kind.
        return layout_.slotItems(item.side).at(item.index - 1).pos;
    case ItemRef::Kind::Continuation:
        return layout_.slotItems(item.side).at(item.index - 1).continuationPos;
    case ItemRef::Kind::PostalDigit:
        return layout_.postal(item.side)->digitPos[size_t(item.index - 1)];
    case ItemRef::Kind::Note:
        return layout_.notes().at(item.index - 1).pos;
    case ItemRef::Kind::Icon:
        return layout_.icon().rect.topLeft();
    case ItemRef::Kind::None:
        break;
    }
    return {};
}

QString LayoutDesigner::readoutFor(const ItemRef &item) const
{
    switch (item.kind) {
    case ItemRef::Kind::Slot:
    case ItemRef::Kind::Note:
        return positionReadout(layout_.scale(), itemPos(item));
    case ItemRef::Kind::PostalDigit:
        // Any digit of the postal code reports the position of the first one.
        return positionReadout(layout_.scale(), layout_.postal(item.side)->digitPos[0]);
    case ItemRef::Kind::Continuation: {
        const SlotItem &slot = layout_.slotItems(item.side).at(item.index - 1);
        const DesignerScale scale = layout_.scale();
        return QStringLiteral("当前位置（ 折行内容 %1 %2 ").arg(item.index).arg(gbkLength(slot.continuationText))
            + formatAmount(scale.toMm(CanvasPx(slot.continuationPos.x())).value()) + QStringLiteral("mm, ")
            + formatAmount(scale.toMm(CanvasPx(slot.continuationPos.y())).value()) + QStringLiteral("mm  ）");
    }
    case ItemRef::Kind::Icon:
    case ItemRef::Kind::None:
        break;
    }
    return {};
}

QString LayoutDesigner::press(const ItemRef &item, QPoint canvasPoint)
{
    dragged_ = {};
    if (!item.isValid())
        return {};
    // Continuation lines follow their label and are never dragged themselves.
    if (item.kind != ItemRef::Kind::Continuation) {
        dragged_ = item;
        // Keeps the offset between pointer and item, so the item does not jump to the pointer when
        // the drag starts.
        grab_ = canvasPoint - itemPos(item);
        moved_ = false;
        // The snapshot taken here becomes the before state of the single step that release()
        // pushes.
        beforeDrag_ = layout_.designState();
    }
    // Pressing a postal digit shows no readout until it moves.
    return item.kind == ItemRef::Kind::PostalDigit ? QString() : readoutFor(item);
}

void LayoutDesigner::moveSlot(Side side, int slot, QPoint pos)
{
    SlotItem &item = layout_.slotItems(side)[slot - 1];
    const int dx = pos.x() - item.pos.x();
    item.pos = pos;
    const int gap = layout_.record().wrap(side, slot).lineGap;
    // The continuation line sits under the label, one label height plus the wrap's line gap lower.
    item.continuationPos = QPoint(pos.x(), pos.y() + layout_.labelSize(item.text, item.font).height() + gap);
    // Slot 2 aligned right is stored by its right edge, which moves with the label.
    LayoutRecord &record = layout_.record();
    if (side == Side::Recipient && slot == 2 && record.alignment(2) == Alignment::Right)
        record.setSlotPos(side, 2, QPoint(record.slotPos(side, 2).x() + dx, record.slotPos(side, 2).y()));
}

void LayoutDesigner::movePostal(Side side, QPoint firstDigit)
{
    PostalItem &digits = *layout_.postal(side);
    const QPoint delta = firstDigit - digits.digitPos[0];
    // All six digits move by the same delta, so their spacing is kept.
    for (QPoint &pos : digits.digitPos)
        pos += delta;
}

QString LayoutDesigner::moveTo(QPoint canvasPoint)
{
    if (!dragging())
        return {};
    const QPoint target = canvasPoint - grab_;
    const ItemRef item = dragged_;
    if (target != itemPos(item)) {
        moved_ = true;
        switch (item.kind) {
        case ItemRef::Kind::Slot:
            moveSlot(item.side, item.index, target);
            break;
        case ItemRef::Kind::PostalDigit:
            // Gives the first digit's new place from the dragged digit's target, so dragging any
            // digit moves the whole code.
            movePostal(item.side, layout_.postal(item.side)->digitPos[0] + target - itemPos(item));
            break;
        case ItemRef::Kind::Note:
            layout_.notes()[item.index - 1].pos = target;
            // Note places reach the record at once.
            layout_.record().setNotePos(item.index, target);
            break;
        case ItemRef::Kind::Icon:
            layout_.icon().rect.moveTopLeft(target);
            break;
        case ItemRef::Kind::Continuation:
        case ItemRef::Kind::None:
            break;
        }
        // Only a real move emits changed and marks the drag as moved; the readout is returned
        // anyway.
        emit changed();
    }
    return readoutFor(item);
}

bool LayoutDesigner::release()
{
    if (!dragging())
        return false;
    const bool moved = moved_;
    dragged_ = {};
    moved_ = false;
    // A press and release without movement adds no step.
    if (moved)
        pushStep(QStringLiteral("移动"), beforeDrag_);
    emit changed();
    return moved;
}

std::optional<FontEntry> LayoutDesigner::fontOf(const ItemRef &item) const
{
    if (item.kind == ItemRef::Kind::Slot)
        return layout_.slotItems(item.side).at(item.index - 1).font;
    if (item.kind == ItemRef::Kind::PostalDigit)
        return layout_.postal(item.side)->font;
    return std::nullopt;
}

bool LayoutDesigner::setFont(const ItemRef &item, const FontEntry &font)
{
    // Setting a font ends any drag in progress, so a later moveTo does nothing.
    dragged_ = {};
    if (item.kind == ItemRef::Kind::Slot) {
        // The item's font and the record's slot font are set together inside one step.
        change(QStringLiteral("字体"), [&] {
            layout_.slotItems(item.side)[item.index - 1].font = font;
            layout_.record().setSlotFont(item.side, item.index, font);
        });
        return true;
    }
    if (item.kind == ItemRef::Kind::PostalDigit) {
        change(QStringLiteral("字体"), [&] {
            layout_.postal(item.side)->font = font;
            layout_.record().setPostalFont(item.side, font);
        });
        return true;
    }
    return false;
}

QList<RecallBox> LayoutDesigner::recallBoxes(Side side) const
{
    const int boxes = side == Side::Recipient ? kRecipientBoxes : kSenderBoxes;
    QList<RecallBox> result;
    for (int box = 1; box <= boxes; ++box)
        result.append({boxCaption(box), false});
    if (const std::optional<PostalItem> &digits = layout_.postal(side))
        result[0] = {digits->column, true};
    const QList<SlotItem> &items = layout_.slotItems(side);
    for (int k = 1; k < boxes && k <= items.size(); ++k)
        result[k] = {items[k - 1].column, true};
    return result;
}

QString LayoutDesigner::recall(Side side, int box)
{
    const QSize canvas = layout_.canvasSize();
    if (box == 1) {
        if (!layout_.postal(side))
            return {};
        change(QStringLiteral("找回"), [&] {
            PostalItem &digits = *layout_.postal(side);
            // Only the first digit is brought back; the others are spaced from it and set to its
            // height.
            digits.digitPos[0] = recalled(digits.digitPos[0], canvas);
            layout_.spacePostalDigits(side);
            for (int i = 1; i < 6; ++i)
                digits.digitPos[size_t(i)].setY(digits.digitPos[0].y());
        });
        return {};
    }
    const int slot = box - 1;
    // A box past the side's slots does nothing.
    if (slot > layout_.slotItems(side).size())
        return {};
    change(QStringLiteral("找回"), [&] {
        const SlotItem &item = layout_.slotItems(side).at(slot - 1);
        const QPoint pos = recalled(item.pos, canvas);
        // An item already inside the canvas is left alone, and pushStep then records no step.
        if (pos != item.pos)
            moveSlot(side, slot, pos);
    });
    // Only recipient box 3, slot 2, returns a readout, followed by the label's text.
    if (side == Side::Recipient && box == 3) {
        const SlotItem &item = layout_.slotItems(side).at(slot - 1);
        return positionReadout(layout_.scale(), item.pos) + item.text;
    }
    return {};
}

void LayoutDesigner::setPostalSpacing(Side side, Tenths spacing)
{
    change(QStringLiteral("邮码间距"), [&] {
        layout_.record().setPostalSpacing(side, spacing);
        layout_.spacePostalDigits(side);
    });
}

void LayoutDesigner::setAmountSpacing(Tenths spacing)
{
    change(QStringLiteral("金额间距"), [&] {
        layout_.record().setAmountSpacing(spacing);
        layout_.SetJinEJianJu();
    });
}

void LayoutDesigner::setLength(Tenths length)
{
    change(QStringLiteral("长度"), [&] { layout_.setLength(length); });
}

void LayoutDesigner::setHeight(Tenths height)
{
    change(QStringLiteral("高度"), [&] { layout_.setHeight(height); });
}

void LayoutDesigner::chooseFeed(Feed feed)
{
    change(QStringLiteral("进纸方向"), [&] { layout_.chooseFeed(feed); });
}

void LayoutDesigner::setIconRect(const QRect &rect)
{
    change(QStringLiteral("图标"), [&] { layout_.icon().rect = rect; });
}

void LayoutDesigner::setNoteText(int note, const QStringList &lines)
{
    change(QStringLiteral("留言"), [&] { layout_.notes()[note - 1].lines = lines; });
}

void LayoutDesigner::keepPositions()
{
    layout_.LabelToXincs();
}

void LayoutDesigner::rebuildSide(Side side)
{
    layout_.buildSlots(side);
    // The old steps hold states of the slots before the rebuild, so the history is dropped and the
    // layout counts as changed.
    startAnew();
    dirty_ = true;
    emit changed();
}

void LayoutDesigner::dialogApplied()
{
    startAnew();
    dirty_ = true;
    emit changed();
}

void LayoutDesigner::rebuildNotes()
{
    QList<QStringList> typed;
    // Typed note lines are saved by position and put back after the rebuild, as far as both lists
    // reach.
    for (const NoteArea &note : layout_.notes())
        typed.append(note.lines);
    layout_.buildNotes();
    for (int n = 0; n < typed.size() && n < layout_.notes().size(); ++n)
        layout_.notes()[n].lines = typed[n];
    startAnew();
    dirty_ = true;
    emit changed();
}

} // namespace waybill
