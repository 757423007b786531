#include "backends/wayland/windows/WaylandWindowServer.h"

namespace loftwing {

namespace {

std::optional<Value> dictionaries(const std::optional<std::vector<WindowListEntry>>& entries) {
    if (!entries) return std::nullopt;
    Array out;
    out.reserve(entries->size());
    for (const WindowListEntry& e : *entries) out.push_back(Value(e.dictionary()));
    return Value(std::move(out));
}

}  // namespace

std::optional<std::vector<WindowListEntry>> WaylandWindowServer::windowList(std::uint32_t options,
                                                                            WindowID relativeTo) {
    if (options & WindowListOption::IncludingWindow) {
        std::vector<WindowListEntry> out;
        if (std::optional<WindowListEntry> e = source_.entryOf(relativeTo)) out.push_back(std::move(*e));
        return out;
    }
    return source_.entries(options, std::nullopt);
}

std::optional<std::vector<WindowListEntry>> WaylandWindowServer::windowListOfOwner(std::uint32_t options,
                                                                                   ProcessID owner) {
    return source_.entries(options & ~WindowListOption::IncludingWindow, owner);
}

std::optional<Value> WaylandWindowServer::copyWindowInfo(std::uint32_t options, WindowID relativeTo) {
    return dictionaries(windowList(options, relativeTo));
}

std::optional<Value> WaylandWindowServer::copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) {
    return dictionaries(windowListOfOwner(options, owner));
}

int WaylandWindowServer::windowLevelForKey(WindowLevelKey key) {
    return key == WindowLevelKey::Floating ? WaylandWindowLayer::Floating : WaylandWindowLayer::Normal;
}

}  // namespace loftwing
