#pragma once
// Where the entry forms put box i and how wide a field's box is.

#include "wire/protocol.h"

#include <QRect>

namespace entry {

inline constexpr int BoxLeft = 104;
inline constexpr int BoxHeight = 22;
inline constexpr int RightMargin = 30;
inline constexpr int CustomerMinWidth = 60;
inline constexpr int SenderMinWidth = 70;

QPoint labelPosition(int index);
// The box of entry `index` for a field, inside a scroll box `scrollWidth` pixels wide.
QRect boxRect(int index, const wire::Column &field, int fontPointSize, int scrollWidth, int minWidth);
int boxWidth(const wire::Column &field, int fontPointSize, int scrollWidth, int minWidth);

} // namespace entry
