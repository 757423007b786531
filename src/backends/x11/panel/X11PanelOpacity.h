#pragma once

#include "backends/x11/panel/X11PanelFactory.h"
#include "backends/x11/panel/X11PanelWindow.h"
#include "platform/base/ThreadAffinity.h"

#include <memory>

namespace loftwing {

class Timer;

// A panel's alpha and its fades, as the window's _NET_WM_WINDOW_OPACITY
// property, which a compositing manager applies; without one (Xvfb, a plain
// window manager) alpha and fades have no visible effect and the panel shows
// at full opacity at once. A fade steps 60 times a second on the main loop
// in every mode, so it goes on while a drag or a tracking loop waits.
//
// Main thread only.
class X11PanelOpacity {
public:
    X11PanelOpacity(X11PanelFactory& factory, const X11PanelWindow& window);
    ~X11PanelOpacity();
    X11PanelOpacity(const X11PanelOpacity&) = delete;
    X11PanelOpacity& operator=(const X11PanelOpacity&) = delete;

    // This part as the panel holding it shares it: a fade's steps run only
    // while the panel lives, and hold it meanwhile. Set once, when the panel
    // is made.
    void bindLifetime(std::weak_ptr<X11PanelOpacity> self);

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // Fades from the alpha now to the value over the duration, returning at
    // once; a duration of zero or less sets it at once.
    void animateAlpha(double alpha, double durationSeconds);
    // Leaves the alpha where a fade took it.
    void stopFade();

private:
    void writeOpacity();

    X11PanelFactory& factory_;
    const X11PanelWindow& window_;
    std::weak_ptr<X11PanelOpacity> self_;
    double alpha_ = 1.0;
    std::shared_ptr<Timer> fadeTimer_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
