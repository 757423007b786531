#include "backends/x11/panel/X11PanelOpacity.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace loftwing {

namespace {

constexpr double kFadeStep = 1.0 / 60;

}  // namespace

X11PanelOpacity::X11PanelOpacity(X11PanelFactory& factory, const X11PanelWindow& window)
    : factory_(factory), window_(window) {}

X11PanelOpacity::~X11PanelOpacity() { stopFade(); }

void X11PanelOpacity::bindLifetime(std::weak_ptr<X11PanelOpacity> self) {
    thread_.assertOnOwnThread();
    self_ = std::move(self);
}

void X11PanelOpacity::setAlpha(double alpha) {
    thread_.assertOnOwnThread();
    stopFade();
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    writeOpacity();
}

void X11PanelOpacity::writeOpacity() {
    const xcb_atom_t opacity = factory_.opacityAtom();
    const xcb_window_t window = window_.id();
    if (window == XCB_WINDOW_NONE || opacity == XCB_ATOM_NONE) return;
    XConnection& x = factory_.connection();
    if (alpha_ >= 1.0) {
        xcb_delete_property(x.connection(), window, opacity);  // opaque is the default
    } else {
        const std::uint32_t value = static_cast<std::uint32_t>(std::lround(alpha_ * 4294967295.0));
        xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, window, opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    }
    x.flush();
}

void X11PanelOpacity::stopFade() {
    thread_.assertOnOwnThread();
    if (fadeTimer_) fadeTimer_->invalidate();
    fadeTimer_.reset();
}

void X11PanelOpacity::animateAlpha(double alpha, double durationSeconds) {
    thread_.assertOnOwnThread();
    stopFade();
    const double from = alpha_, to = std::clamp(alpha, 0.0, 1.0);
    if (!(durationSeconds > 0)) {
        alpha_ = to;
        writeOpacity();
        return;
    }
    QtMainLoop& loop = factory_.mainLoop();
    const TimePoint start = loop.now();
    fadeTimer_ = loop.repeating(kFadeStep, RunLoopMode::Common, [weak = self_, from, to, start, durationSeconds] {
        auto self = weak.lock();
        if (!self) return;
        const double t = std::min((self->factory_.mainLoop().now() - start) / durationSeconds, 1.0);
        self->alpha_ = from + (to - from) * t;
        self->writeOpacity();
        if (t >= 1.0) self->stopFade();
    });
}

}  // namespace loftwing
