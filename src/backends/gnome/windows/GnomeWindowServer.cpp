#include "backends/gnome/windows/GnomeWindowServer.h"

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

std::optional<std::vector<WindowListEntry>> GnomeWindowServer::windowList(std::uint32_t options, WindowID relativeTo) {
    const GnomeWindowList& list = source_.windows();
    if (options & WindowListOption::IncludingWindow) {
        std::vector<WindowListEntry> out;
        if (const GnomeWindow* w = list.find(relativeTo)) out.push_back(GnomeWindowList::entryFor(*w));
        return out;
    }
    return list.entries(options, std::nullopt);
}

std::optional<std::vector<WindowListEntry>> GnomeWindowServer::windowListOfOwner(std::uint32_t options,
                                                                                 ProcessID owner) {
    return source_.windows().entries(options & ~WindowListOption::IncludingWindow, owner);
}

std::optional<Value> GnomeWindowServer::copyWindowInfo(std::uint32_t options, WindowID relativeTo) {
    return dictionaries(windowList(options, relativeTo));
}

std::optional<Value> GnomeWindowServer::copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) {
    return dictionaries(windowListOfOwner(options, owner));
}

int GnomeWindowServer::windowLevelForKey(WindowLevelKey key) {
    return key == WindowLevelKey::Floating ? GnomeWindowLayer::Floating : GnomeWindowLayer::Normal;
}

}  // namespace loftwing
