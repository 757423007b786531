#include "loftwing/WindowDetector.h"

#include <cmath>

namespace loftwing::WindowDetector {

namespace {

constexpr double kFrameTolerance = 2.0;  // strictly below

struct Candidate {
    WindowID number;
    const Dictionary* entry;
};

// The entries that belong to pid, have a window number and sit at layer 0,
// front to back.
std::vector<Candidate> candidates(const std::vector<const Dictionary*>& entries, ProcessID pid) {
    std::vector<Candidate> out;
    for (const Dictionary* e : entries) {
        const Value* owner = find(*e, WindowInfoKey::OwnerPID);
        auto ownerPID = owner ? owner->int32Value() : std::nullopt;
        if (!ownerPID || *ownerPID != pid) continue;
        const Value* number = find(*e, WindowInfoKey::Number);
        auto wid = number ? number->uint32Value() : std::nullopt;
        if (!wid) continue;
        const Value* layer = find(*e, WindowInfoKey::Layer);
        auto lay = layer ? layer->integerValue() : std::nullopt;
        if (!lay || *lay != 0) continue;
        out.push_back({*wid, e});
    }
    return out;
}

std::string nameOf(const Dictionary& entry) {
    const Value* name = find(entry, WindowInfoKey::Name);
    const std::string* s = name ? name->stringValue() : nullptr;
    return s ? *s : std::string();
}

bool framesAgree(const Rect& a, const Rect& b) {
    return std::fabs(a.x() - b.x()) < kFrameTolerance && std::fabs(a.y() - b.y()) < kFrameTolerance &&
           std::fabs(a.absWidth() - b.absWidth()) < kFrameTolerance &&
           std::fabs(a.absHeight() - b.absHeight()) < kFrameTolerance;
}

}  // namespace

std::optional<ForeignWindow> getFrontmostForeignWindow(Runtime& rt) {
    auto app = rt.workspace.frontmostApplication();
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

    auto list = rt.windowServer.copyWindowInfo(
        WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, kNullWindowID);
    if (!list) return std::nullopt;
    auto entries = list->arrayOfDictionaries();
    if (!entries) return std::nullopt;

    const std::string ownerName = app->localizedName.value_or("Unknown");
    const auto found = candidates(*entries, pid);
    auto result = [&](const Candidate& c) {
        return ForeignWindow{c.number, pid, ownerName, nameOf(*c.entry)};
    };

    if (focusedTitle && !focusedTitle->empty())
        for (const auto& c : found)
            if (nameOf(*c.entry) == *focusedTitle) return result(c);
    if (focusedFrame)
        for (const auto& c : found)
            if (auto b = windowBounds(*c.entry); b && framesAgree(*b, *focusedFrame)) return result(c);
    if (!found.empty()) return result(found.front());
    return std::nullopt;
}

std::set<WindowID> allOnScreenWindowIDs(Runtime& rt) {
    std::set<WindowID> ids;
    auto list = rt.windowServer.copyWindowInfo(WindowListOption::ExcludeDesktopElements, kNullWindowID);
    if (!list) return ids;
    auto entries = list->arrayOfDictionaries();
    if (!entries) return ids;
    for (const Dictionary* e : *entries) {
        const Value* number = find(*e, WindowInfoKey::Number);
        auto wid = number ? number->uint32Value() : std::nullopt;
        const Value* layer = find(*e, WindowInfoKey::Layer);
        auto lay = layer ? layer->integerValue() : std::nullopt;
        if (wid && lay && *lay >= 0) ids.insert(*wid);
    }
    return ids;
}

}  // namespace loftwing::WindowDetector
