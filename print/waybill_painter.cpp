#include "waybill_painter.h"

#include "core/font_table.h"
#include "waybill/waybill_fill.h"
#include "waybill/waybill_layout.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

namespace print {

using waybill::Millimetres;

DeviceGeometry DeviceGeometry::forDpi(int dpiX, int dpiY, waybill::Tenths offsetX, waybill::Tenths offsetY)
{
    return {offsetX, offsetY, waybill::PrinterScale::forDpi(dpiX), waybill::PrinterScale::forDpi(dpiY), double(dpiY)};
}

DeviceGeometry DeviceGeometry::forCanvas(const waybill::DesignerScale &scale)
{
    // Canvas fonts are round(size × scale / 3.78) points on a 96 dpi screen: within a rounding of
    // size points at scale × 25.4 dots per inch.
    const waybill::PrinterScale perMm(scale.pixelsPerMm());
    return {waybill::Tenths(0), waybill::Tenths(0), perMm, perMm, scale.pixelsPerMm() * 25.4};
}

QPoint DeviceGeometry::toDevice(double canvasX, double canvasY, const waybill::DesignerScale &scale) const
{
    const Millimetres x(canvasX / scale.pixelsPerMm() + offsetX.value() / 10.0);
    const Millimetres y(canvasY / scale.pixelsPerMm() + offsetY.value() / 10.0);
    return {horizontal.toDots(x), vertical.toDots(y)};
}

namespace {

using waybill::ItemRef;

// Draws text items on a device, or, without a painter, only measures where they would land.
class PagePainter {
public:
    PagePainter(QPainter *painter, const waybill::WaybillLayout &layout, const DeviceGeometry &geometry,
                QList<CanvasHit> *hits)
        : painter_(painter), layout_(layout), geometry_(geometry), hits_(hits)
    {
    }

    // Fonts at the size stored in the layout, whatever the canvas shows. A placeholder keeps the
    // font and takes a pale colour.
    void useFont(const waybill::FontEntry &font, bool placeholder = false)
    {
        QFont f = core::faceFont(font.name);
        f.setPixelSize(std::max(1, waybill::roundHalfEven(font.shownPointSize() * geometry_.dotsPerInch / 72.0)));
        f.setBold(font.bold);
        f.setItalic(font.italic);
        f.setUnderline(font.underline);
        f.setStrikeOut(font.strikeOut);
        font_ = f;
        if (painter_) {
            painter_->setFont(f);
            painter_->setPen(placeholder ? QColor(150, 150, 150) : font.colour);
        }
        emTop_ = core::emTop(f);
    }

    // The box `text` covers with its top-left corner at the canvas point; an empty text keeps a
    // small box, so that the designer can still take hold of it.
    QRect box(double canvasX, double canvasY, const QString &text) const
    {
        const QFontMetrics metrics(font_, painter_ ? painter_->device() : nullptr);
        const QPoint at = geometry_.toDevice(canvasX, canvasY, layout_.scale());
        return {at, QSize(std::max(metrics.horizontalAdvance(text), 8), metrics.height())};
    }

    // `text` with the top-left corner of its em box at the canvas point, whatever the face's
    // line ascent.
    void text(double canvasX, double canvasY, const QString &text, const ItemRef &item = {})
    {
        if (hits_) {
            if (item.isValid())
                hits_->append({item, box(canvasX, canvasY, text)});
            return;
        }
        if (isHighlighted(item))
            frame(box(canvasX, canvasY, text));
        if (text.isEmpty())
            return;
        const QPoint at = geometry_.toDevice(canvasX, canvasY, layout_.scale());
        painter_->drawText(QPointF(at.x(), at.y() + emTop_), text);
    }

    void area(const QRect &canvasBox, const ItemRef &item)
    {
        if (hits_)
            hits_->append({item, canvasBox});
        else if (isHighlighted(item))
            frame(canvasBox);
    }

