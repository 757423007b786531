#include "loftwing/overlay/OverlayCrop.h"

#include "loftwing/commands/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace loftwing {

bool OverlayCrop::usable(const Rect& r) {
    const bool finite = std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
                        std::isfinite(r.height());
    return finite && r.x() >= 0 && r.y() >= 0 && r.width() >= minimumSide && r.height() >= minimumSide;
}

bool OverlayCrop::set(const Rect& region) {
    if (!usable(region) || region_ == region) return false;
    region_ = region;
    changed();
    return true;
}

bool OverlayCrop::clear() {
    if (!region_) return false;
    region_.reset();
    changed();
    return true;
}

void OverlayCrop::changed() {
    if (onChange) onChange();
    Dictionary info{{"window", Value(windowID_)}};
    if (region_) info.emplace("crop", Value(describe(*region_)));
    center_.post({didChangeNotification, Value(std::move(info))});
}

std::optional<Rect> OverlayCrop::visiblePart(const std::optional<Rect>& region, Size windowSize) {
    const double w = std::max(windowSize.width, 0.0), h = std::max(windowSize.height, 0.0);
    if (!region) {
        if (w <= 0 || h <= 0) return std::nullopt;
        return Rect(0, 0, w, h);
    }
    const double x0 = std::max(region->minX(), 0.0), y0 = std::max(region->minY(), 0.0);
    const double x1 = std::min(region->maxX(), w), y1 = std::min(region->maxY(), h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Dictionary OverlayCrop::describe(const Rect& r) {
    return {{"x", Value(r.x())}, {"y", Value(r.y())}, {"width", Value(r.width())}, {"height", Value(r.height())}};
}

std::string OverlayCrop::text(const Rect& r) {
    const auto number = [](double v) {
        if (std::fabs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
        return DecimalText::shortest(v);
    };
    return number(r.x()) + "," + number(r.y()) + "," + number(r.width()) + "," + number(r.height());
}

std::optional<Rect> OverlayCrop::parse(const std::string& text) {
    double v[4];
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != ',') return std::nullopt;
            ++p;
        }
        // Digits only: from_chars would take a leading minus.
        if (p == end || *p < '0' || *p > '9') return std::nullopt;
        std::uint32_t n = 0;
        const auto [next, error] = std::from_chars(p, end, n);
        if (error != std::errc()) return std::nullopt;
        v[i] = n;
        p = next;
    }
    if (p != end) return std::nullopt;
    const Rect r(v[0], v[1], v[2], v[3]);
    if (!usable(r)) return std::nullopt;
    return r;
}

std::optional<Rect> OverlayCrop::fromDescription(const Value& description) {
    const Dictionary* d = description.dictionaryValue();
    if (!d) return std::nullopt;
    double v[4];
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const auto it = d->find(keys[i]);
        // Booleans are not coordinates.
        if (it == d->end() || !it->second.isNumber() || it->second.boolIfBool()) return std::nullopt;
        v[i] = *it->second.numberValue();
    }
    const Rect r(v[0], v[1], v[2], v[3]);
    if (!usable(r)) return std::nullopt;
    return r;
}

}  // namespace loftwing
