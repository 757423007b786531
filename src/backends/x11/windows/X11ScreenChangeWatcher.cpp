#include "backends/x11/windows/X11ScreenChangeWatcher.h"

#include "backends/x11/connection/XReply.h"
#include "platform/desktop/Application.h"

#include <xcb/randr.h>

#include <string>

namespace loftwing {

X11ScreenChangeWatcher::X11ScreenChangeWatcher(XConnection& x, XEventPump& pump, MainLoop& loop,
                                               NotificationCenter& center, DiagnosticLog& log)
    : x_(x),
      pump_(pump),
      loop_(loop),
      center_(center),
      log_(log),
      alive_(std::make_shared<X11ScreenChangeWatcher*>(this)) {
    if (!selectChanges()) return;
    token_ = pump_.addHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11ScreenChangeWatcher::~X11ScreenChangeWatcher() {
    thread_.assertOnOwnThread();
    if (token_) pump_.removeHandler(token_);
}

bool X11ScreenChangeWatcher::selectChanges() {
    xcb_connection_t* c = x_.connection();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present) {
        wplog(log_, "screens: the display has no RandR; its screens never change");
        return false;
    }
    // The server sends the CRTC and output notifications only to a client
    // that has said it knows RandR 1.2.
    auto v = x_.errors().reply(xcb_randr_query_version_reply, xcb_randr_query_version(c, 1, 5),
                               {"screen changes: RandR's version"});
    if (!v) {
        wplog(log_, "screens: RandR did not answer its version query; screen changes are not announced");
        return false;
    }
    crtcAndOutputChanges_ = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2);
    std::uint16_t mask = XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE;
    if (crtcAndOutputChanges_) mask |= XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE;
    if (!x_.check(xcb_randr_select_input_checked(c, x_.root(), mask), {"screen changes: selecting RandR's events"})) {
        wplog(log_, "screens: RandR refused to report the root window's changes; screen changes are not announced");
        return false;
    }
    firstEvent_ = ext->first_event;
    wplog(log_, [&] {
        return "screens: watching RandR " + std::to_string(v->major_version) + "." + std::to_string(v->minor_version) +
               " screen changes" + (crtcAndOutputChanges_ ? " (root size, CRTCs, outputs)" : " (root size)");
    });
    return true;
}

bool X11ScreenChangeWatcher::isScreenChange(const xcb_generic_event_t& event) const {
    const int type = event.response_type & 0x7f;
    if (type == firstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY) return true;
    if (type != firstEvent_ + XCB_RANDR_NOTIFY || !crtcAndOutputChanges_) return false;
    const std::uint8_t kind = reinterpret_cast<const xcb_randr_notify_event_t&>(event).subCode;
    return kind == XCB_RANDR_NOTIFY_CRTC_CHANGE || kind == XCB_RANDR_NOTIFY_OUTPUT_CHANGE;
}

void X11ScreenChangeWatcher::handleEvent(const xcb_generic_event_t& event) {
    if (!isScreenChange(event)) return;
    lastEvent_ = loop_.now();
    ++eventsInBurst_;
    if (eventsInBurst_ > 1) return;
    settleAfter(quietPeriod);
}

void X11ScreenChangeWatcher::settleAfter(double seconds) {
    std::weak_ptr<X11ScreenChangeWatcher*> weak = alive_;
    loop_.after(seconds, [weak] {
        if (auto self = weak.lock()) (*self)->settle();
    });
}

void X11ScreenChangeWatcher::settle() {
    const double quietFor = loop_.now() - lastEvent_;
    if (quietFor < quietPeriod) {
        settleAfter(quietPeriod - quietFor);
        return;
    }
    wplog(log_, [&] { return "screens: the screens changed (" + std::to_string(eventsInBurst_) + " RandR events)"; });
    eventsInBurst_ = 0;
    if (beforeAnnouncing) beforeAnnouncing();
    center_.post({ApplicationNotification::DidChangeScreenParameters, std::nullopt});
}

}  // namespace loftwing