    // The designer frames the item in hand; a postal digit stands for its side's six.
    void highlight(const ItemRef &item) { highlight_ = item; }

private:
    bool isHighlighted(const ItemRef &item) const
    {
        if (!highlight_.isValid() || !item.isValid())
            return false;
        if (highlight_.kind == ItemRef::Kind::PostalDigit)
            return item.kind == highlight_.kind && item.side == highlight_.side;
        return item == highlight_;
    }

    void frame(const QRect &box)
    {
        painter_->save();
        painter_->setPen(QPen(QColor(0, 90, 220), 1, Qt::DashLine));
        painter_->setBrush(Qt::NoBrush);
        painter_->drawRect(box.adjusted(-1, -1, 0, 0));
        painter_->restore();
    }

    QPainter *painter_;
    const waybill::WaybillLayout &layout_;
    const DeviceGeometry &geometry_;
    QList<CanvasHit> *hits_;
    ItemRef highlight_;
    QFont font_;
    qreal emTop_ = 0;
};

// Pictures decoded once and kept while their file stays the same, so every page of a job draws
// the same image and a PDF holds it once. Cost in KiB.
QImage decodedPicture(const QString &file)
{
    struct Decoded {
        QDateTime modified;
        qint64 size;
        QImage image;
    };
    static QCache<QString, Decoded> decoded(64 * 1024);
    const QFileInfo info(file);
    if (const Decoded *known = decoded.object(file);
        known && known->modified == info.lastModified() && known->size == info.size())
        return known->image;
    const QImage image = QImageReader(file).read();
    decoded.insert(file, new Decoded{info.lastModified(), info.size(), image}, std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

// The six frames of the recipient's postal code: 4 pixels left of each digit, 3 above digit 1.
void drawPostalFrames(QPainter &painter, const waybill::PostalItem &postal, int digitHeight)
{
    painter.save();
    painter.setPen(QPen(Qt::red, 1));
    const int side = digitHeight + 6;
    for (const QPoint &digit : postal.digitPos)
        painter.drawRect(QRect(QPoint(digit.x() - 4, postal.digitPos[0].y() - 3), QSize(side, side)));
    painter.restore();
}

void drawItems(QPainter *painter, const waybill::WaybillLayout &layout, const QStringList &searchFields,
               const DeviceGeometry &geometry, bool inEditor, QList<CanvasHit> *hits = nullptr,
               const ItemRef &highlight = {})
{
    using waybill::Side;
    PagePainter page(painter, layout, geometry, hits);
    page.highlight(highlight);
    const double scale = layout.scale().pixelsPerMm();

    for (Side side : {Side::Recipient, Side::Sender}) {
        const auto &postal = layout.postal(side);
        if (!postal)
            continue;
        // Without a record the designer numbers the empty boxes, as they are numbered at load.
        const bool placeholders = inEditor && layout.showsNoRecord(side);
        page.useFont(postal->font, placeholders);
        if (painter && inEditor && side == Side::Recipient && layout.postalFramesVisible())
            drawPostalFrames(*painter, *postal, page.box(0, 0, QStringLiteral("0")).height());
        for (int i = 0; i < 6; ++i) {
            const QPoint at = postal->digitPos[size_t(i)];
            const QString &digit = postal->digits[size_t(i)];
            page.text(at.x(), at.y(), placeholders && digit.isEmpty() ? QString::number(i + 1) : digit,
                      {ItemRef::Kind::PostalDigit, side, i + 1});
        }
    }

    for (const waybill::AmountBox &box : layout.amountBoxes()) {
        if (!box.visible)
            continue;
        page.useFont(layout.amountFont());
        page.text(box.pos.x(), box.pos.y(), box.text);
    }

    for (Side side : {Side::Recipient, Side::Sender}) {
        const QList<waybill::SlotItem> &items = layout.slotItems(side);
        for (int k = 1; k <= items.size(); ++k) {
            const waybill::SlotItem &slot = items[k - 1];
            if (!slot.visible)
                continue;
            QString text = side == Side::Recipient && slot.column == QStringLiteral("收") ? QStringLiteral("收")
                                                                                        : slot.text;
            // Without a record the designer shows the column in place of its empty value.
            const bool placeholder = inEditor && text.isEmpty() && layout.showsNoRecord(side);
            if (placeholder)
                text = slot.column;
            page.useFont(slot.font, placeholder);
            if (side == Side::Sender || inEditor || waybill::isSearchField(searchFields, slot.column))
                page.text(slot.pos.x(), slot.pos.y(), text, {ItemRef::Kind::Slot, side, k});
            if (slot.continuationVisible)
                page.text(slot.continuationPos.x(), slot.continuationPos.y(), slot.continuationText,
                          {ItemRef::Kind::Continuation, side, k});
        }
    }

    for (int n = 1; n <= layout.notes().size(); ++n) {
        const waybill::NoteArea &note = layout.notes()[n - 1];
        page.area(QRect(note.pos, note.size), {ItemRef::Kind::Note, Side::Recipient, n});
        if (hits)
            continue;
        if (inEditor) {
            painter->save();
            painter->setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
            painter->drawRect(QRect(note.pos, note.size - QSize(1, 1)));
            painter->restore();
        }
        page.useFont(note.font);
        // The lines as the note's box shows them on the canvas: its text wrapped to the box width.
        QFont canvasFont = core::faceFont(note.font.name);
        canvasFont.setPixelSize(std::max(1, waybill::canvasFontPixels(note.font.shownPointSize())));
        QStringList visual;
        for (const QString &line : note.lines)
            visual << (note.size.width() > 0 ? waybill::breakLines(line, canvasFont, note.size.width())
                                             : QStringList{line});
        for (int b = 0; b < visual.size(); ++b)
            page.text(note.pos.x(), note.pos.y() + b * (note.font.shownPointSize() + 6), visual[b]);
    }

    const waybill::IconItem &icon = layout.icon();
    if (icon.shown) {
        page.area(icon.rect, {ItemRef::Kind::Icon, Side::Recipient, 0});
        if (!hits && !icon.picture.isEmpty()) {
            const QImage picture = decodedPicture(icon.picture);
            if (!picture.isNull()) {
                const QPoint topLeft = geometry.toDevice(icon.rect.x(), icon.rect.y(), layout.scale());
                const QSize size(geometry.horizontal.toDots(Millimetres(icon.rect.width() / scale)),
                                 geometry.vertical.toDots(Millimetres(icon.rect.height() / scale)));
                painter->drawImage(QRect(topLeft, size), picture);
            }
        }
    }
}

} // namespace

void PrintTongXunAll_GuoChen(QPainter &painter, const waybill::WaybillLayout &layout, const QStringList &searchFields,
                             const DeviceGeometry &geometry)
{
    drawItems(&painter, layout, searchFields, geometry, false);
}

void drawDesignerCanvas(QPainter &painter, const waybill::WaybillLayout &layout, const waybill::ItemRef &highlight)
{
    const QRect canvas(QPoint(0, 0), layout.canvasSize());
    painter.fillRect(canvas, Qt::white);
    if (!layout.background().isNull()) {
        painter.save();
        painter.setClipRect(canvas);
        painter.drawImage(QPoint(0, 0), layout.background());
        painter.restore();
    }
    const DeviceGeometry geometry = DeviceGeometry::forCanvas(layout.scale());
    drawItems(&painter, layout, {}, geometry, true, nullptr, highlight);
}

QList<CanvasHit> designerHitAreas(const waybill::WaybillLayout &layout)
{
    QList<CanvasHit> hits;
    drawItems(nullptr, layout, {}, DeviceGeometry::forCanvas(layout.scale()), true, &hits);
    return hits;
}

} // namespace print
