// A layout file (.cs) of any content: refused unless one record long, and every field of a record
// readable whatever its bytes. Inputs are also padded or cut to one record, so the fuzzer reaches
// the fields without having to find the exact length.

#include "waybill/layout_record.h"

#include <cstdint>

namespace {

void readAll(const waybill::LayoutRecord &r)
{
    using waybill::Side;
    for (Side side : {Side::Recipient, Side::Sender}) {
        for (int slot = 1; slot <= waybill::LayoutRecord::kMaxSlots; ++slot) {
            r.slotPos(side, slot);
            r.slotColumn(side, slot);
            r.slotFont(side, slot);
            r.wrap(side, slot);
        }
        r.slotCount(side);
        r.postalPos(side);
        r.postalColumn(side);
        r.postalFont(side);
        r.postalSpacing(side);
    }
    for (int slot = 1; slot <= waybill::LayoutRecord::kMaxSlots; ++slot)
        r.alignment(slot);
    r.offsetX();
    r.offsetY();
    r.length();
    r.height();
    r.feed();
    r.autoPrinterSetup();
    r.postalAutoPad();
    r.postalFramesShown();
    r.amountSpacing();
    r.amountPos();
    r.amountFont();
    r.iconShown();
    r.iconRect();
    r.extraItemCount();
    for (int note = 1; note <= waybill::LayoutRecord::kMaxNotes; ++note) {
        r.notePos(note);
        r.noteSize(note);
        r.noteFont(note);
    }
    r.noteCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    if (const auto record = waybill::LayoutRecord::fromBytes(bytes, &error))
        readAll(*record);
    bytes.resize(waybill::LayoutRecord::kSize, '\0');
    readAll(*waybill::LayoutRecord::fromBytes(bytes, &error));
    return 0;
}
