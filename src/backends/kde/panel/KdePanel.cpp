#include "backends/kde/panel/KdePanel.h"

#include "backends/kde/capture/KdeFramePicture.h"
#include "backends/kde/panel/KdePainter.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace loftwing {

namespace {
// Linux's button codes (input-event-codes.h).
constexpr std::uint32_t kButtonLeft = 0x110;
constexpr std::uint32_t kButtonRight = 0x111;
constexpr std::uint32_t kButtonMiddle = 0x112;
// How long a tracking loop waits before it looks again whether an event can still come.
constexpr int kTrackingCheckMilliseconds = 250;

std::int64_t buttonNumberOf(std::uint32_t code) {
    if (code == kButtonLeft) return 0;
    if (code == kButtonRight) return 1;
    if (code == kButtonMiddle) return 2;
    return code > kButtonMiddle ? static_cast<std::int64_t>(code - kButtonLeft) : 2;
}
}  // namespace

std::shared_ptr<Panel> KdePanelFactory::makePanel(const Rect& contentRect, const PanelConfiguration& configuration) {
    return KdePanel::make(*this, contentRect, configuration);
}

std::shared_ptr<KdePanel> KdePanel::make(KdePanelFactory& factory, const Rect& contentRect,
                                         const PanelConfiguration& configuration) {
    auto panel = std::make_shared<KdePanel>(Key{}, factory, contentRect, configuration);
    std::weak_ptr<KdePanel> weak = panel;
    KdeFloatingSurface& s = panel->surface_;
    s.onPointerEnter = [weak](Point at) {
        if (auto self = weak.lock()) self->pointerEntered(at);
    };
    s.onPointerLeave = [weak] {
        if (auto self = weak.lock()) self->pointerLeft();
    };
    s.onPointerMotion = [weak](Point at) {
        if (auto self = weak.lock()) self->pointerMoved(at);
    };
    s.onPointerButton = [weak](Point at, std::uint32_t code, bool pressed) {
        if (auto self = weak.lock()) self->pointerButton(at, code, pressed);
    };
    s.onPointerAxis = [weak](std::uint32_t axis, double value) {
        if (auto self = weak.lock()) self->pointerAxis(axis, value);
    };
    return panel;
}

void KdePanel::pointerEntered(Point at) {
    pointerAt_ = at;
    pointerEvent(eventAt(EventType::MouseEntered, at));
}

void KdePanel::pointerLeft() {
    // The compositor sends a leave only once every button is up.
    buttonsHeld_ = 0;
    pointerEvent(eventAt(EventType::MouseExited, pointerAt_));
}

void KdePanel::pointerMoved(Point at) {
    pointerAt_ = at;
    using enum EventType;
    EventType type = MouseMoved;
    if (buttonsHeld_ & 1u) type = LeftMouseDragged;
    else if (buttonsHeld_ & 2u) type = RightMouseDragged;
    else if (buttonsHeld_) type = OtherMouseDragged;
    pointerEvent(eventAt(type, at));
}

void KdePanel::pointerButton(Point at, std::uint32_t code, bool pressed) {
    using enum EventType;
    const std::int64_t number = buttonNumberOf(code);
    const std::uint32_t bit = 1u << std::min<std::int64_t>(number, 31);
    EventType type = OtherMouseUp;
    if (number == 0) type = pressed ? LeftMouseDown : LeftMouseUp;
    else if (number == 1) type = pressed ? RightMouseDown : RightMouseUp;
    else if (pressed) type = OtherMouseDown;
    if (pressed) {
        buttonsHeld_ |= bit;
        const TimePoint now = factory_.mainLoop().now();
        const double doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
        clickCount_ = number == lastPressButton_ && now - lastPressAt_ <= doubleClick ? clickCount_ + 1 : 1;
        lastPressAt_ = now;
        lastPressButton_ = number;
    } else {
        buttonsHeld_ &= ~bit;
    }
    pointerAt_ = at;
    InputEvent e = eventAt(type, at);
    e.buttonNumber = number;
    e.clickCount = clickCount_;
    e.pressure = pressed ? 1.0 : 0.0;
    pointerEvent(e);
}

