#pragma once

#include "platform/desktop/EventTap.h"

#include <memory>
#include <vector>

namespace loftwing {

// Simulated key-down taps: created only while `permitted`; press() hands a
// key-down to every enabled tap, as the session would, and tells whether one
// swallowed it.
class SimEventTapService : public EventTapService {
public:
    class Tap : public EventTap {
    public:
        Tap(Callback cb, WatchedShortcut w) : callback(std::move(cb)), watched(std::move(w)) {}
        void setEnabled(bool e) override {
            enabled = e;
            ++enableCalls;
        }
        bool isEnabled() const override { return enabled; }
        void watchedShortcutChanged() override { ++watchedChanges; }
        Callback callback;
        WatchedShortcut watched;
        bool enabled = false;
        int enableCalls = 0;
        int watchedChanges = 0;
    };

    std::shared_ptr<EventTap> createKeyDownTap(Callback callback, WatchedShortcut watched) override;
    // True when the key press reached the frontmost application.
    bool press(std::int64_t keyCode, std::uint64_t flags);
    // Turns every tap off and tells it the system did so (the reason is the
    // tap-disabled event type).
    void disableBySystem(std::uint32_t reason);

    bool permitted = true;
    int createAttempts = 0;
    std::vector<std::shared_ptr<Tap>> taps;
};

}  // namespace loftwing
