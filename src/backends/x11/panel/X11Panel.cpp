#include "backends/x11/panel/X11Panel.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/panel/X11PanelFactory.h"

#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace loftwing {

namespace {

constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
constexpr double kFadeStep = 1.0 / 60;

int toInt(double v) {
    const double r = std::round(v);
    return r < INT_MIN ? INT_MIN : r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

std::uint16_t toSize(double v) { return static_cast<std::uint16_t>(std::clamp(toInt(v), 1, 32767)); }

void setString(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& s) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(s.size()), s.data());
}

}  // namespace

X11Panel::X11Panel(X11PanelFactory& factory, const Rect& contentRect, const PanelConfiguration& configuration)
    : factory_(factory), configuration_(configuration), frame_(contentRect) {
    XConnection& x = factory_.connection();
    xcb_connection_t* c = x.connection();
    const xcb_screen_t* screen = x.screen();
    window_ = xcb_generate_id(c);
    const xcb_rectangle_t r = xRect();
    surface_ = factory_.panelSurface();
    // No background: the panel paints all of itself, and nothing is cleared
    // in between. (A border pixel and a colormap of its own, which a visual
    // other than the root's needs.)
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, 1, kEventMask, surface_.colormap};
    if (!x.check(xcb_create_window_checked(c, surface_.depth, window_, screen->root, r.x, r.y, r.width, r.height, 0,
                                           XCB_WINDOW_CLASS_INPUT_OUTPUT, surface_.visual,
                                           XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                                               XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                                           values),
                 {"panel: making the window"})) {
        window_ = XCB_WINDOW_NONE;
        return;
    }
    // Who it is, for tools and compositors.
    xcb_ewmh_connection_t* e = x.ewmh();
    setString(c, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Loftwing");
    setString(c, window_, e->_NET_WM_NAME, e->UTF8_STRING, "Loftwing");
    static const char wmClass[] = "loftwing\0Loftwing";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_ewmh_set_wm_pid(e, window_, pid);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        setString(c, window_, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
    xcb_atom_t utility = e->_NET_WM_WINDOW_TYPE_UTILITY;
    xcb_ewmh_set_wm_window_type(e, window_, 1, &utility);

    if (factory_.extensions()) {
        windowPicture_ = xcb_generate_id(c);
        if (!x.check(xcb_render_create_picture_checked(c, windowPicture_, window_, surface_.format, 0, nullptr),
                     {"panel: the window's picture"}))
            windowPicture_ = XCB_NONE;
    }
    x.flush();
}

X11Panel::~X11Panel() {
    stopFade();
    if (window_ == XCB_WINDOW_NONE) return;
    factory_.forget(window_);
    XConnection& x = factory_.connection();
    backBuffer_.reset();
    if (aroundPicture_ != XCB_NONE) xcb_render_free_picture(x.connection(), aroundPicture_);
    if (windowPicture_ != XCB_NONE) xcb_render_free_picture(x.connection(), windowPicture_);
    xcb_destroy_window(x.connection(), window_);
    x.flush();
}

// --- Geometry --------------------------------------------------------------

xcb_rectangle_t X11Panel::xRect() const {
    const double h = factory_.primaryHeight();
    return xcb_rectangle_t{static_cast<std::int16_t>(std::clamp(toInt(frame_.x()), -32768, 32767)),
                           static_cast<std::int16_t>(
                               std::clamp(toInt(h - frame_.y() - frame_.height()), -32768, 32767)),
                           toSize(frame_.width()), toSize(frame_.height())};
}

void X11Panel::setFrame(const Rect& frame, bool display) {
    thread_.assertOnOwnThread();
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (window_ != XCB_WINDOW_NONE) {
        const xcb_rectangle_t r = xRect();
        const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(r.x)),
                                        static_cast<std::uint32_t>(static_cast<std::int32_t>(r.y)), r.width, r.height};
        xcb_configure_window(
            factory_.connection().connection(), window_,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        factory_.connection().flush();
    }
    if (contentView_) contentView_->setFrame(Rect(0, 0, frame.width(), frame.height()));
    // A move keeps the drawing (the server moves it; what comes into view is
    // exposed); a new size scales the picture anew.
    if (!resized) return;
    if (display) repaint();
    else scheduleRepaint();
}

