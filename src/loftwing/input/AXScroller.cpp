#include "loftwing/input/AXScroller.h"

#include "loftwing/app/Preferences.h"
#include "loftwing/commands/DecimalText.h"
#include "loftwing/input/EventForwarder.h"
#include "loftwing/pins/WindowLevelManager.h"

#include <algorithm>
#include <cmath>

namespace loftwing::AXScroller {

namespace {

std::string truncatedText(double v) { return std::to_string(DecimalText::truncated(v)); }

using Area = AXScrollerState::Area;
using ArrowArea = AXScrollerState::ArrowArea;

bool isItemViewRole(const std::optional<std::string>& role) { return role == "AXList" || role == "AXOutline"; }

// The frames of an item view's cells: its children less headers and the
// corner's panel.
std::vector<Rect> cellFrames(Runtime& rt, const AXElementRef& view) {
    std::vector<Rect> cells;
    std::optional<Value> children;
    if (rt.accessibility.copyAttributeValue(view, AXAttr::Children, children) != AXErr::Success || !children)
        return cells;
    auto list = children->arrayOfObjects<AXUIElement>();
    if (!list) return cells;
    for (const auto& child : *list) {
        auto role = AXRead::string(rt.accessibility, child, AXAttr::Role);
        if (!role || role->find("Header") != std::string::npos || *role == "AXGroup") continue;
        if (auto frame = AXRead::frame(rt.accessibility, child)) cells.push_back(*frame);
    }
    return cells;
}

std::string pointText(Point p) { return truncatedText(p.x) + "," + truncatedText(p.y); }

// The scroll areas whose vertical bar takes a value, each with its bar.
std::vector<Area> settableAreas(Runtime& rt, const std::vector<AXElementRef>& scrollAreas) {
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
    return areas;
}

// The item views whose bar is not in the tree, with where their arrows are.
std::vector<ArrowArea> arrowAreasOf(Runtime& rt, const std::vector<AXElementRef>& itemViews) {
    std::vector<ArrowArea> arrowAreas;
    for (const auto& view : itemViews) {
        auto frame = AXRead::frame(rt.accessibility, view);
        if (!frame) continue;
        if (auto arrows = arrowArea(*frame, cellFrames(rt, view))) arrowAreas.push_back(*arrows);
    }
    return arrowAreas;
}

// Says where the arrows are clicked, each time that changes for the window.
void logArrowAreas(Runtime& rt, WindowID windowID, const std::vector<ArrowArea>& arrowAreas) {
    if (arrowAreas.empty()) return;
    std::string arrows;
    for (const auto& a : arrowAreas) arrows += " " + pointText(a.up) + "/" + pointText(a.down);
    auto& lastLogged = rt.axScroller.lastLoggedArrows;
    auto logged = lastLogged.find(windowID);
    if (logged != lastLogged.end() && logged->second == arrows) return;
    wplog(rt.log, [&] {
        return "axscroll: " + std::to_string(arrowAreas.size()) +
               " item view(s) without a scroll bar in wid=" + std::to_string(windowID) +
               "; their bars' arrows are clicked at" + arrows;
    });
    lastLogged[windowID] = arrows;
}

// Says which areas were found, each time their sizes change for the window.
void logAreas(Runtime& rt, WindowID windowID, const std::vector<Area>& areas) {
    std::string shape;
    for (const auto& a : areas) {
        if (!shape.empty()) shape += ",";
        shape += truncatedText(a.frame.width()) + "x" + truncatedText(a.frame.height());
    }
    auto& lastLogged = rt.axScroller.lastLoggedShape;
    auto logged = lastLogged.find(windowID);
    if (!areas.empty() && (logged == lastLogged.end() || logged->second != shape)) {
        wplog(rt.log, [&] {
            std::string line = "axscroll: resolved " + std::to_string(areas.size()) +
                               " scrollable area(s) for wid=" + std::to_string(windowID) + ":";
            for (const auto& a : areas)
                line += " " + truncatedText(a.frame.width()) + "x" + truncatedText(a.frame.height()) + "@" +
                        truncatedText(a.frame.x()) + "," + truncatedText(a.frame.y());
            return line;
        });
        // Remembered whether or not it was logged.
        lastLogged[windowID] = shape;
    }
}

// The areas of a window: from the cache while it is young, otherwise searched.
std::optional<AXScrollerState::Resolved> resolveAreas(Runtime& rt, ProcessID pid, WindowID windowID) {
    auto& state = rt.axScroller;
    const TimePoint now = rt.mainLoop.now();
    if (auto it = state.cache.find(windowID); it != state.cache.end() && now - it->second.at < cacheLifetime)
        return it->second;

    auto window = WindowLevelManager::axWindow(rt, pid, windowID);
    if (!window) {
        wplog(rt.log, [&] { return "axscroll: no AX window for wid=" + std::to_string(windowID); });
        return std::nullopt;
    }
    rt.accessibility.setMessagingTimeout(window, messagingTimeout);
    std::vector<AXElementRef> scrollAreas;
    std::vector<AXElementRef> itemViews;
    collectScrollAreas(rt, window, 0, scrollAreas, &itemViews);

    std::vector<Area> areas = settableAreas(rt, scrollAreas);
    std::vector<ArrowArea> arrowAreas = arrowAreasOf(rt, itemViews);
    if (areas.empty() && arrowAreas.empty()) {
        wplog(rt.log, [&] {
            return "axscroll: no settable scroll bar in wid=" + std::to_string(windowID) +
                   "; scrolling unavailable here";
        });
        return std::nullopt;
    }
    logArrowAreas(rt, windowID, arrowAreas);
    state.cache[windowID] = AXScrollerState::Resolved{areas, arrowAreas, now};
    logAreas(rt, windowID, areas);
    return state.cache[windowID];
}

double areaOf(const Rect& r) { return r.width() * r.height(); }

void clickArrows(Runtime& rt, ProcessID pid, WindowID windowID, const ArrowArea& arrows, double deltaY) {
    double& remainder = rt.axScroller.arrowRemainder[windowID];
    const double lines = remainder + deltaY / pointsPerWheelLine * arrowClicksPerLine;
    const double whole = std::trunc(lines);
    remainder = lines - whole;
    const int clicks = static_cast<int>(std::min(std::fabs(whole), double(maxArrowClicks)));
    if (clicks == 0) return;
    // A positive delta moves towards the top.
    const Point at = whole > 0 ? arrows.up : arrows.down;
    rt.mainLoop.post([&rt, pid, windowID, at, clicks] {
        for (int i = 0; i < clicks; ++i) EventForwarder::postClick(rt, pid, windowID, at);
    });
}

void scrollStep(Runtime& rt, ProcessID pid, WindowID windowID, double deltaY, Point point) {
    auto resolved = resolveAreas(rt, pid, windowID);
    if (!resolved) return;
    // The smallest area holding the point (the earliest among equals), of
    // either kind.
    const Area* best = nullptr;
    for (const auto& a : resolved->areas) {
        if (!a.frame.contains(point)) continue;
        if (!best || areaOf(a.frame) < areaOf(best->frame)) best = &a;
    }
    const ArrowArea* arrows = nullptr;
    for (const auto& a : resolved->arrowAreas) {
        if (!a.frame.contains(point)) continue;
        if (!arrows || areaOf(a.frame) < areaOf(arrows->frame)) arrows = &a;
    }
    if (arrows && (!best || areaOf(arrows->frame) < areaOf(best->frame))) {
        clickArrows(rt, pid, windowID, *arrows, deltaY);
        return;
    }
    if (!best) return;
    const AXElementRef bar = best->bar;
    if (auto value = AXRead::number(rt.accessibility, bar, AXAttr::Value)) {
        // A positive delta moves towards the top. Where the bar tells its
        // step (Qt's: a line), a wheel line moves it by as many steps as a
        // notch does in Qt; otherwise by a fraction of its range.
        const auto increment = AXRead::number(rt.accessibility, bar, AXAttr::ValueIncrement);
        const double change = increment && *increment > 0
                                  ? deltaY / pointsPerWheelLine * arrowClicksPerLine * *increment
                                  : deltaY * Preferences::axScrollSensitivity(rt.defaults);
        const double next = std::min(std::max(*value - change, 0.0), 1.0);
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
    collectScrollAreas(rt, element, depth, into, nullptr);
}

void collectScrollAreas(Runtime& rt, const AXElementRef& element, int depth, std::vector<AXElementRef>& into,
                        std::vector<AXElementRef>* itemViews) {
    if (depth > maxSearchDepth) return;
    if (into.size() >= maxAreas) return;
    const auto role = AXRead::string(rt.accessibility, element, AXAttr::Role);
    if (role == kAXScrollAreaRole) into.push_back(element);
    if (itemViews && isItemViewRole(role)) {
        // Its children are its cells.
        if (itemViews->size() < maxAreas) itemViews->push_back(element);
        return;
    }
    std::optional<Value> children;
    if (rt.accessibility.copyAttributeValue(element, AXAttr::Children, children) != AXErr::Success || !children) return;
    auto list = children->arrayOfObjects<AXUIElement>();
    if (!list) return;
    for (const auto& child : *list) collectScrollAreas(rt, child, depth + 1, into, itemViews);
}

std::optional<ArrowArea> arrowArea(const Rect& view, const std::vector<Rect>& cells) {
    if (cells.empty() || view.isEmpty()) return std::nullopt;
    // A bar shows only while the cells overflow the view.
    const bool overflows = std::any_of(cells.begin(), cells.end(),
                                       [&](const Rect& c) { return c.minY() < view.minY() || c.maxY() > view.maxY(); });
    if (!overflows) return std::nullopt;
    // The first row's right edge is the viewport's where its cells fill it
    // (a list, a tree's one column); wider cells mean a horizontal bar too.
    double right = cells.front().maxX();
    for (const auto& c : cells)
        if (c.minY() == cells.front().minY()) right = std::max(right, c.maxX());
    const double inner = view.maxX() - 1;
    const double measured = inner - right;
    double width = defaultBarWidth;
    bool horizontalBar = false;
    if (measured >= 6 && measured <= 40) width = measured;
    else if (measured < 6) horizontalBar = true;
    const double x = inner - width / 2;
    const double top = view.minY() + 1, bottom = view.maxY() - 1 - (horizontalBar ? width : 0);
    return ArrowArea{view, Point{x, top + width / 2}, Point{x, bottom - width / 2}};
}

void scroll(Runtime& rt, ProcessID pid, WindowID windowID, double deltaY, Point point) {
    queue(rt).async([&rt, pid, windowID, deltaY, point] { scrollStep(rt, pid, windowID, deltaY, point); });
}

void forget(Runtime& rt, WindowID windowID) {
    queue(rt).async([&rt, windowID] {
        rt.axScroller.cache.erase(windowID);
        rt.axScroller.arrowRemainder.erase(windowID);
    });
}

}  // namespace loftwing::AXScroller
