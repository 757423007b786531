#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/overlay/Overlay.h"
#include "loftwing/pins/ForeignWindow.h"
#include "loftwing/pins/PinnedWindowTracker.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The pins that survive a restart. While the preference rememberPinnedWindows
// is on, every pinned window is remembered by its program and title, with its
// copy's place and size (where the user chose them), crop, opacity,
// click-through and kept proportions, in the preferences under storeKey. At
// the next start, a window that matches a remembered one (the same program
// and title, or the same program's only window on screen) is pinned again as
// it was once it appears, for restoreSeconds after the start; a remembered
// window that has not appeared by then is forgotten.
//
// Only the user's unpins forget a window; a window that closes, or whose
// program quits, stays remembered for the next start, and so do the windows
// pinned when the program ends. The stored list is written only when it
// changes. With the preference off nothing is read or written, and turning
// it off forgets the stored list. Main loop only.
class PinMemory : public std::enable_shared_from_this<PinMemory> {
public:
    static constexpr const char* storeKey = "rememberedPinnedWindows";
    static constexpr double restoreSeconds = 60;
    // How often the windows on screen are looked at while some remembered
    // window has not appeared yet.
    static constexpr double lookInterval = 1.0;

    // One remembered window and its copy.
    struct Entry {
        std::string owner;
        std::string title;
        OverlayPlacement placement;
        std::optional<Rect> crop;
        int opacityPercent = 100;
        bool clickThrough = false;
        bool keepsProportions = false;
        // The window it is pinned as now; none while it waits to appear.
        std::optional<WindowID> windowID;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static std::shared_ptr<PinMemory> create(Runtime& rt, PinnedWindowTracker& tracker);
    ~PinMemory();
    PinMemory(const PinMemory&) = delete;
    PinMemory& operator=(const PinMemory&) = delete;

    // At launch: with the preference on, reads the remembered windows and
    // starts looking for them; from then on follows the pinned set and the
    // copies. Call once.
    void start();
    // After every change of the pinned set.
    void pinsChanged();
    // After the preference changed: on remembers what is pinned now, off
    // forgets the stored list.
    void settingChanged();
    // Writes the list now, should it have changed (the program is ending).
    void save();

    bool isOn() const;
    const std::vector<Entry>& entries() const { return entries_; }

    // The stored form: an array of dictionaries {"owner", "title", "opacity",
    // "clickThrough", "keepsProportions", and when there are "x", "y",
    // "width", "height", "crop"}.
    static Value describe(const std::vector<Entry>& entries);
    // What a stored value gives back; entries without an owner, and values of
    // another shape, are left out.
    static std::vector<Entry> read(const std::optional<Value>& stored);
    // The window on screen that a remembered one matches, among those not
    // taken: the same owner and title, else the owner's only window.
    static std::optional<ForeignWindow> match(const Entry& entry, const std::vector<ForeignWindow>& onScreen);

private:
    PinMemory(Runtime& rt, PinnedWindowTracker& tracker) : rt_(rt), tracker_(tracker) {}
    void observe();
    void unpinned(const std::vector<PinnedWindow>& windows);
    // The live entry of a window gets its copy's state now.
    void refresh(WindowID windowID);
    void lookForWindows();
    void restore(Entry& entry, const ForeignWindow& window);
    void stopLooking();

    Runtime& rt_;
    PinnedWindowTracker& tracker_;
    std::vector<Entry> entries_;
    std::shared_ptr<Timer> lookTimer_;
    std::optional<TimePoint> startedAt_;
    // A window is being pinned again: the list is written once it is whole.
    bool restoring_ = false;
    std::vector<NotificationCenter::Token> observers_;
};

}  // namespace loftwing
