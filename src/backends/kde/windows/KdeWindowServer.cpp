#include "backends/kde/windows/KdeWindowServer.h"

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

std::optional<std::vector<WindowListEntry>> KdeWindowServer::windowList(std::uint32_t options, WindowID relativeTo) {
    const KdeWindowList& list = source_.windows();
    if (options & WindowListOption::IncludingWindow) {
        std::vector<WindowListEntry> out;
        if (const KdeWindow* w = list.find(relativeTo); w && w->ready) out.push_back(list.entryFor(*w));
        return out;
    }
    return list.entries(options, std::nullopt);
}

std::optional<std::vector<WindowListEntry>> KdeWindowServer::windowListOfOwner(std::uint32_t options, ProcessID owner) {
    return source_.windows().entries(options & ~WindowListOption::IncludingWindow, owner);
}

std::optional<Value> KdeWindowServer::copyWindowInfo(std::uint32_t options, WindowID relativeTo) {
    return dictionaries(windowList(options, relativeTo));
}

std::optional<Value> KdeWindowServer::copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) {
    return dictionaries(windowListOfOwner(options, owner));
}

int KdeWindowServer::windowLevelForKey(WindowLevelKey key) {
    return key == WindowLevelKey::Floating ? KdeWindowLayer::Floating : KdeWindowLayer::Normal;
}

}  // namespace loftwing
