#include "backends/x11/input/X11SyntheticInput.h"

#include "backends/x11/connection/XProperty.h"
#include "backends/x11/connection/XReply.h"
#include "backends/x11/windows/X11ShadowMargin.h"
#include "backends/x11/windows/X11WindowOwner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace loftwing {

namespace {

// Deeper than any toolkit nests its windows; a guard against a tree that
// changes under the walk.
constexpr int kMaxWalkDepth = 32;

std::int16_t toCoordinate(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    return static_cast<std::int16_t>(std::clamp(r, double{std::numeric_limits<std::int16_t>::min()},
                                                double{std::numeric_limits<std::int16_t>::max()}));
}

template <class Event>
X11SyntheticInput::Wire wire(xcb_window_t destination, const Event& e) {
    static_assert(sizeof(Event) <= 32);
    X11SyntheticInput::Wire w;
    w.destination = destination;
    std::memcpy(w.bytes.data(), &e, sizeof e);
    return w;
}

// The fields that button, motion and crossing events share.
template <class Event>
Event pointerEvent(std::uint8_t type, std::uint8_t detail, const X11SyntheticInput::Place& at, xcb_window_t root) {
    Event e{};
    e.response_type = type;
    e.detail = detail;
    e.time = at.time;
    e.root = root;
    e.event = at.window;
    e.child = XCB_WINDOW_NONE;
    e.root_x = at.rootX;
    e.root_y = at.rootY;
    e.event_x = at.x;
    e.event_y = at.y;
    e.state = at.state;
    return e;
}

xcb_atom_t intern(XErrorLog& errors, const char* name) {
    xcb_connection_t* c = errors.connection();
    auto r = errors.reply(xcb_intern_atom_reply,
                          xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                          {"synthetic input: interning an atom"});
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

X11SyntheticInput::X11SyntheticInput(std::string display, DiagnosticLog* log)
    : display_(std::move(display)), log_(log) {}

X11SyntheticInput::~X11SyntheticInput() { close(); }

bool X11SyntheticInput::ready() {
    if (c_ && !xcb_connection_has_error(c_)) return true;
    close();
    int screenNumber = 0;
    c_ = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_)) {
        close();
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        close();
        return false;
    }
    root_ = it.data->root;
    errors_ = std::make_unique<XErrorLog>(c_, log_);
    clockAtom_ = intern(*errors_, "_LOFTWING_TIMESTAMP");
    pidAtom_ = intern(*errors_, "_NET_WM_PID");
    protocolsAtom_ = intern(*errors_, "WM_PROTOCOLS");
    pingAtom_ = intern(*errors_, "_NET_WM_PING");
    frameExtentsAtom_ = intern(*errors_, "_GTK_FRAME_EXTENTS");
    // An unmapped input-only window: nobody sees it, and changing one of its
    // properties makes the server report its time.
    clock_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    const bool made = !errors_->check(xcb_create_window_checked(c_, XCB_COPY_FROM_PARENT, clock_, root_, -1, -1, 1, 1,
                                                                0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                                                XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values),
                                      {"synthetic input: making the clock window"});
    if (!made || clockAtom_ == XCB_ATOM_NONE || pidAtom_ == XCB_ATOM_NONE || protocolsAtom_ == XCB_ATOM_NONE ||
        pingAtom_ == XCB_ATOM_NONE || frameExtentsAtom_ == XCB_ATOM_NONE || xcb_connection_has_error(c_)) {
        close();
        return false;
    }
    return true;
}

void X11SyntheticInput::close() {
    errors_.reset();
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
    root_ = clock_ = XCB_WINDOW_NONE;
    clockAtom_ = pidAtom_ = protocolsAtom_ = pingAtom_ = frameExtentsAtom_ = XCB_ATOM_NONE;
    tick_.reset();
    pongs_.clear();
}

void X11SyntheticInput::note(const xcb_generic_event_t& event) {
    errors_->handleEvent(event);
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (p.window == clock_ && p.atom == clockAtom_) tick_ = p.time;
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        // A pong: our ping, sent back to the root window.
        const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (m.format != 32 || m.type != protocolsAtom_ || m.data.data32[0] != pingAtom_ || m.window != root_) break;
        // Only the latest few are kept: an answer nobody waits for any more is of no use.
        if (pongs_.size() >= 16) pongs_.erase(pongs_.begin());
        pongs_.emplace_back(m.data.data32[2], m.data.data32[1]);
        break;
    }
    default:
        // Root window events: of no use here; errors were reported above.
        break;
    }
}

std::optional<xcb_timestamp_t> X11SyntheticInput::takeTimestamp() {
    tick_.reset();
    while (XReply<xcb_generic_event_t> e{xcb_poll_for_queued_event(c_)}) note(*e);
    return tick_;
}

