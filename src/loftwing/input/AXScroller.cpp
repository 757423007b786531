#include "loftwing/input/AXScroller.h"

#include "loftwing/app/Preferences.h"
#include "loftwing/commands/DecimalText.h"
#include "loftwing/pins/WindowLevelManager.h"

#include <algorithm>
#include <cmath>

namespace loftwing::AXScroller {

namespace {

using Area = AXScrollerState::Area;

std::string truncatedText(double v) { return std::to_string(DecimalText::truncated(v)); }

// The areas of a window: from the cache while it is young, otherwise searched.
std::optional<std::vector<Area>> resolveAreas(Runtime& rt, ProcessID pid, WindowID windowID) {
    auto& state = rt.axScroller;
    const TimePoint now = rt.mainLoop.now();
    if (auto it = state.cache.find(windowID); it != state.cache.end() && now - it->second.at < cacheLifetime)
        return it->second.areas;

    auto window = WindowLevelManager::axWindow(rt, pid, windowID);
    if (!window) {
        wplog(rt.log, [&] { return "axscroll: no AX window for wid=" + std::to_string(windowID); });
        return std::nullopt;
    }
    rt.accessibility.setMessagingTimeout(window, messagingTimeout);
    std::vector<AXElementRef> scrollAreas;
    collectScrollAreas(rt, window, 0, scrollAreas);

    std::vector<Area> areas;
    for (const auto& area : scrollAreas) {
        auto bar = AXRead::element(rt.accessibility, area, AXAttr::VerticalScrollBar);
        if (!bar) continue;
        bool settable = false;
        if (rt.accessibility.isAttributeSettable(bar, AXAttr::Value, settable) != AXErr::Success || !settable) continue;
        auto frame = AXRead::frame(rt.accessibility, area);  // of the area, not the bar
        if (!frame) continue;
        areas.push_back({*frame, bar});
    }
    if (areas.empty()) {
        wplog(rt.log, [&] {
            return "axscroll: no settable scroll bar in wid=" + std::to_string(windowID) +
                   "; scrolling unavailable here";
        });
        return std::nullopt;
    }
    state.cache[windowID] = AXScrollerState::Resolved{areas, now};

    std::string shape;
    for (const auto& a : areas) {
        if (!shape.empty()) shape += ",";
        shape += truncatedText(a.frame.width()) + "x" + truncatedText(a.frame.height());
    }
    auto logged = state.lastLoggedShape.find(windowID);
    if (logged == state.lastLoggedShape.end() || logged->second != shape) {
        wplog(rt.log, [&] {
            std::string line = "axscroll: resolved " + std::to_string(areas.size()) +
                               " scrollable area(s) for wid=" + std::to_string(windowID) + ":";
            for (const auto& a : areas)
                line += " " + truncatedText(a.frame.width()) + "x" + truncatedText(a.frame.height()) + "@" +
                        truncatedText(a.frame.x()) + "," + truncatedText(a.frame.y());
            return line;
        });
        // Remembered whether or not it was logged.
        state.lastLoggedShape[windowID] = shape;
    }
    return areas;
}

// The bar of the smallest area holding the point (the earliest among equals).
AXElementRef barUnder(Runtime& rt, Point point, ProcessID pid, WindowID windowID) {
    auto areas = resolveAreas(rt, pid, windowID);
    if (!areas) return nullptr;
    const Area* best = nullptr;
    for (const auto& a : *areas) {
        if (!a.frame.contains(point)) continue;
        if (!best || a.frame.width() * a.frame.height() < best->frame.width() * best->frame.height()) best = &a;
    }
    return best ? best->bar : nullptr;
}

void scrollStep(Runtime& rt, ProcessID pid, WindowID windowID, double deltaY, Point point) {
    auto bar = barUnder(rt, point, pid, windowID);
    if (!bar) return;
    if (auto value = AXRead::number(rt.accessibility, bar, AXAttr::Value)) {
        const double s = Preferences::axScrollSensitivity(rt.defaults);
        // A fraction of the bar's range; a positive delta moves towards the top.
        const double next = std::min(std::max(*value - deltaY * s, 0.0), 1.0);
        if (std::fabs(next - *value) <= minimumChange) return;
        const AXError err = rt.accessibility.setAttributeValue(bar, AXAttr::Value, Value(next));
        if (err == AXErr::Success) return;
        wplog(rt.log, [&] { return "axscroll: set failed err=" + std::to_string(err) + ", dropping the cached bar"; });
    }
    rt.axScroller.cache.erase(windowID);  // the next step searches again
}

}  // namespace

SerialQueue& queue(Runtime& rt) {
    auto& q = rt.axScroller.queue;
    if (!q) q = rt.queues.makeSerialQueue(QueueKind::Accessibility);
    return *q;
}

void collectScrollAreas(Runtime& rt, const AXElementRef& element, int depth, std::vector<AXElementRef>& into) {
    if (depth > maxSearchDepth) return;
    if (into.size() >= maxAreas) return;
    if (AXRead::string(rt.accessibility, element, AXAttr::Role) == kAXScrollAreaRole) into.push_back(element);
    std::optional<Value> children;
    if (rt.accessibility.copyAttributeValue(element, AXAttr::Children, children) != AXErr::Success || !children) return;
    auto list = children->arrayOfObjects<AXUIElement>();
    if (!list) return;
    for (const auto& child : *list) collectScrollAreas(rt, child, depth + 1, into);
}

void scroll(Runtime& rt, ProcessID pid, WindowID windowID, double deltaY, Point point) {
    queue(rt).async([&rt, pid, windowID, deltaY, point] { scrollStep(rt, pid, windowID, deltaY, point); });
}

void forget(Runtime& rt, WindowID windowID) {
    queue(rt).async([&rt, windowID] { rt.axScroller.cache.erase(windowID); });
}

}  // namespace loftwing::AXScroller