void KdePanel::pointerAxis(std::uint32_t axis, double value) {
    InputEvent e = eventAt(EventType::ScrollWheel, pointerAt_);
    // The compositor's units, which toolkits count 10 a notch, positive down
    // or right; the core counts lines, positive towards the top or the left
    // of the content.
    const double lines = -value / 10.0;
    if (axis == 0) e.scrollingDeltaY = lines;
    else e.scrollingDeltaX = lines;
    pointerEvent(e);
}

KdePanel::KdePanel(Key, KdePanelFactory& factory, const Rect& contentRect, const PanelConfiguration& configuration)
    : factory_(factory), configuration_(configuration), surface_(factory.connection()), frame_(contentRect) {
    surface_.setPosition(surfacePosition());
}

KdePanel::~KdePanel() {
    if (fade_) fade_->invalidate();
    for (QEventLoop* loop : loops_) loop->quit();
    if (content_) content_->onDisplayChange = nullptr;
}

Point KdePanel::surfacePosition() const {
    const double h = factory_.screens().primaryHeight();
    return {std::round(frame_.x()), std::round(h - frame_.maxY())};
}

void KdePanel::setFrame(const Rect& frame, bool display) {
    thread_.assertOnOwnThread();
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    surface_.setPosition(surfacePosition());
    if (content_ && resized) content_->setFrame(Rect(0, 0, frame.width(), frame.height()));
    // A move takes effect with the surface's next commit: the panel is drawn
    // again for it too.
    if (display) repaint();
    else scheduleRepaint();
}

void KdePanel::setLevel(int level) {
    thread_.assertOnOwnThread();
    level_ = level;
    repaint();
}

void KdePanel::orderFrontRegardless() {
    thread_.assertOnOwnThread();
    orderedIn_ = true;
    front_ = true;
    repaint();
}

void KdePanel::orderBack() {
    thread_.assertOnOwnThread();
    orderedIn_ = true;
    front_ = false;
    repaint();
}

void KdePanel::orderOut() {
    thread_.assertOnOwnThread();
    orderedIn_ = false;
    front_ = false;
    repaint();
    for (QEventLoop* loop : loops_) loop->quit();
}

void KdePanel::setAlpha(double alpha) {
    thread_.assertOnOwnThread();
    if (fade_) fade_->invalidate();
    fade_.reset();
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    scheduleRepaint();
}

void KdePanel::animateAlpha(double alpha, double durationSeconds) {
    thread_.assertOnOwnThread();
    if (durationSeconds <= 0) {
        setAlpha(alpha);
        return;
    }
    if (fade_) fade_->invalidate();
    const double from = alpha_, to = std::clamp(alpha, 0.0, 1.0);
    const TimePoint start = factory_.mainLoop().now();
    std::weak_ptr<KdePanel> weak = weak_from_this();
    fade_ =
        factory_.mainLoop().repeating(fadeStepSeconds, RunLoopMode::Common, [weak, from, to, start, durationSeconds] {
            auto self = weak.lock();
            if (!self) return;
            const double t = std::min(1.0, (self->factory_.mainLoop().now() - start) / durationSeconds);
            self->alpha_ = from + (to - from) * t;
            if (t >= 1.0 && self->fade_) {
                self->fade_->invalidate();
                self->fade_.reset();
            }
            self->repaint();
        });
}

Point KdePanel::convertPointToScreen(Point windowPoint) const {
    return {frame_.x() + windowPoint.x, frame_.y() + windowPoint.y};
}

std::optional<Screen> KdePanel::screen() const { return factory_.screens().screenHoldingMostOf(frame_); }

