#pragma once
// What the field-selection dialogs edit, apart from their widgets: the columns a side's slots
// show in slot order, the postal-code column and spacing, and (recipients) the alignment of each
// list position. Nothing reaches the record before store().

#include "waybill/layout_record.h"

#include <QStringList>

#include <optional>

namespace waybill {

class FieldSelection {
public:
    // Recipients keep 30 slots, senders as many as the record holds.
    static constexpr int kRecipientSlots = 30;

    FieldSelection(Side side, const LayoutRecord &record, QStringList available);

    Side side() const { return side_; }
    const QStringList &available() const { return available_; }
    const QStringList &chosen() const { return chosen_; }
    const QString &postal() const { return postal_; }
    int spacing() const { return spacing_; }
    void setSpacing(int spacing) { spacing_ = spacing; }
    // The alignment of a list position (0-based); left beyond the record's 60 slots.
    Alignment alignment(int row) const;
    void setAlignment(int row, Alignment alignment);

    // Each returns the message to show when the row it needs is not chosen (-1).
    std::optional<QString> add(int availableRow);
    void addAll();
    std::optional<QString> moveUp(int row);
    std::optional<QString> moveDown(int row);
    std::optional<QString> remove(int row);
    void removeAll();
    std::optional<QString> choosePostal(int availableRow);
    void clearPostal();

    // "保存": the first 30 (recipients) or 60 (senders) entries become the slots.
    void store(LayoutRecord &record) const;

private:
    Side side_;
    QStringList available_;
    QStringList chosen_;
    QString postal_;
    int spacing_ = 0;
    QList<Alignment> alignments_;
};

} // namespace waybill
