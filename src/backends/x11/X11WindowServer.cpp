#include "backends/x11/X11WindowServer.h"

namespace loftwing {

Dictionary X11WindowServer::entryFor(const X11ClientWindow& w, std::optional<std::uint32_t> currentDesktop) {
    Dictionary d{
        {WindowInfoKey::Number, Value(static_cast<std::uint32_t>(w.id))},
        {WindowInfoKey::OwnerPID, Value(w.owner.pid)},
        {WindowInfoKey::Layer, Value(w.layer)},
        {WindowInfoKey::Bounds, Value(Dictionary{{"X", Value(w.bounds.x())},
                                                 {"Y", Value(w.bounds.y())},
                                                 {"Width", Value(w.bounds.width())},
                                                 {"Height", Value(w.bounds.height())}})},
    };
    if (w.name) d.insert_or_assign(WindowInfoKey::Name, Value(*w.name));
    const char* offscreen = w.offscreenCause(currentDesktop);
    d.insert_or_assign(WindowInfoKey::IsOnscreen, Value(offscreen == nullptr));
    if (offscreen) d.insert_or_assign(WindowInfoKey::OffscreenCause, Value(std::string(offscreen)));
    return d;
}

std::optional<Value> X11WindowServer::copyWindowInfo(std::uint32_t options, WindowID relativeTo) {
    if (options & WindowListOption::IncludingWindow) {
        Array out;
        if (relativeTo != kNullWindowID)
            if (auto w = clients_.window(relativeTo)) {
                Dictionary entry = entryFor(*w, clients_.cache().rootState().currentDesktop);
                if (pings_)
                    if (auto answers = pings_->responding(w->id, w->answersPing))
                        entry.insert_or_assign(WindowInfoKey::IsResponding, Value(*answers));
                out.push_back(Value(std::move(entry)));
            }
        return Value(std::move(out));
    }
    return list(options, std::nullopt);
}

std::optional<Value> X11WindowServer::copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) {
    return list(options & ~WindowListOption::IncludingWindow, owner);
}

std::optional<Value> X11WindowServer::list(std::uint32_t options, std::optional<ProcessID> owner) {
    auto snap = clients_.snapshot();
    if (!snap) return std::nullopt;
    Array out;
    for (const auto& w : snap->windows) {
        if (owner && w.owner.pid != *owner) continue;
        if ((options & WindowListOption::ExcludeDesktopElements) && w.desktopElement) continue;
        if ((options & WindowListOption::OnScreenOnly) && !w.onScreen(snap->currentDesktop)) continue;
        out.push_back(Value(entryFor(w, snap->currentDesktop)));
    }
    return Value(std::move(out));
}

int X11WindowServer::windowLevelForKey(WindowLevelKey key) {
    return key == WindowLevelKey::Floating ? X11WindowLayer::Floating : X11WindowLayer::Normal;
}

}  // namespace loftwing
