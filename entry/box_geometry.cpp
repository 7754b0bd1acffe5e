/*
 * Places the label and box of entry i on rows 25 pixels apart, with each box 4 pixels above its
 * label. A box's width comes from the field's type and size and the font size, and is capped so
 * that it fits inside the scroll box.
 */
#include "box_geometry.h"

#include <algorithm>

namespace entry {

namespace {
// numerator / denominator rounded half to even, for non-negative values.
int roundHalfEven(qint64 numerator, qint64 denominator)
{
    // Integer arithmetic avoids floating-point rounding. For example, 45/10 gives quotient 4 with
    // an exact half, and 4 is even, so the result is 4. For 55/10 the quotient 5 is odd, so the
    // result is 6.
    const qint64 quotient = numerator / denominator;
    const qint64 twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && quotient % 2 == 1))
        return int(quotient + 1);
    return int(quotient);
}
} // namespace

QPoint labelPosition(int index) { return {12, 46 + 25 * index}; }

int boxWidth(const wire::Column &field, int fontPointSize, int scrollWidth, int minWidth)
{
    // Factors in tenths: 0.9 per character, 12 × 0.7 for dates, 20 × 0.7 for numbers.
    int width = std::max(roundHalfEven(qint64(field.size) * fontPointSize * 9, 10), minWidth);
    // Dates and numbers ignore the field size and minWidth. At font size 9, a date gives 756/10,
    // which rounds to 76. A number gives 1260/10, which is 126. A text field of size 20 gives
    // 1620/10, which is 162.
    if (field.type == wire::FieldType::DateTime)
        width = roundHalfEven(qint64(fontPointSize) * 12 * 7, 10);
    else if (field.type == wire::FieldType::Integer || field.type == wire::FieldType::Float)
        width = roundHalfEven(qint64(fontPointSize) * 20 * 7, 10);
    // Caps the width at the scroll width minus 134. For example, a scroll box 300 pixels wide
    // allows at most 166.
    return std::min(width, scrollWidth - BoxLeft - RightMargin);
}

QRect boxRect(int index, const wire::Column &field, int fontPointSize, int scrollWidth, int minWidth)
{
    return {BoxLeft, 42 + 25 * index, boxWidth(field, fontPointSize, scrollWidth, minWidth), BoxHeight};
}

} // namespace entry
