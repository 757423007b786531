#include "loftwing/pins/WindowLevelManager.h"

#include "platform/desktop/WindowListEntry.h"

#include <cmath>

namespace loftwing::WindowLevelManager {

namespace {

// Does this element show that window? Queries the window list anew each time.
bool matchesWindowID(Runtime& rt, const AXElementRef& axWindow, ProcessID pid, WindowID targetWID) {
    auto frame = AXRead::frame(rt.accessibility, axWindow);
    if (!frame) return false;
    const auto entries = rt.windowServer.windowList(
        WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, kNullWindowID);
    if (!entries) return false;
    for (const WindowListEntry& e : *entries) {
        if (e.number != targetWID) continue;
        if (e.ownerPID != pid) continue;
        const auto& b = e.bounds;
        if (!b) continue;
        if (std::fabs(frame->x() - b->x()) < windowFrameTolerance &&
            std::fabs(frame->y() - b->y()) < windowFrameTolerance &&
            std::fabs(frame->width() - b->width()) < windowFrameTolerance &&
            std::fabs(frame->height() - b->height()) < windowFrameTolerance)
            return true;
    }
    return false;
}

struct WindowsCopy {
    AXError error = AXErr::Success;
    std::optional<std::vector<AXElementRef>> windows;
};

WindowsCopy copyWindows(Runtime& rt, ProcessID pid) {
    WindowsCopy out;
    auto app = rt.accessibility.createApplication(pid);
    if (!app) {
        out.error = AXErr::InvalidUIElement;
        return out;
    }
    std::optional<Value> v;
    out.error = rt.accessibility.copyAttributeValue(app, AXAttr::Windows, v);
    if (out.error != AXErr::Success || !v) return out;
    if (auto list = v->arrayOfObjects<AXUIElement>()) out.windows = std::move(*list);
    return out;
}

}  // namespace

AXElementRef axWindow(Runtime& rt, ProcessID pid, WindowID windowID) {
    auto copy = copyWindows(rt, pid);
    if (!copy.windows) return nullptr;
    for (const auto& w : *copy.windows)
        if (matchesWindowID(rt, w, pid, windowID)) return w;
    return nullptr;
}

void raiseWindow(Runtime& rt, ProcessID pid, WindowID windowID, bool activate) {
    const bool trusted = rt.accessibility.isProcessTrusted();
    auto copy = copyWindows(rt, pid);
    if (!copy.windows) {
        wplog(rt.log, [&] {
            return "raiseWindow: could not get windows for pid=" + std::to_string(pid) +
                   " axErr=" + std::to_string(copy.error) + " trusted=" + (trusted ? "true" : "false");
        });
        return;
    }
    for (const auto& w : *copy.windows) {
        if (!matchesWindowID(rt, w, pid, windowID)) continue;
        const AXError result = rt.accessibility.performAction(w, kAXRaiseAction);
        wplog(rt.log, [&] {
            return "raiseWindow: AXRaise wid=" + std::to_string(windowID) + " pid=" + std::to_string(pid) +
                   " result=" + std::to_string(result);
        });
        if (activate) {
            if (auto app = rt.workspace.runningApplication(pid)) {
                rt.workspace.activate(pid, 0);
                wplog(rt.log, [&] { return "raiseWindow: activated app '" + app->localizedName.value_or("?") + "'"; });
            }
        }
        return;
    }
    wplog(rt.log, [&] {
        return "raiseWindow: no AX window matched wid=" + std::to_string(windowID) + " pid=" + std::to_string(pid) +
               "; doing nothing";
    });
}

}  // namespace loftwing::WindowLevelManager
