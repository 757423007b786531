#pragma once

#include "platform/base/NotificationCenter.h"
#include "platform/desktop/WindowServer.h"

#include <array>
#include <functional>

namespace loftwing {

// What the user chose for one floating copy beyond its place and size: how
// opaque it is, whether the pointer passes through it to what lies beneath
// (click-through), and whether its resize keeps the window's proportions.
// A new copy is fully opaque, takes clicks and stretches as it is resized.
//
// Each change is told to the copy at once, through onChange, and then posted
// on the notification center given at creation as didChangeNotification,
// with user info {"window": the window number}. Main loop only.
class OverlayOptions {
public:
    static constexpr const char* didChangeNotification = "LoftwingOverlayOptionsDidChange";
    // The opacities the copy's menu offers, in percent.
    static constexpr std::array<int, 4> menuOpacities{100, 80, 60, 40};
    // The faintest a copy may be: below it, it could no longer be found on
    // screen to be used.
    static constexpr int minimumOpacity = 10;

    OverlayOptions(NotificationCenter& center, WindowID windowID) : center_(center), windowID_(windowID) {}
    OverlayOptions(const OverlayOptions&) = delete;
    OverlayOptions& operator=(const OverlayOptions&) = delete;

    int opacityPercent() const { return opacity_; }
    double alpha() const { return opacity_ / 100.0; }
    bool clickThrough() const { return clickThrough_; }
    bool keepsProportions() const { return keepsProportions_; }

    // Each: false, and nothing changes, for the value already set; an
    // opacity outside minimumOpacity to 100 is not taken either.
    bool setOpacityPercent(int percent);
    bool setClickThrough(bool on);
    bool setKeepsProportions(bool on);

    // Runs after every change, before it is posted.
    std::function<void()> onChange;

private:
    void changed();

    NotificationCenter& center_;
    const WindowID windowID_;
    int opacity_ = 100;
    bool clickThrough_ = false;
    bool keepsProportions_ = false;
};

}  // namespace loftwing