void KdePanel::setContentView(std::shared_ptr<View> view) {
    thread_.assertOnOwnThread();
    if (content_) content_->onDisplayChange = nullptr;
    content_ = std::move(view);
    if (content_) {
        content_->setFrame(Rect(0, 0, frame_.width(), frame_.height()));
        std::weak_ptr<KdePanel> weak = weak_from_this();
        content_->onDisplayChange = [weak] {
            if (auto self = weak.lock()) self->scheduleRepaint();
        };
    }
    scheduleRepaint();
}

void KdePanel::setIgnoresMouseEvents(bool ignores) {
    thread_.assertOnOwnThread();
    ignores_ = ignores;
    surface_.setInputPassesThrough(ignores);
}

void KdePanel::popUpContextMenu(std::shared_ptr<Menu> menu, Point /*windowPoint*/) {
    // A Wayland client cannot open a menu of its own at a point of the
    // screen outside its Qt windows; the copy's menu is not shown here yet.
    (void)menu;
}

// --- Drawing ---------------------------------------------------------------

void KdePanel::scheduleRepaint() {
    if (repaintPending_) return;
    repaintPending_ = true;
    std::weak_ptr<KdePanel> weak = weak_from_this();
    factory_.mainLoop().post([weak] {
        if (auto self = weak.lock()) self->repaint();
    });
}

