#pragma once
// The waybill designer without its widgets: dragging the loaded layout's items (slots with their
// continuation lines, a side's six postal digits together, notes, the icon), the position
// read-outs, fonts, the content check boxes that bring items back onto the canvas, spacings,
// length, height and feed, with one undo step per change. The canvas and the page only forward
// the user's gestures here and show the result.

#include "waybill/waybill_layout.h"

#include <QObject>
#include <QUndoStack>

namespace waybill {

// One item of the canvas. Slots and notes count from 1, postal digits 1 to 6.
struct ItemRef {
    enum class Kind { None, Slot, Continuation, PostalDigit, Note, Icon };
    Kind kind = Kind::None;
    Side side = Side::Recipient;
    int index = 0;
    bool isValid() const { return kind != Kind::None; }
    bool operator==(const ItemRef &) const = default;
};

// "当前位置（  x mm, y mm  ）" with x and y in millimetres, formatted "##.00".
QString positionReadout(const DesignerScale &scale, QPoint pos);

// A content check box: "内容01" is the side's postal code, the others its slots 1 to 15 (7).
struct RecallBox {
    QString caption;
    bool enabled = false;
};

class LayoutDesigner : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecipientBoxes = 16;
    static constexpr int kSenderBoxes = 8;

    explicit LayoutDesigner(WaybillLayout &layout, QObject *parent = nullptr);

    WaybillLayout &layout() { return layout_; }
    const WaybillLayout &layout() const { return layout_; }
    QUndoStack &history() { return history_; }

    // A layout was opened: its history starts anew and it counts as unchanged.
    void layoutOpened();
    // Changes not yet saved, in the items or in the record.
    bool isModified() const { return dirty_ || !history_.isClean(); }
    // The designer's save with the offsets as typed; a success counts as unchanged.
    bool save(const QString &offsetX, const QString &offsetY);

    QPoint itemPos(const ItemRef &item) const;

    // Mouse-down on an item at a canvas point: begins its drag (continuation lines are not
    // dragged) and returns the read-out to show, or an empty text.
    QString press(const ItemRef &item, QPoint canvasPoint);
    // The dragged item follows the pointer; returns the read-out of this step.
    QString moveTo(QPoint canvasPoint);
    // Ends the drag, one undo step when anything moved. True when it moved.
    bool release();
    bool dragging() const { return dragged_.isValid(); }
    const ItemRef &dragged() const { return dragged_; }

    // The font the font dialog opens with: the item's, at the stored size.
    std::optional<FontEntry> fontOf(const ItemRef &item) const;
    // A slot's main label, or all six digits of a side. Continuation lines have no font of their
    // own; false for them and for anything else.
    bool setFont(const ItemRef &item, const FontEntry &font);

    QList<RecallBox> recallBoxes(Side side) const;
    // Brings the box's item back when it lies outside the canvas; returns a read-out to show
    // ("内容03" only) or an empty text.
    QString recall(Side side, int box);

    void setPostalSpacing(Side side, Tenths spacing);
    void setAmountSpacing(Tenths spacing);
    void setLength(Tenths length);
    void setHeight(Tenths height);
    // A user's choice of feed button.
    void chooseFeed(Feed feed);
    void setIconRect(const QRect &rect);
    // A note's text as typed in place.
    void setNoteText(int note, const QStringList &lines);

    // The positions dragged so far into the record, before a dialog rebuilds items from it.
    void keepPositions();
    // A side's items (or the notes) built again from the record: the history starts anew and
    // the layout counts as changed. Notes keep the texts typed so far.
    void rebuildSide(Side side);
    void rebuildNotes();
    // A content window changed the layout in place: the history starts anew, the layout counts as
    // changed.
    void dialogApplied();

Q_SIGNALS:
    // Items moved, resized or restyled: draw again.
    void changed();

private:
    // Runs `edit` as one undo step named `text`, when it changes anything.
    void change(const QString &text, const std::function<void()> &edit);
    void pushStep(const QString &text, const WaybillLayout::DesignState &before);
    void moveSlot(Side side, int slot, QPoint pos);
    void movePostal(Side side, QPoint firstDigit);
    QString readoutFor(const ItemRef &item) const;
    void startAnew();

    WaybillLayout &layout_;
    QUndoStack history_;
    bool dirty_ = false;
    ItemRef dragged_;
    QPoint grab_; // the pointer's place within the dragged item
    bool moved_ = false;
    WaybillLayout::DesignState beforeDrag_;
};

} // namespace waybill