std::optional<xcb_timestamp_t> X11SyntheticInput::serverTime() {
    thread_.assertOnOwnThread();
    if (!ready()) return std::nullopt;
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, clock_, clockAtom_, XCB_ATOM_INTEGER, 8, 0, nullptr);
    // Once a later request is answered, the change's event is in.
    errors_->reply(xcb_get_input_focus_reply, xcb_get_input_focus(c_), {"synthetic input: reading the clock"});
    return takeTimestamp();
}

void X11SyntheticInput::watchPongs(bool on) {
    thread_.assertOnOwnThread();
    if (!ready()) return;
    // Clients answer to the root window with either of these masks.
    const std::uint32_t mask = on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    if (!on) {
        // What came in meanwhile is of no use any more.
        errors_->reply(xcb_get_input_focus_reply, xcb_get_input_focus(c_), {"synthetic input: ending the pong watch"});
        while (XReply<xcb_generic_event_t> e{xcb_poll_for_queued_event(c_)}) note(*e);
        pongs_.clear();
    }
}

bool X11SyntheticInput::ponged(xcb_window_t top, xcb_timestamp_t time) {
    thread_.assertOnOwnThread();
    if (!c_ || xcb_connection_has_error(c_)) return false;
    while (XReply<xcb_generic_event_t> e{xcb_poll_for_event(c_)}) note(*e);
    const auto it = std::find(pongs_.begin(), pongs_.end(), std::make_pair(top, time));
    if (it == pongs_.end()) return false;
    pongs_.erase(it);
    return true;
}

X11SyntheticInput::Wire X11SyntheticInput::ping(xcb_window_t top, xcb_timestamp_t time) {
    thread_.assertOnOwnThread();
    if (!ready()) return {};
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = top;
    e.type = protocolsAtom_;
    e.data.data32[0] = pingAtom_;
    e.data.data32[1] = time;
    e.data.data32[2] = top;
    return wire(top, e);
}

bool X11SyntheticInput::isInside(xcb_window_t window, xcb_window_t top) {
    for (int depth = 0; depth < kMaxWalkDepth; ++depth) {
        if (window == top) return true;
        if (window == XCB_WINDOW_NONE || window == root_) return false;
        auto t = errors_->reply(xcb_query_tree_reply, xcb_query_tree(c_, window),
                                {"synthetic input: climbing from the focus", kWindowGoneErrors});
        if (!t) return false;
        window = t->parent;
    }
    return false;
}

std::optional<X11SyntheticInput::Hit> X11SyntheticInput::locate(xcb_window_t top, ProcessID pid, double rootX,
                                                                double rootY, xcb_window_t grab) {
    thread_.assertOnOwnThread();
    if (!ready()) return std::nullopt;
    // The clock ticks first, so its event is in before the first reply.
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, clock_, clockAtom_, XCB_ATOM_INTEGER, 8, 0, nullptr);
    const auto ownerRequest = X11WindowOwner::request(c_, top, pidAtom_);
    const auto protocolsCookie = XProperty::request(c_, top, protocolsAtom_, 64);
    const auto marginCookie = XProperty::request(c_, top, frameExtentsAtom_, 4);
    const auto geometryCookie = xcb_get_geometry(c_, top);
    const auto originCookie = xcb_translate_coordinates(c_, top, root_, 0, 0);
    const auto focusCookie = xcb_get_input_focus(c_);

    const XErrorSite site{"synthetic input: reading the target", kWindowGoneErrors};
    const std::optional<X11WindowOwner> owner = X11WindowOwner::take(*errors_, ownerRequest);
    const XProperty protocols = XProperty::take(*errors_, protocolsCookie, site);
    const XProperty marginProperty = XProperty::take(*errors_, marginCookie, site);
    auto geometry = errors_->reply(xcb_get_geometry_reply, geometryCookie, site);
    auto origin = errors_->reply(xcb_translate_coordinates_reply, originCookie, site);
    auto focus = errors_->reply(xcb_get_input_focus_reply, focusCookie, site);
    const std::optional<xcb_timestamp_t> time = takeTimestamp();
    if (!owner || !geometry || !origin || !focus) return std::nullopt;
    if (owner->pid != pid) return std::nullopt;

    Hit hit;
    hit.top = top;
    Place& at = hit.deepest;
    at.time = time.value_or(XCB_CURRENT_TIME);
    if (auto atoms = protocols.longs(XCB_ATOM_ATOM))
        hit.answersPing = std::find(atoms->begin(), atoms->end(), pingAtom_) != atoms->end();
    // The point is held inside the window's visible frame: the far edges of
    // the copy map onto the first pixel past it, and a press in the shadow
    // margin a client draws around it would start a resize.
    const int width = std::max<int>(geometry->width, 1), height = std::max<int>(geometry->height, 1);
    const Rect visible =
        X11ShadowMargin::fromProperty(marginProperty, width, height).visible(Rect(0, 0, width, height));
    const int minX = static_cast<int>(visible.minX()), maxX = static_cast<int>(visible.maxX()) - 1;
    const int minY = static_cast<int>(visible.minY()), maxY = static_cast<int>(visible.maxY()) - 1;
    const int localX = std::clamp<int>(toCoordinate(rootX) - origin->dst_x, minX, maxX);
    const int localY = std::clamp<int>(toCoordinate(rootY) - origin->dst_y, minY, maxY);
    at.rootX = toCoordinate(origin->dst_x + localX);
    at.rootY = toCoordinate(origin->dst_y + localY);

    // Down to the deepest mapped window under the point.
    at.window = top;
    at.x = static_cast<std::int16_t>(localX);
    at.y = static_cast<std::int16_t>(localY);
    const XErrorSite walk{"synthetic input: walking down to the point", kWindowGoneErrors};
    auto step = errors_->reply(xcb_translate_coordinates_reply, xcb_translate_coordinates(c_, top, top, at.x, at.y),
                               walk);
    if (!step) return std::nullopt;
    for (int depth = 0; step && step->child != XCB_WINDOW_NONE && depth < kMaxWalkDepth; ++depth) {
        const xcb_window_t child = step->child;
        step = errors_->reply(xcb_translate_coordinates_reply,
                              xcb_translate_coordinates(c_, at.window, child, at.x, at.y), walk);
        // A child that went away in between: the event goes to its parent.
        if (!step) break;
        at.window = child;
        at.x = step->dst_x;
        at.y = step->dst_y;
    }

    if (grab != XCB_WINDOW_NONE) {
        auto g = errors_->reply(xcb_translate_coordinates_reply,
                                xcb_translate_coordinates(c_, root_, grab, at.rootX, at.rootY),
                                {"synthetic input: the point in the grab window", kWindowGoneErrors});
        if (!g) return std::nullopt;
        hit.grab = Place{grab, at.time, at.rootX, at.rootY, g->dst_x, g->dst_y, 0};
    }
    const xcb_window_t focused = focus->focus;
    hit.topHasFocus = focused != XCB_WINDOW_NONE && focused != XCB_INPUT_FOCUS_POINTER_ROOT && isInside(focused, top);
    return hit;
}

