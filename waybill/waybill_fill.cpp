/*
 * Fills a waybill layout's labels from a recipient record and an optional sender record.
 * SetKhZl_To_TongXunDanJu runs the steps in this order: recipient postal boxes, each recipient
 * slot by its column, the amount boxes of remittance layouts, the sender's postal boxes and slots,
 * and finally line wrapping, which needs the filled texts and positions. The first failure returns
 * a message at once, and the labels filled so far stay as they are. recipientColumns and
 * senderColumns list the fields these steps read.
 */
#include "waybill/waybill_fill.h"

#include "core/list_file.h"
#include "data/client_dataset.h"

#include <QFileInfo>
#include <QTextLayout>

#include <cmath>

namespace waybill {
namespace {

const QString kPhoto = QStringLiteral("照片路径");
const QString kMemo = QStringLiteral("备注");
const QString kReceive = QStringLiteral("收");
const QString kLabelNumber = QStringLiteral("标签序号");
const QString kAmount = QStringLiteral("金额小写");
const QString kBlankEntry = QStringLiteral("空格");

QString unknownField(const QString &field) { return QStringLiteral("字段“%1”不存在！").arg(field); }

// The year is given in full, month and day are zero-padded to two digits, and hour and minute are
// unpadded. 7 March at 9:05 gives "03", "07", "9" and "5"; any other column gives an empty text.
QString datePart(const QString &column, const QDateTime &now)
{
    if (column == QStringLiteral("年"))
        return QString::number(now.date().year());
    if (column == QStringLiteral("月"))
        return QStringLiteral("%1").arg(now.date().month(), 2, 10, QLatin1Char('0'));
    if (column == QStringLiteral("日"))
        return QStringLiteral("%1").arg(now.date().day(), 2, 10, QLatin1Char('0'));
    if (column == QStringLiteral("时"))
        return QString::number(now.time().hour());
    if (column == QStringLiteral("分"))
        return QString::number(now.time().minute());
    return {};
}

bool isDatePart(const QString &column)
{
    static const QStringList parts{QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                                   QStringLiteral("时"), QStringLiteral("分")};
    return parts.contains(column);
}

// Exactly six characters fill the six boxes; anything else empties them.
void showPostalCode(PostalItem &item, const QString &code)
{
    for (int i = 0; i < 6; ++i)
        item.digits[i] = code.size() == 6 ? code.mid(i, 1) : QString();
}

QStringList memoLines(QString text)
{
    // Empty text gives no lines rather than one empty line; CRLF is folded to LF before splitting.
    if (text.isEmpty())
        return {};
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}

// 连续1 to 连续3: the label is rebuilt from set/连续n.dat. 连续1 is emptied even without its file.
std::optional<QString> fillComposite(SlotItem &item, int number, const RecordSource &khzl,
                                     const core::ProgramFolder &folder)
{
    const QString file = folder.settings() + QStringLiteral("连续%1.dat").arg(number);
    const bool exists = QFileInfo::exists(file);
    if (number == 1 || exists)
        item.text.clear();
    if (!exists)
        return std::nullopt;
    // A 空格 entry adds one space and any other entry adds that field's value. An unknown entry
    // stops with a message and keeps the text built so far. Without the file, slots 2 and 3 keep
    // the column value set earlier.
    for (const QString &entry : core::readListFile(file)) {
        if (entry == kBlankEntry) {
            item.text += QLatin1Char(' ');
        } else if (khzl.has(entry)) {
            item.text += khzl.text(entry);
        } else {
            return unknownField(entry);
        }
    }
    return std::nullopt;
}

int compositeNumber(const QString &column)
{
    for (int n = 1; n <= 3; ++n) {
        if (column == QStringLiteral("连续%1").arg(n))
            return n;
    }
    return 0;
}

std::optional<QString> fillRecipientSlot(WaybillLayout &layout, int k, const FillInput &input)
{
    SlotItem &item = layout.slotItems(Side::Recipient)[k - 1];
    const RecordSource &khzl = *input.khzl;
    const QString &column = item.column;
    // A slot whose column the record lacks keeps its previous text without failing, unlike a
    // sender slot.
    if (!khzl.has(column))
        return std::nullopt;

    item.text = khzl.text(column);
    // A photo column shows no text. Its path goes to the icon, falling back to tbkong.jpg in the
    // program folder, and the slot fails only when neither file exists.
    if (column == kPhoto) {
        item.text.clear();
        QString picture = khzl.text(column);
        if (!QFileInfo::exists(picture))
            picture = layout.folder().path(QStringLiteral("tbkong.jpg"));
        if (!QFileInfo::exists(picture))
            return QStringLiteral("找不到图片文件“%1”！").arg(picture);
        layout.icon().picture = picture;
    }
    // Date parts ignore the field's value and show the fill time.
    if (isDatePart(column))
        item.text = datePart(column, input.now);
    // The memo text goes into the first note's lines instead of the label, but only when the field
    // is a memo and the layout has notes.
    if (column == kMemo && khzl.isMemo(column) && !layout.notes().isEmpty()) {
        layout.notes().first().lines = memoLines(item.text);
        item.text.clear();
    }
    // The stored x of slot 2 aligned right is its right edge.
    if (k == 2 && layout.record().alignment(2) == Alignment::Right)
        item.pos.setX(layout.record().slotPos(Side::Recipient, 2).x() - layout.labelSize(item.text, item.font).width());
    if (column == kReceive && item.text.isEmpty())
        item.text = kReceive;
    if (column == kLabelNumber)
        item.text = QStringLiteral("01");
    // Composites come last, so their rebuilt text replaces whatever the steps above set.
    if (const int number = compositeNumber(column))
        return fillComposite(item, number, khzl, layout.folder());
    return std::nullopt;
}

std::optional<QString> fillSender(WaybillLayout &layout, const RecordSource &me)
{
    if (std::optional<PostalItem> &postal = layout.postal(Side::Sender)) {
        // Unlike recipient slots, a sender column that the record lacks is a failure.
        if (!me.has(postal->column))
            return unknownField(postal->column);
        showPostalCode(*postal, me.text(postal->column));
    }
    for (SlotItem &item : layout.slotItems(Side::Sender)) {
        if (!me.has(item.column))
            return unknownField(item.column);
        item.text = me.text(item.column);
    }
    return std::nullopt;
}

// The first line stays in the label, the second goes to the continuation label below it.
void wrapSlot(WaybillLayout &layout, SlotItem &item, const QString &text, int wrapAt, int lineGap, bool alignRight)
{
    // The width runs from the label's left edge to wrapAt. Only the first two lines are used; any
    // further lines are dropped.
    const QStringList lines = breakLines(text, layout.canvasFont(item.font), wrapAt - item.pos.x());
    item.text = lines.value(0);
    if (lines.size() < 2)
        return;
    item.continuationText = lines.at(1);
    item.continuationVisible = true;
    const QSize label = layout.labelSize(item.text, item.font);
    int x = item.pos.x();
    // Right alignment lines up the right edges: a 200-pixel label over a 150-pixel continuation
    // shifts the continuation 50 pixels right.
    if (alignRight)
        x += label.width() - layout.labelSize(item.continuationText, item.font).width();
    item.continuationPos = QPoint(x, item.pos.y() + label.height() + lineGap);
}

} // namespace

bool isSearchField(const QStringList &searchFields, const QString &column)
{
    return searchFields.contains(column, Qt::CaseInsensitive);
}

QStringList recipientColumns(const WaybillLayout &layout)
{
    QStringList columns;
    for (const SlotItem &item : layout.slotItems(Side::Recipient)) {
        columns << item.column;
        // Only composite columns add the fields listed in their file, leaving out blank entries.
        // For any other column number is 0, and the file is not checked.
        const int number = compositeNumber(item.column);
        const QString file = layout.folder().settings() + QStringLiteral("连续%1.dat").arg(number);
        if (number && QFileInfo::exists(file)) {
            for (const QString &entry : core::readListFile(file))
                if (entry != kBlankEntry)
                    columns << entry;
        }
    }
    if (const std::optional<PostalItem> &postal = layout.postal(Side::Recipient))
        columns << postal->column;
    // Remittance layouts also read the amount field for SetHKDNumber.
    if (layout.name().contains(QStringLiteral("汇款单")))
        columns << kAmount;
    columns.removeDuplicates();
    return columns;
}

QStringList senderColumns(const WaybillLayout &layout)
{
    QStringList columns;
    for (const SlotItem &item : layout.slotItems(Side::Sender))
        columns << item.column;
    if (const std::optional<PostalItem> &postal = layout.postal(Side::Sender))
        columns << postal->column;
    columns.removeDuplicates();
    return columns;
}

QStringList breakLines(const QString &text, const QFont &font, int width)
{
    QString paragraph = text;
    // Line breaks become QChar::LineSeparator, so QTextLayout breaks there within one paragraph;
    // the separator is then chopped from each piece.
    paragraph.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    paragraph.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A box narrower than one character still shows one character per line.
        line.setLineWidth(qMax(width, 1));
        QString piece = paragraph.mid(line.textStart(), line.textLength());
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    return lines;
}

QString formatAmount(double value)
{
    // Two decimals with the leading zero dropped: 0.5 gives ".50", -0.25 gives "-.25" and 12.3
    // gives "12.30".
    QString text = QString::number(value, 'f', 2);
    if (text.startsWith(QStringLiteral("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QStringLiteral("-0.")))
        text.remove(1, 1);
    return text;
}

void SetHKDNumber(WaybillLayout &layout, const RecordSource &khzl, const QStringList &searchFields)
{
    // The boxes are reset first, so a non-remittance layout, a non-search amount field or a
    // non-numeric amount leaves them empty.
    layout.resetAmountBoxes();
    layout.SetJinEJianJu();
    if (!isSearchField(searchFields, kAmount) || !layout.name().contains(QStringLiteral("汇款单")))
        return;
    bool isNumber = false;
    const double amount = khzl.text(kAmount).trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(amount))
        return;
    const QString digits = formatAmount(amount);
    auto &boxes = layout.amountBoxes();
    // From the right: hundredths into hknumber1, the decimal point skipped.
    size_t box = 0;
    // For 123.45, boxes 0 to 4 get 5, 4, 3, 2 and 1. Digits beyond the last box are dropped, and a
    // minus sign takes a box like a digit.
    for (qsizetype i = digits.size() - 1; i >= 0 && box < boxes.size(); --i) {
        if (digits.at(i) == QLatin1Char('.'))
            continue;
        boxes[box].text = digits.at(i);
        boxes[box].visible = true;
        ++box;
    }
    // The ￥ goes into the first empty box from index 2 on, 3 pixels further left: box 5 for 123.45
    // and box 2 for .50. When every box is full, no ￥ is shown.
    for (size_t sign = 2; sign < boxes.size(); ++sign) {
        if (boxes[sign].text.isEmpty()) {
            boxes[sign].text = QStringLiteral("￥");
            boxes[sign].pos.rx() -= 3;
            boxes[sign].visible = true;
            break;
        }
    }
}

void zhe_hang(WaybillLayout &layout, const RecordSource *me, const QStringList &searchFields)
{
    const int canvasWidth = layout.canvasSize().width();
    const LayoutRecord &record = layout.record();
    QList<SlotItem> &recipients = layout.slotItems(Side::Recipient);
    for (int k = 1; k <= recipients.size(); ++k) {
        SlotItem &item = recipients[k - 1];
        // Every continuation is hidden first, so one left by an earlier fill does not remain
        // visible.
        item.continuationVisible = false;
        // Recipient slots wrap only when their column is a search field, at the canvas width minus
        // the wrap position in canvas pixels.
        if (!isSearchField(searchFields, item.column))
            continue;
        const WrapSetting wrap = record.wrap(Side::Recipient, k);
        wrapSlot(layout, item, item.text, canvasWidth - layout.scale().toCanvas(wrap.position).value(), wrap.lineGap,
                 record.alignment(k) == Alignment::Right);
    }

    QList<SlotItem> &senders = layout.slotItems(Side::Sender);
    for (int k = 1; k <= senders.size(); ++k) {
        SlotItem &item = senders[k - 1];
        item.continuationVisible = false;
        const WrapSetting wrap = record.wrap(Side::Sender, k);
        // room is the space to the right of the label. If it converts to 8 mm and the wrap
        // position is 10 mm, the label is broken.
        const int room = canvasWidth - layout.labelSize(item.text, item.font).width() - item.pos.x();
        // Only a label that reaches closer than the wrap position to the right edge is broken.
        if (!me || wrap.position.mm().value() <= layout.scale().toMm(CanvasPx(room)).value())
            continue;
        // Sender slots are rewrapped from the sender record's own text and always aligned left.
        wrapSlot(layout, item, me->text(item.column), canvasWidth - layout.scale().toCanvas(wrap.position).value(),
                 wrap.lineGap, false);
    }
}

void zhe_hang_Visible(WaybillLayout &layout)
{
    for (Side side : {Side::Recipient, Side::Sender}) {
        for (SlotItem &item : layout.slotItems(side)) {
            // A continuation holding a single blank stays hidden.
            if (item.continuationText == QStringLiteral(" "))
                item.continuationVisible = false;
        }
    }
}

std::optional<QString> SetKhZl_To_TongXunDanJu(WaybillLayout &layout, const FillInput &input)
{
    // Without a recipient record, nothing is filled and no failure is returned.
    if (!input.khzl)
        return std::nullopt;
    const RecordSource &khzl = *input.khzl;
    layout.setShowsNoRecord(Side::Recipient, !khzl.hasCurrentRow());
    if (input.me)
        layout.setShowsNoRecord(Side::Sender, !input.me->hasCurrentRow());

    if (std::optional<PostalItem> &postal = layout.postal(Side::Recipient); postal && khzl.has(postal->column)) {
        QString code = khzl.text(postal->column);
        // With auto-pad on, 3 to 5 characters get leading zeros, so "1234" becomes "001234". Other
        // lengths pass unchanged, and only exactly six characters show.
        if (layout.postalAutoPad() && code.size() >= 3 && code.size() <= 5)
            code = code.rightJustified(6, QLatin1Char('0'));
        showPostalCode(*postal, code);
    }
    for (int k = 1; k <= layout.slotItems(Side::Recipient).size(); ++k) {
        if (std::optional<QString> failure = fillRecipientSlot(layout, k, input))
            return failure;
    }
    SetHKDNumber(layout, khzl, input.searchFields);
    if (input.me) {
        if (std::optional<QString> failure = fillSender(layout, *input.me))
            return failure;
    }
    // Wrapping uses the texts and positions just filled, so it comes last.
    zhe_hang(layout, input.me, input.searchFields);
    zhe_hang_Visible(layout);
    return std::nullopt;
}

std::optional<QString> SetKhZl_To_TongXunDanJu(WaybillLayout &layout, const data::ClientDataSet &khzl,
                                               const data::ClientDataSet &me, const QStringList &searchFields)
{
    const DataSetRecord recipient(khzl);
    const DataSetRecord sender(me);
    // An inactive dataset is passed as no record. The adapters live only for this call, which is
    // as long as FillInput's pointers are used.
    return SetKhZl_To_TongXunDanJu(layout, FillInput{khzl.isActive() ? &recipient : nullptr,
                                                     me.isActive() ? &sender : nullptr, searchFields,
                                                     QDateTime::currentDateTime()});
}

} // namespace waybill