void X11Panel::primaryHeightChanged(double shift) {
    // The window stays where it is on the root window. Its frame counts from
    // the primary screen's bottom edge, which has moved by the shift.
    frame_.origin.y += shift;
}

Point X11Panel::convertPointToScreen(Point p) const { return {frame_.x() + p.x, frame_.y() + p.y}; }

std::optional<Screen> X11Panel::screen() const { return factory_.screens().screenHoldingMostOf(frame_); }

// --- Order, levels, desktops -------------------------------------------------

void X11Panel::setLevel(int level) {
    thread_.assertOnOwnThread();
    const bool bandChanged = (level >= kNormalLevel) != isInFrontBand();
    level_ = level;
    // A panel that changes band comes in front of the windows of its new one.
    if (bandChanged && mapped_) stackFront(X11RootStack::Order::Top);
}

void X11Panel::orderFrontRegardless() {
    thread_.assertOnOwnThread();
    if (!orderedIn_ && !(behavior_ & CollectionBehavior::CanJoinAllSpaces)) homeDesktop_ = factory_.currentDesktop();
    // A panel that was behind or away comes above our other panels; one in
    // front already keeps its place among them.
    const bool comesForward = !front_ || !mapped_;
    orderedIn_ = true;
    front_ = true;
    if (!updateMapping() && mapped_) stackFront(comesForward ? X11RootStack::Order::Top : X11RootStack::Order::Keep);
}

void X11Panel::orderBack() {
    thread_.assertOnOwnThread();
    if (!orderedIn_ && !(behavior_ & CollectionBehavior::CanJoinAllSpaces)) homeDesktop_ = factory_.currentDesktop();
    orderedIn_ = true;
    front_ = false;
    if (!updateMapping() && mapped_) stackBack();
}

void X11Panel::orderOut() {
    thread_.assertOnOwnThread();
    orderedIn_ = false;
    updateMapping();
    wake();  // a loop waiting for this panel's events waits no more
}

void X11Panel::setCollectionBehavior(std::uint32_t behavior) {
    thread_.assertOnOwnThread();
    const bool wasAll = behavior_ & CollectionBehavior::CanJoinAllSpaces;
    behavior_ = behavior;
    const bool all = behavior_ & CollectionBehavior::CanJoinAllSpaces;
    if (wasAll && !all && orderedIn_) homeDesktop_ = factory_.currentDesktop();
    updateMapping();
}

void X11Panel::desktopChanged() { updateMapping(); }

bool X11Panel::updateMapping() {
    if (window_ == XCB_WINDOW_NONE) return false;
    const auto current = factory_.currentDesktop();
    const bool onThisDesktop = (behavior_ & CollectionBehavior::CanJoinAllSpaces) || !homeDesktop_ || !current ||
                               *homeDesktop_ == *current;
    // A compositing manager may paint an override-redirect window above
    // every managed one whatever their stacking (Mutter keeps them in a
    // group of their own on top), so a panel behind the other windows is
    // taken off the screen there; it still counts as ordered in.
    const bool behind = !front_ && !isInFrontBand();
    const bool show = orderedIn_ && onThisDesktop && !(behind && factory_.compositingManagerRuns());
    if (show == mapped_) return false;
    xcb_connection_t* c = factory_.connection().connection();
    mapped_ = show;
    if (show) {
        xcb_map_window(c, window_);
        if (front_) stackFront(X11RootStack::Order::Top);
        else stackBack();
    } else {
        xcb_unmap_window(c, window_);
    }
    factory_.connection().flush();
    return show;
}

// In front of the windows of the panel's band, in the given order among our
// other panels of that band.
void X11Panel::stackFront(X11RootStack::Order order) {
    if (!isInFrontBand()) {
        stackBottom();
        return;
    }
    X11RootStack& stack = factory_.rootStack();
    auto ours = [this](xcb_window_t w) { return factory_.roleOf(w); };
    // A sibling destroyed between the reading and the move fails the move:
    // read again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto entries = stack.read(ours);
        if (entries.empty()) break;
        const auto moves = X11RootStack::placeInFront(entries, window_, order);
        if (moves.empty() || stack.apply(moves)) break;
    }
    factory_.drainSoon();
}

