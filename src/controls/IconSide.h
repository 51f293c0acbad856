// The side of the small icons that stand beside text: 16 pixels, more for a large font, so
// that an icon keeps its place beside the words.
#pragma once

#include <QFontMetrics>
#include <algorithm>

namespace kelvane::controls {

inline int iconSideFor(const QFontMetrics& metrics) {
    constexpr int smallest = 16;
    return std::max(smallest, metrics.height() - 1);
}

} // namespace kelvane::controls
