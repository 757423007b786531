#include "backends/x11/capture/X11CaptureSource.h"

#include "backends/x11/capture/X11CaptureErrors.h"
#include "backends/x11/connection/XProperty.h"
#include "backends/x11/connection/XReply.h"

#include <xcb/composite.h>

namespace loftwing {

std::shared_ptr<X11CaptureSource> X11CaptureSource::open(XConnection& x, const X11CaptureExtensions& ext,
                                                         MainLoop& loop, xcb_window_t window,
                                                         std::optional<CaptureError>& error) {
    std::shared_ptr<X11CaptureSource> source(new X11CaptureSource(x, ext, loop, window));
    if (!source->start(error)) return nullptr;
    return source;
}

X11CaptureSource::X11CaptureSource(XConnection& x, const X11CaptureExtensions& ext, MainLoop& loop, xcb_window_t window)
    : x_(x), ext_(ext), loop_(loop), window_(window) {}

bool X11CaptureSource::start(std::optional<CaptureError>& error) {
    xcb_connection_t* c = x_.connection();
    auto attributesCookie = xcb_get_window_attributes(c, window_);
    auto geometryCookie = xcb_get_geometry(c, window_);
    XErrorLog& errors = x_.errors();
    const XErrorSite reading{"capture source: reading the window", kWindowGoneErrors};
    auto attributes = errors.reply(xcb_get_window_attributes_reply, attributesCookie, reading);
    auto geometry = errors.reply(xcb_get_geometry_reply, geometryCookie, reading);
    if (!attributes || !geometry) {
        error = X11CaptureErrors::make(X11CaptureErrors::WindowGone, "the window does not exist");
        return false;
    }
    depth_ = geometry->depth;
    width_ = geometry->width;
    height_ = geometry->height;
    format_ = ext_.formatForVisual(x_, attributes->visual);
    if (format_ == XCB_NONE) {
        error = X11CaptureErrors::make(X11CaptureErrors::NotCapturable, "the window's visual has no picture format");
        return false;
    }

    // Our own event mask on the window, keeping what other parts of the
    // program asked for. Property changes tell of a new shadow margin.
    const std::uint32_t wanted = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    addedEventMask_ = wanted & ~attributes->your_event_mask;
    if (addedEventMask_) {
        const std::uint32_t mask = attributes->your_event_mask | wanted;
        if (!x_.check(xcb_change_window_attributes_checked(c, window_, XCB_CW_EVENT_MASK, &mask),
                      {"capture source: selecting the window's events", kWindowGoneErrors})) {
            error = X11CaptureErrors::make(X11CaptureErrors::WindowGone, "the window does not exist");
            return false;
        }
    }
    // BadAccess: another client redirected it manually; BadMatch: a root window.
    if (!x_.check(xcb_composite_redirect_window_checked(c, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC),
                  {"capture source: redirecting the window", {XCB_WINDOW, XCB_ACCESS, XCB_MATCH}})) {
        error = X11CaptureErrors::make(X11CaptureErrors::NotCapturable, "the window cannot be redirected");
        return false;
    }
    redirected_ = true;
    damage_ = xcb_generate_id(c);
    if (!x_.check(xcb_damage_create_checked(c, damage_, window_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY),
                  {"capture source: watching the window's damage", kWindowGoneErrors})) {
        damage_ = XCB_NONE;
        error = X11CaptureErrors::make(X11CaptureErrors::WindowGone, "the window does not exist");
        return false;
    }
    openedAt_ = loop_.now();
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) name();
    checkSettledAfter(settleLimit);
    return true;
}

X11CaptureSource::~X11CaptureSource() {
    thread_.assertOnOwnThread();
    if (gone_) return;
    xcb_connection_t* c = x_.connection();
    XErrorLog& errors = x_.errors();
    // Unchecked: a window that went meanwhile (its DestroyNotify not read
    // yet) answers with errors the event pump expects: BadDamage, BadWindow.
    if (damage_ != XCB_NONE)
        errors.remember(xcb_damage_destroy(c, damage_), {"capture source: ending the damage", {ext_.badDamageError}});
    if (redirected_)
        errors.remember(xcb_composite_unredirect_window(c, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC),
                        {"capture source: ending the redirection", kWindowGoneErrors});
    if (addedEventMask_) {
        auto a = errors.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(c, window_),
                              {"capture source: reading the event mask to restore", kWindowGoneErrors});
        if (a) {
            const std::uint32_t mask = a->your_event_mask & ~addedEventMask_;
            errors.remember(xcb_change_window_attributes(c, window_, XCB_CW_EVENT_MASK, &mask),
                            {"capture source: restoring the event mask", kWindowGoneErrors});
        }
    }
    x_.flush();
}

