#pragma once
// The envelope preview without its window: the sheet it shows, its zoom steps, and the six ways
// of feeding envelopes and forms into a printer with the offset corrections each one offers.

#include "print/label_sheet.h"
#include "waybill/layout_record.h"
#include "waybill/units.h"

#include <QString>

#include <array>
#include <functional>

namespace print {

enum class PictureSide { Left, Right, Top };

// How a preset judges the whole-print offsets against its sheet.
enum class CorrectionRule { A, B, C };

struct EnvelopePreset {
    QString picture;      // the feeding picture in the settings folder
    PaperSize sheet;      // the preview sheet, 0.1 mm
    PictureSide side;     // where the picture goes beside the sheet
    QString instructions; // list file in the settings folder
    CorrectionRule rule;
    int topLimit = 0; // rule A: the top check asks about too large an offset below this
};

// In the order of the preset strip.
const std::array<EnvelopePreset, 6> &envelopePresets();

// The sheet the preview opens with: A4 upright for horizontal feed, on its side for vertical.
PaperSize envelopeSheet(waybill::Feed feed);

// The zoom box's entries as pixels per millimetre; "50%" for anything else.
double envelopeZoom(const QString &text);

// Whole-print offsets in 0.1 mm: h moves right, v moves down.
struct Offsets {
    int h = 0;
    int v = 0;
    bool operator==(const Offsets &) const = default;
};

// The preset's checks in their order, each on the offsets as the answers before it left them:
// `ask` puts a question and is true for "是"; `changed` hears the new offsets and the message
// that says so. The layout's length and height are in 0.1 mm.
Offsets correctOffsets(const EnvelopePreset &preset, Offsets offsets, waybill::Tenths length, waybill::Tenths height,
                       const std::function<bool(const QString &question)> &ask,
                       const std::function<void(const Offsets &, const QString &message)> &changed);

} // namespace print