void X11Panel::stackBottom() {
    // Just beneath the lowest window that is not one of our panels behind
    // the others.
    XConnection& x = factory_.connection();
    xcb_connection_t* c = x.connection();
    auto tree = x.errors().reply(xcb_query_tree_reply, xcb_query_tree(c, x.root()), {"panel: the root's children"});
    factory_.drainSoon();
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    std::uint32_t values[2] = {0, XCB_STACK_MODE_BELOW};
    for (int i = 0; i < n; ++i) {
        auto p = factory_.panelFor(children[i]);
        if (children[i] == window_ || (p && p->mapped_ && !p->isInFrontBand())) continue;
        values[0] = children[i];
        // BadWindow, BadMatch: the sibling was destroyed meanwhile; the next reassertion places the panel again.
        x.errors().remember(xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                                 values),
                            {"panel: stacking beneath the lowest window", {XCB_WINDOW, XCB_MATCH}});
        x.flush();
        return;
    }
    xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_STACK_MODE, &values[1]);
    x.flush();
}

void X11Panel::stackBack() {
    if (!isInFrontBand()) {
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(factory_.connection().connection(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        factory_.connection().flush();
        return;
    }
    // Behind our other front panels, still above the application windows.
    stackFront(X11RootStack::Order::Bottom);
}

// --- Alpha -------------------------------------------------------------------

void X11Panel::setAlpha(double alpha) {
    thread_.assertOnOwnThread();
    stopFade();
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    writeOpacity();
}

void X11Panel::writeOpacity() {
    const xcb_atom_t opacity = factory_.opacityAtom();
    if (window_ == XCB_WINDOW_NONE || opacity == XCB_ATOM_NONE) return;
    XConnection& x = factory_.connection();
    if (alpha_ >= 1.0) {
        xcb_delete_property(x.connection(), window_, opacity);  // opaque is the default
    } else {
        const std::uint32_t value = static_cast<std::uint32_t>(std::lround(alpha_ * 4294967295.0));
        xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, window_, opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    }
    x.flush();
}

void X11Panel::stopFade() {
    if (fadeTimer_) fadeTimer_->invalidate();
    fadeTimer_.reset();
}

void X11Panel::animateAlpha(double alpha, double durationSeconds) {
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
    std::weak_ptr<X11Panel> weak = weak_from_this();
    fadeTimer_ = loop.repeating(kFadeStep, RunLoopMode::Common, [weak, from, to, start, durationSeconds] {
        auto self = weak.lock();
        if (!self) return;
        const double t = std::min((self->factory_.mainLoop().now() - start) / durationSeconds, 1.0);
        self->alpha_ = from + (to - from) * t;
        self->writeOpacity();
        if (t >= 1.0) self->stopFade();
    });
}

// --- Drawing -------------------------------------------------------------------

void X11Panel::setContentView(std::shared_ptr<View> view) {
    thread_.assertOnOwnThread();
    contentView_ = std::move(view);
    soleLayer_.reset();
    contentView_->setFrame(Rect(0, 0, frame_.width(), frame_.height()));
    std::weak_ptr<X11Panel> weak = weak_from_this();
    contentView_->onDisplayChange = [weak] {
        if (auto self = weak.lock()) {
            self->soleLayer_.reset();
            self->scheduleRepaint();
        }
    };
    hookLayers(*contentView_, true);
    scheduleRepaint();
}

void X11Panel::hookLayers(View& view, bool rehook) {
    std::weak_ptr<X11Panel> weak = weak_from_this();
    for (const auto& layer : view.sublayers())
        // A new frame is drawn at once: it is one change, and it is the
        // change whose delay shows. It goes to the server with the turn's
        // flush, with the frame's damage and the other copies' frames.
        // (Hooked when the view comes; a repaint hooks the layers added since.)
        if (rehook || !layer->onChange)
            layer->onChange = [weak, changed = layer.get()] {
                if (auto self = weak.lock()) self->layerChanged(*changed);
            };
    for (const auto& sub : view.subviews()) hookLayers(*sub, rehook);
}

void X11Panel::scheduleRepaint() {
    if (repaintPending_) return;
    repaintPending_ = true;
    std::weak_ptr<X11Panel> weak = weak_from_this();
    factory_.mainLoop().post([weak] {
        auto self = weak.lock();
        if (self && self->repaintPending_) self->repaint();  // unless drawn meanwhile
    });
}

void X11Panel::layerChanged(const Layer& layer) {
    // The layer keeps its place and stretches a picture over it: nothing
    // else of the tree needs drawing again, and nothing lies over it.
    const auto* picture = dynamic_cast<const X11LayerPicture*>(layer.contents().get());
    if (!soleLayer_ || soleLayer_->layer != &layer || !picture || !(layer.frame() == soleLayer_->frame) ||
        layer.contentsGravity() != ContentsGravity::Resize || !mapped_ || windowPicture_ == XCB_NONE) {
        repaint(false);
        return;
    }
    const xcb_rectangle_t& place = soleLayer_->place;
    picture->drawStretched(windowPicture_, XCB_RENDER_PICT_OP_SRC, place.x, place.y, place.width, place.height);
    factory_.connection().flushSoon();
    if (afterRepaint) afterRepaint();
}

void X11Panel::repaint(bool flushNow) {
    repaintPending_ = false;
    soleLayer_.reset();
    X11ViewRenderer* renderer = factory_.renderer();
    if (!mapped_ || !contentView_ || !renderer || windowPicture_ == XCB_NONE) return;
    hookLayers(*contentView_, false);
    XConnection& x = factory_.connection();
    const xcb_rectangle_t r = xRect();
    const std::vector<xcb_rectangle_t> drawn = renderer->drawingRects(*contentView_, r.height);
    if (drawn.empty() || !paintAroundDrawings(*renderer, drawn, r)) {
        renderer->render(*contentView_, windowPicture_, r.width, r.height);
        soleLayer_ = renderer->soleStretchedLayer(*contentView_, r.height, drawn);
    }
    flushNow ? x.flush() : x.flushSoon();
    if (afterRepaint) afterRepaint();
}

namespace {

// The parts of whole that none of the holes covers, as rectangles.
std::vector<xcb_rectangle_t> outside(const xcb_rectangle_t& whole, const std::vector<xcb_rectangle_t>& holes) {
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> parts{{whole.x, whole.y, whole.x + whole.width, whole.y + whole.height}};
    for (const xcb_rectangle_t& h : holes) {
        const Box hole{h.x, h.y, h.x + h.width, h.y + h.height};
        std::vector<Box> next;
        for (const Box& p : parts) {
            const int x0 = std::max(p.x0, hole.x0), y0 = std::max(p.y0, hole.y0);
            const int x1 = std::min(p.x1, hole.x1), y1 = std::min(p.y1, hole.y1);
            if (x0 >= x1 || y0 >= y1) {
                next.push_back(p);
                continue;
            }
            if (p.y0 < y0) next.push_back({p.x0, p.y0, p.x1, y0});  // above
            if (y1 < p.y1) next.push_back({p.x0, y1, p.x1, p.y1});  // below
            if (p.x0 < x0) next.push_back({p.x0, y0, x0, y1});      // left
            if (x1 < p.x1) next.push_back({x1, y0, p.x1, y1});      // right
        }
        parts = std::move(next);
    }
    std::vector<xcb_rectangle_t> out;
    out.reserve(parts.size());
    for (const Box& p : parts)
        out.push_back({static_cast<std::int16_t>(p.x0), static_cast<std::int16_t>(p.y0),
                       static_cast<std::uint16_t>(p.x1 - p.x0), static_cast<std::uint16_t>(p.y1 - p.y0)});
    return out;
}

bool sameRects(const std::vector<xcb_rectangle_t>& a, const std::vector<xcb_rectangle_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
               return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
           });
}

}  // namespace

