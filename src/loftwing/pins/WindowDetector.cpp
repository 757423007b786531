#include "loftwing/pins/WindowDetector.h"

#include "platform/desktop/WindowListEntry.h"

#include <cmath>

namespace loftwing::WindowDetector {

namespace {

struct Candidate {
    WindowID number;
    const WindowListEntry* entry;
};

// The entries that belong to pid, have a window number and sit at layer 0,
// front to back.
std::vector<Candidate> candidates(const std::vector<WindowListEntry>& entries, ProcessID pid) {
    std::vector<Candidate> out;
    for (const WindowListEntry& e : entries) {
        if (e.ownerPID != pid) continue;
        if (!e.number) continue;
        if (e.layer != 0) continue;
        out.push_back({*e.number, &e});
    }
    return out;
}

// A missing or non-string name counts as empty.
std::string nameOf(const WindowListEntry& entry) { return entry.name.value_or(std::string()); }

bool framesAgree(const Rect& a, const Rect& b) {
    return std::fabs(a.x() - b.x()) < focusedFrameTolerance && std::fabs(a.y() - b.y()) < focusedFrameTolerance &&
           std::fabs(a.absWidth() - b.absWidth()) < focusedFrameTolerance &&
           std::fabs(a.absHeight() - b.absHeight()) < focusedFrameTolerance;
}

}  // namespace

std::optional<ForeignWindow> getFrontmostForeignWindow(Runtime& rt) {
    const auto app = rt.workspace.frontmostApplication();
    return getFrontmostForeignWindow(rt, app.get());
}

std::optional<ForeignWindow> getFrontmostForeignWindow(Runtime& rt, const RunningApplication* app) {
    if (!app) return std::nullopt;
    if (app->processIdentifier == rt.system.processIdentifier()) return std::nullopt;
    const ProcessID pid = app->processIdentifier;

    std::optional<std::string> focusedTitle;
    std::optional<Rect> focusedFrame;
    if (auto appElement = rt.accessibility.createApplication(pid)) {
        if (auto focused = AXRead::element(rt.accessibility, appElement, AXAttr::FocusedWindow)) {
            focusedTitle = AXRead::string(rt.accessibility, focused, AXAttr::Title);
            focusedFrame = AXRead::frame(rt.accessibility, focused);
        }
    }

    // Only the application's own entries: the candidates are among them.
    const auto entries = rt.windowServer.windowListOfOwner(
        WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, pid);
    if (!entries) return std::nullopt;

    const std::string ownerName = app->localizedName.value_or("Unknown");
    const auto found = candidates(*entries, pid);
    auto result = [&](const Candidate& c) { return ForeignWindow{c.number, pid, ownerName, nameOf(*c.entry)}; };

    if (focusedTitle && !focusedTitle->empty())
        for (const auto& c : found)
            if (nameOf(*c.entry) == *focusedTitle) return result(c);
    if (focusedFrame)
        for (const auto& c : found)
            if (const auto& b = c.entry->bounds; b && framesAgree(*b, *focusedFrame)) return result(c);
    if (!found.empty()) return result(found.front());
    return std::nullopt;
}

std::vector<Rect> ownActiveWindowBounds(Runtime& rt) {
    const auto app = rt.workspace.frontmostApplication();
    return ownActiveWindowBounds(rt, app.get());
}

std::vector<Rect> ownActiveWindowBounds(Runtime& rt, const RunningApplication* app) {
    const ProcessID self = rt.system.processIdentifier();
    if (!app || app->processIdentifier != self) return {};
    const auto entries = rt.windowServer.windowListOfOwner(
        WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, self);
    std::vector<Rect> out;
    if (!entries) return out;
    for (const Candidate& c : candidates(*entries, self))
        if (c.entry->bounds) out.push_back(*c.entry->bounds);
    return out;
}

std::map<WindowID, Rect> onScreenBoundsOf(Runtime& rt, const std::set<ProcessID>& owners) {
    std::map<WindowID, Rect> out;
    for (ProcessID owner : owners) {
        const auto entries = rt.windowServer.windowListOfOwner(
            WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, owner);
        if (!entries) continue;
        for (const WindowListEntry& e : *entries)
            if (e.number && e.bounds) out.emplace(*e.number, *e.bounds);
    }
    return out;
}

namespace {

std::set<WindowID> idsAtNonNegativeLayers(const std::optional<std::vector<WindowListEntry>>& entries) {
    std::set<WindowID> ids;
    if (!entries) return ids;
    for (const WindowListEntry& e : *entries)
        if (e.number && e.layer && *e.layer >= 0) ids.insert(*e.number);
    return ids;
}

}  // namespace

std::vector<ForeignWindow> onScreenForeignWindows(Runtime& rt) {
    std::vector<ForeignWindow> out;
    const auto entries = rt.windowServer.windowList(
        WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, kNullWindowID);
    if (!entries) return out;
    const ProcessID self = rt.system.processIdentifier();
    std::map<ProcessID, std::string> names;
    for (const WindowListEntry& e : *entries) {
        if (!e.number || !e.ownerPID || e.layer != 0 || *e.ownerPID == self) continue;
        auto name = names.find(*e.ownerPID);
        if (name == names.end()) {
            const auto app = rt.workspace.runningApplication(*e.ownerPID);
            name = names.emplace(*e.ownerPID, app ? app->localizedName.value_or("Unknown") : "Unknown").first;
        }
        out.push_back(ForeignWindow{*e.number, *e.ownerPID, name->second, nameOf(e)});
    }
    return out;
}

std::set<WindowID> allOnScreenWindowIDs(Runtime& rt) {
    return idsAtNonNegativeLayers(rt.windowServer.windowList(WindowListOption::ExcludeDesktopElements, kNullWindowID));
}

std::set<WindowID> windowIDsOf(Runtime& rt, ProcessID owner) {
    return idsAtNonNegativeLayers(rt.windowServer.windowListOfOwner(WindowListOption::ExcludeDesktopElements, owner));
}

}  // namespace loftwing::WindowDetector
