#include "loftwing/pins/PinMemory.h"

#include "kestrin/WhileAlive.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/overlay/OverlayCrop.h"
#include "loftwing/overlay/OverlayOptions.h"
#include "loftwing/pins/WindowDetector.h"

#include <algorithm>
#include <cmath>

namespace loftwing {

namespace {

std::optional<double> number(const Dictionary& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    const auto n = it->second.numberValue();
    if (!n || !std::isfinite(*n) || it->second.kind() == Value::Kind::Bool) return std::nullopt;
    return n;
}

std::optional<bool> boolean(const Dictionary& d, const char* key) {
    const auto it = d.find(key);
    return it == d.end() || it->second.kind() != Value::Kind::Bool ? std::nullopt : it->second.boolValue();
}

std::optional<std::string> text(const Dictionary& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end() || !it->second.stringValue()) return std::nullopt;
    return *it->second.stringValue();
}

// The windows the log names: the program and the title, on one line.
std::string named(const PinMemory::Entry& e) { return "owner=\"" + e.owner + "\" title=\"" + e.title + "\""; }

}  // namespace

std::shared_ptr<PinMemory> PinMemory::create(Runtime& rt, PinnedWindowTracker& tracker) {
    return std::shared_ptr<PinMemory>(new PinMemory(rt, tracker));
}

PinMemory::~PinMemory() { stopLooking(); }

bool PinMemory::isOn() const { return rt_.defaults.boolForKey(PreferenceKey::rememberPinnedWindows); }

void PinMemory::start() {
    observe();
    if (!isOn()) return;
    entries_ = read(rt_.defaults.objectForKey(storeKey));
    if (entries_.empty()) return;
    wplog(rt_.log, [&] { return "pins: looking for " + std::to_string(entries_.size()) + " remembered windows"; });
    startedAt_ = rt_.mainLoop.now();
    lookForWindows();
    if (std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.windowID; }))
        lookTimer_ = rt_.mainLoop.repeating(lookInterval, RunLoopMode::Default,
                                            whileAlive(weak_from_this(), &PinMemory::lookForWindows));
}

void PinMemory::observe() {
    std::weak_ptr<PinMemory> weak = weak_from_this();
    tracker_.onUnpinned = whileAlive(weak, &PinMemory::unpinned);
    // A copy's state changed: its entry follows.
    for (const char* name : {OverlayOptions::didChangeNotification, OverlayCrop::didChangeNotification,
                             Overlay::placementDidChangeNotification}) {
        observers_.push_back(rt_.defaultCenter.addObserver(
            name, whileAlive(weak, [](PinMemory& self, const Notification& n) {
                const Dictionary* info = n.userInfo ? n.userInfo->dictionaryValue() : nullptr;
                const auto window = info && info->contains("window") ? info->at("window").uint32Value() : std::nullopt;
                if (!window) return;
                self.refresh(*window);
                self.save();
            })));
    }
}

void PinMemory::pinsChanged() {
    // A window pinned now has an entry; one that is no longer pinned (it
    // closed, its program quit, the program ends) waits for the next start.
    for (Entry& e : entries_)
        if (e.windowID && !tracker_.isPinned(*e.windowID)) e.windowID.reset();
    // With the setting off, a window that went is not kept for anything.
    if (!isOn()) std::erase_if(entries_, [](const Entry& e) { return !e.windowID; });
    for (const PinnedWindow& p : tracker_.pinnedWindows()) {
        const bool known = std::any_of(entries_.begin(), entries_.end(),
                                       [&](const Entry& e) { return e.windowID == p.windowID; });
        if (known) continue;
        Entry e;
        e.owner = p.ownerName;
        e.title = p.windowTitle;
        e.windowID = p.windowID;
        entries_.push_back(std::move(e));
        refresh(p.windowID);
    }
    save();
}

void PinMemory::unpinned(const std::vector<PinnedWindow>& windows) {
    for (const PinnedWindow& p : windows)
        std::erase_if(entries_, [&](const Entry& e) { return e.windowID == p.windowID; });
    // The change of the pinned set that follows writes the list.
}

void PinMemory::refresh(WindowID windowID) {
    const auto copy = tracker_.overlayFor(windowID);
    if (!copy) return;
    for (Entry& e : entries_) {
        if (e.windowID != windowID) continue;
        e.placement = copy->placement();
        e.crop = copy->crop().region();
        e.opacityPercent = copy->options().opacityPercent();
        e.clickThrough = copy->options().clickThrough();
        e.keepsProportions = copy->options().keepsProportions();
    }
}

void PinMemory::save() {
    if (restoring_ || !isOn()) return;
    for (const PinnedWindow& p : tracker_.pinnedWindows()) refresh(p.windowID);
    const Value list = describe(entries_);
    if (rt_.defaults.objectForKey(storeKey) != list) rt_.defaults.setObject(storeKey, list);
}

void PinMemory::settingChanged() {
    if (isOn()) {
        pinsChanged();
        return;
    }
    // Off: what is stored is forgotten, and nothing is restored any more.
    stopLooking();
    std::erase_if(entries_, [](const Entry& e) { return !e.windowID; });
    if (rt_.defaults.objectForKey(storeKey)) rt_.defaults.removeObjectForKey(storeKey);
}