bool X11Panel::paintAroundDrawings(X11ViewRenderer& renderer, const std::vector<xcb_rectangle_t>& drawn,
                                   const xcb_rectangle_t& r) {
    XConnection& x = factory_.connection();
    xcb_connection_t* c = x.connection();
    const xcb_rectangle_t whole{0, 0, r.width, r.height};
    // Around the drawings, the tree goes straight into the window, through a
    // picture of it whose clip leaves the drawings out (set when they move).
    if (aroundPicture_ == XCB_NONE) {
        aroundPicture_ = xcb_generate_id(c);
        if (!x.check(xcb_render_create_picture_checked(c, aroundPicture_, window_, surface_.format, 0, nullptr),
                     {"panel: the window's picture around its drawings"})) {
            aroundPicture_ = XCB_NONE;
            return false;
        }
        aroundRects_.clear();
    }
    if (!sameRects(drawn, aroundRects_) || aroundSize_.first != r.width || aroundSize_.second != r.height) {
        const std::vector<xcb_rectangle_t> clip = outside(whole, drawn);
        xcb_render_set_picture_clip_rectangles(c, aroundPicture_, 0, 0, static_cast<std::uint32_t>(clip.size()),
                                               clip.data());
        aroundRects_ = drawn;
        aroundSize_ = {r.width, r.height};
    }
    // Each drawing's part is drawn off screen in a buffer of at least its
    // size and copied in one piece: the drawings never flicker, and a frame
    // under them costs their size, not the copy's.
    int needW = 0, needH = 0;
    for (const xcb_rectangle_t& d : drawn)
        needW = std::max<int>(needW, d.width), needH = std::max<int>(needH, d.height);
    if (!backBuffer_ || backBuffer_->width() < needW || backBuffer_->height() < needH) {
        backBuffer_.reset();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (x.check(xcb_create_pixmap_checked(c, surface_.depth, pixmap, window_, static_cast<std::uint16_t>(needW),
                                              static_cast<std::uint16_t>(needH)),
                    {"panel: the back buffer"}))
            backBuffer_ = X11LayerPicture::adopt(x, pixmap, surface_.format, needW, needH);
        factory_.drainSoon();
        if (!backBuffer_) return false;
    }
    renderer.render(*contentView_, aroundPicture_, r.width, r.height, nullptr, false);
    for (const xcb_rectangle_t& d : drawn) {
        renderer.render(*contentView_, backBuffer_->picture(), r.width, r.height, &d, true);
        xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, backBuffer_->picture(), XCB_NONE, windowPicture_, 0, 0, 0, 0,
                             d.x, d.y, d.width, d.height);
    }
    return true;
}

