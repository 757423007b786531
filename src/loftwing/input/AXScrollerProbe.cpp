// The scrolling probe: a diagnostic that tells, in the debug log, whether a
// window can be scrolled through accessibility without stealing focus. It
// moves the window's first scroll area by a tenth of its range, waits, and
// checks whether the position changed and whether the frontmost application
// did. The position is not restored.
//
// The accessibility work runs on the scroller's queue; the workspace belongs
// to the main loop, so the frontmost application is read there: once before
// the work is queued, and once after the wait, when the queue hands the
// outcome back.

#include "loftwing/app/Preferences.h"
#include "loftwing/input/AXScroller.h"
#include "loftwing/pins/WindowLevelManager.h"
#include "platform/base/Sleeper.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace loftwing::AXScroller {

namespace {

constexpr double kStep = 0.1;      // of the bar's range
constexpr double kNearEnd = 0.15;  // within this much of the end the step goes backwards
constexpr double kSettleSeconds = 0.2;

std::string fourDecimals(std::optional<double> v) {
    if (!v) return "nil";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", *v);
    return buf;
}

std::string frontmostName(Runtime& rt) {
    auto app = rt.workspace.frontmostApplication();
    return app && app->localizedName ? *app->localizedName : "?";
}

void settle(Runtime& rt) {
    if (rt.sleeper) rt.sleeper->sleepFor(kSettleSeconds);
    else std::this_thread::sleep_for(std::chrono::microseconds(200000));
}

void logLine(Runtime& rt, const std::string& line) {
    wplog(rt.log, [&] { return line; });
}

// On the main loop, after the queue's wait: whether focus moved meanwhile.
void conclude(Runtime& rt, bool moved, std::optional<double> after, const std::string& before) {
    const std::string afterFront = frontmostName(rt);
    logLine(rt, "axprobe: value after=" + fourDecimals(after) + " moved=" + (moved ? "true" : "false") +
                    " frontmost=" + afterFront + " (was " + before + ")");
    if (!moved) logLine(rt, "axprobe: RESULT \u2014 the set was accepted but nothing moved. This route is closed.");
    else if (afterFront != before)
        logLine(rt, "axprobe: RESULT \u2014 scrolled, but the frontmost app CHANGED. Focus was stolen.");
    else logLine(rt, "axprobe: RESULT \u2014 SCROLLED, and focus did not move. This route WORKS.");
}

// On the scroller's queue; `before` was read on the main loop.
void run(Runtime& rt, ProcessID pid, WindowID windowID, const std::string& before) {
    auto log = [&rt](const std::string& line) { logLine(rt, line); };
    auto& ax = rt.accessibility;

    log("axprobe: START pid=" + std::to_string(pid) + " wid=" + std::to_string(windowID) + " frontmost=" + before);

    auto window = WindowLevelManager::axWindow(rt, pid, windowID);
    if (!window) {
        log("axprobe: could not find the AX window \u2014 cannot proceed");
        return;
    }
    ax.setMessagingTimeout(window, messagingTimeout);
    std::vector<AXElementRef> areas;
    collectScrollAreas(rt, window, 0, areas);
    log("axprobe: found " + std::to_string(areas.size()) + " AXScrollArea(s)");
    if (areas.empty()) {
        log("axprobe: RESULT \u2014 no scroll area in this window. Nothing to drive.");
        return;
    }

    // The first area found, not the one under the pointer.
    auto bar = AXRead::element(ax, areas.front(), AXAttr::VerticalScrollBar);
    if (!bar) {
        log("axprobe: RESULT \u2014 scroll area has no vertical scroll bar.");
        return;
    }

    bool settable = false;
    const AXError settableErr = ax.isAttributeSettable(bar, AXAttr::Value, settable);
    const auto value = AXRead::number(ax, bar, AXAttr::Value);
    const auto minValue = AXRead::number(ax, bar, AXAttr::MinValue);
    const auto maxValue = AXRead::number(ax, bar, AXAttr::MaxValue);
    log("axprobe: scrollbar value=" + fourDecimals(value) + " min=" + fourDecimals(minValue) +
        " max=" + fourDecimals(maxValue) + " settable=" + (settable ? "true" : "false") +
        " (err=" + std::to_string(settableErr) + ")");
    if (!settable || !value) {
        log("axprobe: RESULT \u2014 the scroll position is NOT settable. This route is closed.");
        return;
    }

    const double max = maxValue.value_or(1.0);
    const double min = minValue.value_or(0.0);
    const double range = max - min;
    if (!(range > 0)) {
        log("axprobe: RESULT \u2014 zero scroll range, nothing to move.");
        return;
    }

    const double target = (max - kNearEnd * range) > *value ? *value + range * kStep : *value - range * kStep;
    const AXError setErr = ax.setAttributeValue(bar, AXAttr::Value, Value(target));
    log("axprobe: set value " + fourDecimals(value) + " -> " + fourDecimals(target) +
        " result=" + std::to_string(setErr));

    settle(rt);  // the queue waits meanwhile

    const auto after = AXRead::number(ax, bar, AXAttr::Value);
    const bool moved = after.value_or(*value) != *value;
    rt.mainLoop.post([&rt, moved, after, before] { conclude(rt, moved, after, before); });
}

}  // namespace

void probe(Runtime& rt, ProcessID pid, WindowID windowID) {
    if (!rt.defaults.boolForKey(PreferenceKey::axScrollProbe)) return;
    queue(rt).async([&rt, pid, windowID, before = frontmostName(rt)] { run(rt, pid, windowID, before); });
}

}  // namespace loftwing::AXScroller
