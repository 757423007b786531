#pragma once

#include "platform/EventTap.h"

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
        explicit Tap(Callback cb) : callback(std::move(cb)) {}
        void setEnabled(bool e) override {
            enabled = e;
            ++enableCalls;
        }
        bool isEnabled() const override { return enabled; }
        Callback callback;
        bool enabled = false;
        int enableCalls = 0;
    };

    std::shared_ptr<EventTap> createKeyDownTap(Callback callback) override;
    // True when the key press reached the frontmost application.
    bool press(std::int64_t keyCode, std::uint64_t flags);
    // Tells the tap the system disabled it.
    void disableBySystem(std::uint32_t reason);

    bool permitted = true;
    int createAttempts = 0;
    std::vector<std::shared_ptr<Tap>> taps;
};

}  // namespace loftwing