// --- Input ---------------------------------------------------------------------

void X11Panel::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_EXPOSE) {
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) scheduleRepaint();
        return;
    }
    auto t = input_.translate(event);
    if (!t) return;
    if (t->grabStarted && waiting_ > 0) {
        // Another client took the pointer: the release will not come to us.
        grabLost_ = true;
        wake();
    }
    receive(Pending{t->event, t->root});
}

InputEvent X11Panel::handOut(const Pending& p) const {
    InputEvent e = p.event;
    e.locationInWindow = X11PanelInput::locationInPanel(p.root, frame_, factory_.primaryHeight());
    return e;
}

void X11Panel::receive(Pending pending) {
    if (waiting_ > 0 || !queued_.empty()) {
        queued_.push_back(pending);
        if (waiting_ > 0) wake();
        else scheduleFlush();
        return;
    }
    deliver(pending);
}

void X11Panel::deliver(const Pending& pending) {
    // The receiver stays alive for the call, whatever it does meanwhile.
    if (auto r = receiver_.lock()) r->sendEvent(handOut(pending));
}

void X11Panel::scheduleFlush() {
    if (flushPending_) return;
    flushPending_ = true;
    std::weak_ptr<X11Panel> weak = weak_from_this();
    factory_.mainLoop().post([weak] {
        if (auto self = weak.lock()) self->flush();
    });
}

void X11Panel::flush() {
    flushPending_ = false;
    auto keep = shared_from_this();
    while (waiting_ == 0 && !queued_.empty()) {
        Pending p = queued_.front();
        queued_.pop_front();
        deliver(p);
    }
}