void X11CaptureSource::name() {
    xcb_connection_t* c = x_.connection();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // BadMatch: not viewable (unmapped, or an ancestor is); the last
    // picture stays until it is mapped again. BadWindow: gone.
    if (auto err = x_.errors().check(xcb_composite_name_window_pixmap_checked(c, window_, pixmap),
                                     {"capture source: naming the window's pixmap", {XCB_WINDOW, XCB_MATCH}})) {
        if (err->error_code == XCB_WINDOW) becomeGone();
        return;
    }
    // The pixmap covers the border too; its own size is the truth. (Managed
    // client windows have no border.) Of it, the picture shows the window
    // less the shadow margin its client draws.
    const auto geometryCookie = xcb_get_geometry(c, pixmap);
    const auto marginCookie = XProperty::request(c, window_, x_.atoms().gtkFrameExtents, 4);
    auto g = x_.errors().reply(xcb_get_geometry_reply, geometryCookie, {"capture source: the named pixmap's size"});
    const XProperty marginProperty = XProperty::take(x_.errors(), marginCookie,
                                                     {"capture source: reading the shadow margin", kWindowGoneErrors});
    if (!g) {
        xcb_free_pixmap(c, pixmap);
        return;
    }
    margin_ = X11ShadowMargin::fromProperty(marginProperty, g->width, g->height);
    const Rect shown = margin_.visible(Rect(0, 0, g->width, g->height));
    if (auto picture = X11LayerPicture::adopt(x_, pixmap, format_, static_cast<int>(shown.width()),
                                              static_cast<int>(shown.height()), static_cast<int>(shown.x()),
                                              static_cast<int>(shown.y())))
        picture_ = std::move(picture);
}

void X11CaptureSource::takeDamage() {
    thread_.assertOnOwnThread();
    if (!damagePending_ || damage_ == XCB_NONE) return;
    damagePending_ = false;
    x_.errors().remember(xcb_damage_subtract(x_.connection(), damage_, XCB_NONE, XCB_NONE),
                         {"capture source: taking the damage", {ext_.badDamageError}});
    // With the frame's drawing, in the same write.
    x_.flushSoon();
}

void X11CaptureSource::addObserver(std::weak_ptr<Observer> observer) {
    thread_.assertOnOwnThread();
    observers_.push_back(std::move(observer));
}

void X11CaptureSource::handleEvent(const xcb_generic_event_t& event) {
    thread_.assertOnOwnThread();
    if (gone_) return;
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == ext_.damageNotifyEvent) {
        damaged();
        return;
    }
    switch (type) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.width == width_ && e.height == height_) return;  // moved only
        width_ = e.width;
        height_ = e.height;
        name();
        tellChanged();
        return;
    }
    case XCB_MAP_NOTIFY:
        // A new pixmap, drawn afresh by its client: wait for it to settle.
        settled_ = false;
        openedAt_ = loop_.now();
        lastDamageAt_ = -1;
        name();
        checkSettledAfter(settleLimit);
        return;
    case XCB_DESTROY_NOTIFY: becomeGone(); return;
    case XCB_PROPERTY_NOTIFY: {
        // GTK changes its margin when the window is maximised, tiled or
        // restored, not always with a resize: show the new visible part.
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.atom != x_.atoms().gtkFrameExtents || !picture_) return;
        const X11ShadowMargin before = margin_;
        name();
        if (!(margin_ == before)) tellChanged();
        return;
    }
    default: return;
    }
}

void X11CaptureSource::damaged() {
    lastDamageAt_ = loop_.now();
    if (settled_) {
        damagePending_ = true;
        tellChanged();
        return;
    }
    // Settling: take every report at once, to see when the reports stop.
    x_.errors().remember(xcb_damage_subtract(x_.connection(), damage_, XCB_NONE, XCB_NONE),
                         {"capture source: taking the damage while settling", {ext_.badDamageError}});
    x_.flush();
    checkSettledAfter(settleQuiet);
}

void X11CaptureSource::checkSettledAfter(double delay) {
    std::weak_ptr<X11CaptureSource> weak = weak_from_this();
    loop_.after(delay, [weak] {
        if (auto self = weak.lock()) self->checkSettled();
    });
}

void X11CaptureSource::checkSettled() {
    if (settled_ || gone_) return;
    const TimePoint now = loop_.now();
    const bool quiet = lastDamageAt_ >= 0 && now - lastDamageAt_ >= settleQuiet - 0.001;
    if (!quiet && now - openedAt_ < settleLimit - 0.001) return;
    settled_ = true;
    tellChanged();
}

void X11CaptureSource::becomeGone() {
    if (gone_) return;
    gone_ = true;
    // The server dropped the redirection and the damage object with the window.
    redirected_ = false;
    damage_ = XCB_NONE;
    auto current = observers_;
    for (auto& weak : current)
        if (auto o = weak.lock()) o->sourceGone();
}

void X11CaptureSource::tellChanged() {
    // By index, with the count of the start: an observer may add another,
    // which hears of the next change; none is taken away meanwhile.
    const std::size_t count = observers_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (auto o = observers_[i].lock()) o->sourceChanged();
}

}  // namespace loftwing