void KdePanel::repaint() {
    thread_.assertOnOwnThread();
    repaintPending_ = false;
    if (!shouldShow()) {
        // Unmapped, it hears no more of the pointer: no button is held on it.
        if (surface_.mapped()) surface_.hide();
        buttonsHeld_ = 0;
        return;
    }
    const auto width = static_cast<std::int32_t>(std::lround(frame_.width()));
    const auto height = static_cast<std::int32_t>(std::lround(frame_.height()));
    if (width <= 0 || height <= 0) return;
    surface_.setPosition(surfacePosition());
    surface_.show(width, height, [&](std::uint8_t* pixels, std::int32_t stride) {
        QImage target(pixels, width, height, stride, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        if (!content_) return;
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(alpha_);
        // The views' coordinates: y up from the bottom-left corner.
        painter.translate(0, height);
        painter.scale(1, -1);
        drawView(painter, *content_);
        ++repaints_;
    });
}

void KdePanel::drawView(QPainter& painter, View& view) {
    if (view.isHidden()) return;
    painter.save();
    painter.translate(view.frame().x(), view.frame().y());
    for (const auto& layer : view.sublayers()) drawLayer(painter, *layer);
    KdePainter strokes(painter);
    view.draw(strokes, view.bounds());
    view.setNeedsDisplay(false);
    for (const auto& sub : view.subviews()) drawView(painter, *sub);
    painter.restore();
}

void KdePanel::drawLayer(QPainter& painter, Layer& layer) {
    // A new picture in the layer draws the panel again.
    std::weak_ptr<KdePanel> weak = weak_from_this();
    layer.onChange = [weak] {
        if (auto self = weak.lock()) self->scheduleRepaint();
    };
    auto picture = std::dynamic_pointer_cast<const KdeFramePicture>(layer.contents());
    if (!picture) return;
    const QImage image(picture->pixels(), picture->width(), picture->height(), picture->stride(),
                       QImage::Format_ARGB32_Premultiplied);
    const Rect& f = layer.frame();
    QRectF box(0, 0, f.width(), f.height());
    if (layer.contentsGravity() == ContentsGravity::Center)
        box = QRectF((f.width() - picture->width()) / 2, (f.height() - picture->height()) / 2, picture->width(),
                     picture->height());
    // Pictures read top-down: the layer's box is turned the right way up.
    painter.save();
    painter.translate(f.x(), f.maxY());
    painter.scale(1, -1);
    painter.drawImage(box, image);
    painter.restore();
}

// --- Events ----------------------------------------------------------------

InputEvent KdePanel::eventAt(EventType type, Point surfacePoint) const {
    InputEvent e;
    e.type = type;
    e.locationInWindow = {surfacePoint.x, frame_.height() - surfacePoint.y};
    return e;
}

void KdePanel::pointerEvent(InputEvent event) {
    if (ignores_) return;
    if (waiting_ > 0 || !queued_.empty()) {
        queued_.push_back(event);
        if (!loops_.empty()) loops_.back()->quit();
        if (waiting_ == 0) flushQueued();
        return;
    }
    if (auto r = receiver_.lock()) r->sendEvent(event);
}

void KdePanel::flushQueued() {
    while (waiting_ == 0 && !queued_.empty()) {
        InputEvent e = queued_.front();
        queued_.pop_front();
        if (auto r = receiver_.lock()) r->sendEvent(e);
    }
}

std::optional<InputEvent> KdePanel::takeQueued(std::uint64_t mask) {
    auto it = std::find_if(queued_.begin(), queued_.end(),
                           [mask](const InputEvent& e) { return (mask & eventMaskBit(e.type)) != 0; });
    if (it == queued_.end()) return std::nullopt;
    InputEvent e = *it;
    queued_.erase(it);
    return e;
}

std::optional<InputEvent> KdePanel::takeNext(std::uint64_t mask) {
    for (;;) {
        if (auto e = takeQueued(mask)) return e;
        // No button is held on the surface (the compositor sends its release
        // to the surface that had the press): no drag or release can come.
        if (!orderedIn_ || !surface_.mapped() || factory_.connection().broken() || buttonsHeld_ == 0)
            return std::nullopt;
        QEventLoop loop;
        loops_.push_back(&loop);
        QTimer::singleShot(kTrackingCheckMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        loops_.pop_back();
    }
}

std::optional<InputEvent> KdePanel::nextEventMatching(std::uint64_t mask) {
    thread_.assertOnOwnThread();
    ++waiting_;
    factory_.mainLoop().enterMode(RunLoopMode::EventTracking);
    auto next = takeNext(mask);
    factory_.mainLoop().leaveMode();
    --waiting_;
    if (waiting_ == 0 && !queued_.empty()) {
        std::weak_ptr<KdePanel> weak = weak_from_this();
        factory_.mainLoop().post([weak] {
            if (auto self = weak.lock()) self->flushQueued();
        });
    }
    return next;
}

void KdePanel::performWindowDrag(const InputEvent& mouseDown) {
    thread_.assertOnOwnThread();
    using enum EventType;
    EventType dragged = LeftMouseDragged, up = LeftMouseUp;
    if (mouseDown.buttonNumber == 1) dragged = RightMouseDragged, up = RightMouseUp;
    else if (mouseDown.buttonNumber >= 2) dragged = OtherMouseDragged, up = OtherMouseUp;
    const std::uint64_t mask = eventMaskBit(dragged) | eventMaskBit(up);
    // The pointer keeps its place on the panel: each drag moves the panel by
    // how far the pointer went from the point it took.
    const Point grabbed = mouseDown.locationInWindow;
    ++waiting_;
    factory_.mainLoop().enterMode(RunLoopMode::EventTracking);
    for (;;) {
        auto next = takeQueued(mask);
        if (!next) next = takeNext(mask);
        if (!next) break;
        if (next->type == up) {
            // The release goes on to the receiver once the drag returned.
            queued_.push_front(*next);
            break;
        }
        while (!queued_.empty() && queued_.front().type == dragged) {
            next = queued_.front();
            queued_.pop_front();
        }
        setFrame(Rect(frame_.x() + (next->locationInWindow.x - grabbed.x),
                      frame_.y() + (next->locationInWindow.y - grabbed.y), frame_.width(), frame_.height()),
                 true);
    }
    factory_.mainLoop().leaveMode();
    --waiting_;
    if (waiting_ == 0) {
        std::weak_ptr<KdePanel> weak = weak_from_this();
        factory_.mainLoop().post([weak] {
            if (auto self = weak.lock()) self->flushQueued();
        });
    }
}

}  // namespace loftwing