void X11Panel::wake() {
    woken_ = true;
    if (!loops_.empty()) loops_.back()->quit();
}

std::optional<X11Panel::Pending> X11Panel::takeQueued(std::uint64_t mask) {
    auto it = std::find_if(queued_.begin(), queued_.end(),
                           [mask](const Pending& p) { return (mask & eventMaskBit(p.event.type)) != 0; });
    if (it == queued_.end()) return std::nullopt;
    Pending p = *it;
    queued_.erase(it);
    return p;
}

bool X11Panel::buttonHeld() {
    XConnection& x = factory_.connection();
    auto p = x.errors().reply(xcb_query_pointer_reply, xcb_query_pointer(x.connection(), x.root()),
                              {"panel: is a button held"});
    if (!p) return false;
    const std::uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return (p->mask & buttons) != 0;
}

std::optional<X11Panel::Pending> X11Panel::takeNext(std::uint64_t mask) {
    for (;;) {
        if (auto p = takeQueued(mask)) return p;
        if (!orderedIn_ || window_ == XCB_WINDOW_NONE || factory_.connection().broken()) return std::nullopt;
        if (grabLost_) {
            grabLost_ = false;
            return std::nullopt;
        }
        woken_ = false;
        QEventLoop loop;
        loops_.push_back(&loop);
        QTimer::singleShot(buttonCheckMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        loops_.pop_back();
        if (woken_) continue;
        // Nothing came for a while: is the button still held? The answer
        // comes after every event the server sent before it, so a release
        // is queued by the time it arrives.
        if (!buttonHeld()) {
            factory_.pump().drain();
            if (auto p = takeQueued(mask)) return p;
            return std::nullopt;
        }
    }
}

std::optional<InputEvent> X11Panel::nextEventMatching(std::uint64_t mask) {
    thread_.assertOnOwnThread();
    auto keep = shared_from_this();
    ++waiting_;
    factory_.mainLoop().enterMode(RunLoopMode::EventTracking);
    auto next = takeNext(mask);
    factory_.mainLoop().leaveMode();
    --waiting_;
    if (waiting_ == 0 && !queued_.empty()) scheduleFlush();
    if (!next) return std::nullopt;
    return handOut(*next);
}

void X11Panel::performWindowDrag(const InputEvent& mouseDown) {
    thread_.assertOnOwnThread();
    auto keep = shared_from_this();
    using enum EventType;
    EventType dragged = LeftMouseDragged, up = LeftMouseUp;
    if (mouseDown.buttonNumber == 1) dragged = RightMouseDragged, up = RightMouseUp;
    else if (mouseDown.buttonNumber >= 2) dragged = OtherMouseDragged, up = OtherMouseUp;
    const std::uint64_t mask = eventMaskBit(dragged) | eventMaskBit(up);

    // Where the pointer took the panel, in root coordinates, and the panel's
    // origin then; the panel keeps that offset to the pointer.
    const double h = factory_.primaryHeight();
    const Point grabbed = convertPointToScreen(mouseDown.locationInWindow);
    const Point startRoot{grabbed.x, h - grabbed.y};
    const Point startOrigin = frame_.origin;

    ++waiting_;
    factory_.mainLoop().enterMode(RunLoopMode::EventTracking);
    for (;;) {
        auto next = takeNext(mask);
        if (!next) break;
        if (next->event.type == up) {
            // The release goes on to the receiver once the drag returned, so
            // that it sees the drag end.
            queued_.push_front(*next);
            break;
        }
        // Only the latest of the drags queued now matters.
        while (!queued_.empty() && queued_.front().event.type == dragged) {
            next = queued_.front();
            queued_.pop_front();
        }
        setFrame(Rect(startOrigin.x + (next->root.x - startRoot.x), startOrigin.y - (next->root.y - startRoot.y),
                      frame_.width(), frame_.height()),
                 true);
    }
    factory_.mainLoop().leaveMode();
    --waiting_;
    if (waiting_ == 0 && !queued_.empty()) scheduleFlush();
}

}  // namespace loftwing