bool X11SyntheticInput::send(const std::vector<Wire>& events) {
    thread_.assertOnOwnThread();
    if (events.empty()) return true;
    if (!ready()) return false;
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(events.size());
    for (const Wire& e : events) cookies.push_back(xcb_send_event_checked(c_, 0, e.destination, 0, e.bytes.data()));
    // The first check waits for the server; by then the others are answered too.
    bool delivered = true;
    for (const auto& cookie : cookies)
        if (errors_->check(cookie, {"synthetic input: sending an event", kWindowGoneErrors})) delivered = false;
    if (xcb_connection_has_error(c_)) {
        close();
        return false;
    }
    return delivered;
}

std::optional<std::pair<std::int16_t, std::int16_t>> X11SyntheticInput::pointer() {
    if (!ready()) return std::nullopt;
    auto p = errors_->reply(xcb_query_pointer_reply, xcb_query_pointer(c_, root_),
                            {"synthetic input: reading the pointer"});
    if (!p) return std::nullopt;
    return std::make_pair(p->root_x, p->root_y);
}

X11SyntheticInput::Wire X11SyntheticInput::button(bool press, xcb_button_t button, const Place& at) const {
    auto e = pointerEvent<xcb_button_press_event_t>(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, at, root_);
    e.same_screen = 1;
    return wire(at.window, e);
}

X11SyntheticInput::Wire X11SyntheticInput::motion(const Place& at) const {
    auto e = pointerEvent<xcb_motion_notify_event_t>(XCB_MOTION_NOTIFY, XCB_MOTION_NORMAL, at, root_);
    e.same_screen = 1;
    return wire(at.window, e);
}

X11SyntheticInput::Wire X11SyntheticInput::crossing(bool enter, const Place& at, bool focus) const {
    auto e = pointerEvent<xcb_enter_notify_event_t>(enter ? XCB_ENTER_NOTIFY : XCB_LEAVE_NOTIFY,
                                                    XCB_NOTIFY_DETAIL_ANCESTOR, at, root_);
    e.mode = XCB_NOTIFY_MODE_NORMAL;
    // Bit 1: same screen; bit 0: the window holds the input focus.
    e.same_screen_focus = static_cast<std::uint8_t>(0x02 | (focus ? 0x01 : 0x00));
    return wire(at.window, e);
}

X11SyntheticInput::Wire X11SyntheticInput::focus(bool in, xcb_window_t window) {
    xcb_focus_in_event_t e{};
    e.response_type = in ? XCB_FOCUS_IN : XCB_FOCUS_OUT;
    e.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    e.event = window;
    e.mode = XCB_NOTIFY_MODE_NORMAL;
    return wire(window, e);
}

}  // namespace loftwing
