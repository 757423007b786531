#include "backends/x11/panel/X11PanelEventDelivery.h"

#include "backends/x11/connection/XReply.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace loftwing {

X11PanelEventDelivery::X11PanelEventDelivery(X11PanelFactory& factory, const X11PanelWindow& window,
                                             const X11PanelStacking& stacking)
    : factory_(factory), window_(window), stacking_(stacking) {}

void X11PanelEventDelivery::bindLifetime(std::weak_ptr<X11PanelEventDelivery> self) {
    thread_.assertOnOwnThread();
    self_ = std::move(self);
}

void X11PanelEventDelivery::handleEvent(const xcb_generic_event_t& event) {
    thread_.assertOnOwnThread();
    auto t = input_.translate(event);
    if (!t) return;
    if (t->grabStarted && waiting_ > 0) {
        // Another client took the pointer: the release will not come to us.
        grabLost_ = true;
        wake();
    }
    receive(Pending{t->event, t->root});
}

InputEvent X11PanelEventDelivery::handOut(const Pending& p) const {
    InputEvent e = p.event;
    e.locationInWindow = X11PanelInput::locationInPanel(p.root, window_.frame(), factory_.primaryHeight());
    return e;
}

void X11PanelEventDelivery::receive(Pending pending) {
    if (waiting_ > 0 || !queued_.empty()) {
        queued_.push_back(pending);
        if (waiting_ > 0) wake();
        else scheduleFlush();
        return;
    }
    deliver(pending);
}

void X11PanelEventDelivery::deliver(const Pending& pending) {
    // The receiver stays alive for the call, whatever it does meanwhile.
    if (auto r = receiver_.lock()) r->sendEvent(handOut(pending));
}

void X11PanelEventDelivery::scheduleFlush() {
    if (flushPending_) return;
    flushPending_ = true;
    // The panel stays alive while its queue is handed out, whatever the
    // receiver does meanwhile.
    factory_.mainLoop().post([weak = self_] {
        if (auto self = weak.lock()) self->flush();
    });
}

void X11PanelEventDelivery::flush() {
    flushPending_ = false;
    while (waiting_ == 0 && !queued_.empty()) {
        Pending p = queued_.front();
        queued_.pop_front();
        deliver(p);
    }
}

void X11PanelEventDelivery::wake() {
    thread_.assertOnOwnThread();
    woken_ = true;
    if (!loops_.empty()) loops_.back()->quit();
}

std::optional<X11PanelEventDelivery::Pending> X11PanelEventDelivery::takeQueued(std::uint64_t mask) {
    auto it = std::find_if(queued_.begin(), queued_.end(),
                           [mask](const Pending& p) { return (mask & eventMaskBit(p.event.type)) != 0; });
    if (it == queued_.end()) return std::nullopt;
    Pending p = *it;
    queued_.erase(it);
    return p;
}

bool X11PanelEventDelivery::buttonHeld() {
    XConnection& x = factory_.connection();
    auto p = x.errors().reply(xcb_query_pointer_reply, xcb_query_pointer(x.connection(), x.root()),
                              {"panel: is a button held"});
    if (!p) return false;
    const std::uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return (p->mask & buttons) != 0;
}

std::optional<X11PanelEventDelivery::Pending> X11PanelEventDelivery::takeNext(std::uint64_t mask) {
    for (;;) {
        if (auto p = takeQueued(mask)) return p;
        if (!stacking_.isOrderedIn() || window_.id() == XCB_WINDOW_NONE || factory_.connection().broken())
            return std::nullopt;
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

void X11PanelEventDelivery::beginWait() {
    ++waiting_;
    factory_.mainLoop().enterMode(RunLoopMode::EventTracking);
}

void X11PanelEventDelivery::endWait() {
    factory_.mainLoop().leaveMode();
    --waiting_;
    if (waiting_ == 0 && !queued_.empty()) scheduleFlush();
}

std::optional<InputEvent> X11PanelEventDelivery::nextEventMatching(std::uint64_t mask) {
    thread_.assertOnOwnThread();
    beginWait();
    auto next = takeNext(mask);
    endWait();
    if (!next) return std::nullopt;
    return handOut(*next);
}

void X11PanelEventDelivery::performWindowDrag(const InputEvent& mouseDown, Panel& panel) {
    thread_.assertOnOwnThread();
    using enum EventType;
    EventType dragged = LeftMouseDragged, up = LeftMouseUp;
    if (mouseDown.buttonNumber == 1) dragged = RightMouseDragged, up = RightMouseUp;
    else if (mouseDown.buttonNumber >= 2) dragged = OtherMouseDragged, up = OtherMouseUp;
    const std::uint64_t mask = eventMaskBit(dragged) | eventMaskBit(up);

    // Where the pointer took the panel, in root coordinates, and the panel's
    // origin then; the panel keeps that offset to the pointer.
    const double h = factory_.primaryHeight();
    const Point grabbed = panel.convertPointToScreen(mouseDown.locationInWindow);
    const Point startRoot{grabbed.x, h - grabbed.y};
    const Point startOrigin = window_.frame().origin;

    beginWait();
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
        const Rect& frame = window_.frame();
        panel.setFrame(Rect(startOrigin.x + (next->root.x - startRoot.x), startOrigin.y - (next->root.y - startRoot.y),
                            frame.width(), frame.height()),
                       true);
    }
    endWait();
}

}  // namespace loftwing
