#include "backends/x11/windows/X11WindowServer.h"

namespace loftwing {

WindowListEntry X11WindowServer::entryFor(const X11ClientWindow& w, std::optional<std::uint32_t> currentDesktop) {
    WindowListEntry e;
    e.number = w.id;
    e.ownerPID = w.owner.pid;
    e.layer = w.layer;
    e.name = w.name;
    e.bounds = w.bounds;
    const char* offscreen = w.offscreenCause(currentDesktop);
    e.isOnscreen = offscreen == nullptr;
    if (offscreen) e.offscreenCause = offscreen;
    return e;
}

std::optional<std::vector<WindowListEntry>> X11WindowServer::windowList(std::uint32_t options, WindowID relativeTo) {
    if (options & WindowListOption::IncludingWindow) {
        std::vector<WindowListEntry> out;
        if (relativeTo != kNullWindowID)
            if (auto w = clients_.window(relativeTo)) {
                WindowListEntry entry = entryFor(*w, clients_.cache().rootState().currentDesktop);
                if (pings_) entry.isResponding = pings_->responding(w->id, w->answersPing);
                out.push_back(std::move(entry));
            }
        return out;
    }
    return list(options, std::nullopt);
}

std::optional<std::vector<WindowListEntry>> X11WindowServer::windowListOfOwner(std::uint32_t options, ProcessID owner) {
    return list(options & ~WindowListOption::IncludingWindow, owner);
}

std::optional<Value> X11WindowServer::copyWindowInfo(std::uint32_t options, WindowID relativeTo) {
    return dictionaries(windowList(options, relativeTo));
}

std::optional<Value> X11WindowServer::copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) {
    return dictionaries(windowListOfOwner(options, owner));
}

std::optional<std::vector<WindowListEntry>> X11WindowServer::list(std::uint32_t options,
                                                                  std::optional<ProcessID> owner) {
    auto snap = clients_.snapshot();
    if (!snap) return std::nullopt;
    std::vector<WindowListEntry> out;
    for (const auto& w : snap->windows) {
        if (owner && w.owner.pid != *owner) continue;
        if ((options & WindowListOption::ExcludeDesktopElements) && w.desktopElement) continue;
        if ((options & WindowListOption::OnScreenOnly) && !w.onScreen(snap->currentDesktop)) continue;
        out.push_back(entryFor(w, snap->currentDesktop));
    }
    return out;
}

std::optional<Value> X11WindowServer::dictionaries(const std::optional<std::vector<WindowListEntry>>& entries) {
    if (!entries) return std::nullopt;
    Array out;
    out.reserve(entries->size());
    for (const WindowListEntry& e : *entries) out.push_back(Value(e.dictionary()));
    return Value(std::move(out));
}

int X11WindowServer::windowLevelForKey(WindowLevelKey key) {
    return key == WindowLevelKey::Floating ? X11WindowLayer::Floating : X11WindowLayer::Normal;
}

}  // namespace loftwing
