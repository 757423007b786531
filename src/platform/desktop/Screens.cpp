#include "platform/desktop/Screens.h"

#include <algorithm>

namespace loftwing {

double Screens::primaryHeight() {
    auto all = screens();
    return all.empty() ? 0.0 : all.front().frame.height();
}

std::optional<Screen> Screens::screenHoldingMostOf(const Rect& r) {
    std::optional<Screen> best;
    double bestArea = 0;
    for (const Screen& s : screens()) {
        const double w = std::min(s.frame.maxX(), r.maxX()) - std::max(s.frame.minX(), r.minX());
        const double h = std::min(s.frame.maxY(), r.maxY()) - std::max(s.frame.minY(), r.minY());
        if (w > 0 && h > 0 && w * h > bestArea) {
            bestArea = w * h;
            best = s;
        }
    }
    return best;
}

}  // namespace loftwing
