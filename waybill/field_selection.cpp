/*
 * Holds one side's field choice in memory while a dialog edits it. The constructor copies the slot
 * columns, postal column, postal spacing and, for recipients, the per-position alignments out of
 * the record; the list operations change only these copies, and store() writes them back. Each
 * operation that needs a row checks it first and, when it is out of range, returns the message to
 * show instead of acting, so callers refresh on nullopt and prompt otherwise.
 */
#include "waybill/field_selection.h"

namespace waybill {
namespace {

const QString kChooseLeft = QStringLiteral("请在左边列表中选择一个字段！");
const QString kChooseRight = QStringLiteral("请在右边的列表中选择一个字段！");
const QString kFirst = QStringLiteral("已经到达最前边！");

} // namespace

FieldSelection::FieldSelection(Side side, const LayoutRecord &record, QStringList available)
    : side_(side), available_(std::move(available)), postal_(record.postalColumn(side)),
      spacing_(record.postalSpacing(side).value())
{
    // Record slots are 1-based and chosen_ is 0-based, so slot k lands at row k-1.
    for (int k = 1; k <= record.slotCount(side); ++k)
        chosen_ << record.slotColumn(side, k);
    // One alignment for every record slot, however many are in use; senders get all left because
    // only recipient alignments are read from the record.
    for (int k = 1; k <= LayoutRecord::kMaxSlots; ++k)
        alignments_ << (side == Side::Recipient ? record.alignment(k) : Alignment::Left);
}

Alignment FieldSelection::alignment(int row) const { return alignments_.value(row, Alignment::Left); }

void FieldSelection::setAlignment(int row, Alignment alignment)
{
    if (row >= 0 && row < alignments_.size())
        alignments_[row] = alignment;
}

std::optional<QString> FieldSelection::add(int availableRow)
{
    if (availableRow < 0 || availableRow >= available_.size())
        return kChooseLeft;
    // Nothing checks for duplicates, so a column already chosen can be added again.
    chosen_ << available_.at(availableRow);
    return std::nullopt;
}

void FieldSelection::addAll() { chosen_ = available_; }

std::optional<QString> FieldSelection::moveUp(int row)
{
    // Row 0 and no row (-1) both give the "already at the top" message.
    if (row <= 0 || row >= chosen_.size())
        return kFirst;
    chosen_.swapItemsAt(row, row - 1);
    return std::nullopt;
}

std::optional<QString> FieldSelection::moveDown(int row)
{
    if (row < 0 || row >= chosen_.size())
        return kChooseRight;
    // The last row stays where it is, with no message.
    if (row + 1 < chosen_.size())
        chosen_.swapItemsAt(row, row + 1);
    return std::nullopt;
}

std::optional<QString> FieldSelection::remove(int row)
{
    if (row < 0 || row >= chosen_.size())
        return kChooseRight;
    chosen_.removeAt(row);
    return std::nullopt;
}

void FieldSelection::removeAll() { chosen_.clear(); }

std::optional<QString> FieldSelection::choosePostal(int availableRow)
{
    if (availableRow < 0 || availableRow >= available_.size())
        return kChooseLeft;
    postal_ = available_.at(availableRow);
    return std::nullopt;
}

void FieldSelection::clearPostal() { postal_.clear(); }

void FieldSelection::store(LayoutRecord &record) const
{
    const int limit = side_ == Side::Recipient ? kRecipientSlots : LayoutRecord::kMaxSlots;
    // Entries past the limit are dropped: with 35 recipient columns chosen, count is 30 and only
    // slots 1 to 30 are written.
    const int count = int(qMin<qsizetype>(chosen_.size(), limit));
    for (int k = 1; k <= count; ++k)
        record.setSlotColumn(side_, k, chosen_.at(k - 1));
    record.setSlotCount(side_, count);
    record.setPostalColumn(side_, postal_);
    record.setPostalSpacing(side_, Tenths(spacing_));
    if (side_ == Side::Recipient) {
        for (int k = 1; k <= kRecipientSlots; ++k) {
            // Only alignments that differ from the record are written.
            if (alignments_.at(k - 1) != record.alignment(k))
                record.setAlignment(k, alignments_.at(k - 1));
        }
    }
}

} // namespace waybill