void PinMemory::lookForWindows() {
    const bool late = startedAt_ && rt_.mainLoop.now() - *startedAt_ >= restoreSeconds;
    if (late || !isOn()) {
        // Whatever has not appeared within the minute is forgotten.
        for (const Entry& e : entries_)
            if (!e.windowID) wplog(rt_.log, [&] { return "pins: forgot a window that did not appear: " + named(e); });
        std::erase_if(entries_, [](const Entry& e) { return !e.windowID; });
        stopLooking();
        save();
        return;
    }
    std::vector<ForeignWindow> free = WindowDetector::onScreenForeignWindows(rt_);
    std::erase_if(free, [&](const ForeignWindow& w) { return tracker_.isPinned(w.windowID); });
    bool waiting = false;
    for (Entry& e : entries_) {
        if (e.windowID) continue;
        const auto found = match(e, free);
        if (!found) {
            waiting = true;
            continue;
        }
        std::erase_if(free, [&](const ForeignWindow& w) { return w.windowID == found->windowID; });
        restore(e, *found);
    }
    if (!waiting) stopLooking();
}

void PinMemory::restore(Entry& entry, const ForeignWindow& window) {
    const Entry remembered = entry;
    // Known before the pin, so that the change of the pinned set finds it;
    // remembered from now on by the names it has now.
    entry.windowID = window.windowID;
    entry.owner = window.ownerName;
    entry.title = window.windowTitle;
    restoring_ = true;
    tracker_.pin(window);
    restoring_ = false;
    const auto copy = tracker_.overlayFor(window.windowID);
    if (!copy) return;
    copy->options().setOpacityPercent(remembered.opacityPercent);
    copy->options().setClickThrough(remembered.clickThrough);
    copy->options().setKeepsProportions(remembered.keepsProportions);
    if (remembered.crop) copy->crop().set(*remembered.crop);
    copy->restorePlacement(remembered.placement);
    wplog(rt_.log, [&] { return "pins: pinned again wid=" + std::to_string(window.windowID) + " " + named(entry); });
    save();
}

void PinMemory::stopLooking() {
    if (lookTimer_) lookTimer_->invalidate();
    lookTimer_.reset();
}

std::optional<ForeignWindow> PinMemory::match(const Entry& entry, const std::vector<ForeignWindow>& onScreen) {
    for (const ForeignWindow& w : onScreen)
        if (w.ownerName == entry.owner && w.windowTitle == entry.title) return w;
    std::optional<ForeignWindow> only;
    for (const ForeignWindow& w : onScreen) {
        if (w.ownerName != entry.owner) continue;
        if (only) return std::nullopt;  // more than one: none is the one
        only = w;
    }
    return only;
}

Value PinMemory::describe(const std::vector<Entry>& entries) {
    Array list;
    for (const Entry& e : entries) {
        Dictionary d{{"owner", Value(e.owner)},
                     {"title", Value(e.title)},
                     {"opacity", Value(e.opacityPercent)},
                     {"clickThrough", Value(e.clickThrough)},
                     {"keepsProportions", Value(e.keepsProportions)}};
        if (e.placement.topLeft) {
            d.emplace("x", Value(e.placement.topLeft->x));
            d.emplace("y", Value(e.placement.topLeft->y));
        }
        if (e.placement.size) {
            d.emplace("width", Value(e.placement.size->width));
            d.emplace("height", Value(e.placement.size->height));
        }
        if (e.crop) d.emplace("crop", Value(OverlayCrop::describe(*e.crop)));
        list.push_back(Value(std::move(d)));
    }
    return Value(std::move(list));
}

std::vector<PinMemory::Entry> PinMemory::read(const std::optional<Value>& stored) {
    std::vector<Entry> out;
    const Array* list = stored ? stored->arrayValue() : nullptr;
    if (!list) return out;
    for (const Value& v : *list) {
        const Dictionary* d = v.dictionaryValue();
        if (!d) continue;
        const auto owner = text(*d, "owner");
        if (!owner || owner->empty()) continue;
        Entry e;
        e.owner = *owner;
        e.title = text(*d, "title").value_or("");
        const auto opacity = number(*d, "opacity");
        if (opacity && *opacity >= OverlayOptions::minimumOpacity && *opacity <= 100)
            e.opacityPercent = static_cast<int>(std::lround(*opacity));
        e.clickThrough = boolean(*d, "clickThrough").value_or(false);
        e.keepsProportions = boolean(*d, "keepsProportions").value_or(false);
        const auto x = number(*d, "x"), y = number(*d, "y");
        if (x && y) e.placement.topLeft = Point{*x, *y};
        const auto w = number(*d, "width"), h = number(*d, "height");
        if (w && h && *w > 0 && *h > 0) e.placement.size = Size{*w, *h};
        if (const auto crop = d->find("crop"); crop != d->end()) e.crop = OverlayCrop::fromDescription(crop->second);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace loftwing
