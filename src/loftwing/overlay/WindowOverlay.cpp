#include "loftwing/overlay/WindowOverlay.h"

#include "kestrin/WhileAlive.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/input/AXScroller.h"
#include "loftwing/overlay/OverlayMenu.h"
#include "platform/desktop/WindowListEntry.h"

#include <algorithm>
#include <stdexcept>

namespace loftwing {

WindowOverlay::WindowOverlay(Runtime& rt, WindowID windowID, ProcessID pid)
    : rt_(rt),
      targetWindowID_(windowID),
      targetPID_(pid),
      contentLayer_(std::make_shared<Layer>()),
      crop_(rt.defaultCenter, windowID),
      options_(rt.defaultCenter, windowID) {}

std::shared_ptr<WindowOverlay> WindowOverlay::create(Runtime& rt, WindowID windowID, ProcessID pid) {
    if (!rt.capture || !rt.panels) throw std::invalid_argument("the floating copy needs capture and panels");
    std::shared_ptr<WindowOverlay> overlay(new WindowOverlay(rt, windowID, pid));
    overlay->configure();
    return overlay;
}

// The capture, released with the copy, stops a running stream silently.
WindowOverlay::~WindowOverlay() {
    if (frameSyncTimer_) frameSyncTimer_->invalidate();
}

void WindowOverlay::configure() {
    const Rect frame = getWindowFrame(rt_, targetWindowID_).value_or(Rect(100, 100, 800, 600));
    panel_ = rt_.panels->makePanel(frame, PanelConfiguration{});
    panel_->setLevel(frontLevel);
    applyCollectionBehavior();
    contentLayer_->setContentsGravity(ContentsGravity::Resize);  // stretched, never letterboxed or cropped
    canvas_ = OverlayCanvasView::create(Rect(0, 0, frame.width(), frame.height()), contentLayer_);
    panel_->setContentView(canvas_);
    panel_->setEventReceiver(weak_from_this());
    capture_ = OverlayCapture::create(rt_, targetWindowID_, targetPID_, *panel_, *this);
    installCanvasHandlers();
    options_.onChange = whileAlive(weak_from_this(), &WindowOverlay::applyOptions);
    copyMenu_ = OverlayMenu::make(weak_from_this());
    capture_->resolveSCWindow(false);
}

std::uint32_t WindowOverlay::collectionBehavior(bool pinToAllSpaces) {
    return CollectionBehavior::FullScreenAuxiliary | (pinToAllSpaces ? CollectionBehavior::CanJoinAllSpaces : 0);
}

void WindowOverlay::setCollectionBehavior(std::uint32_t behavior) {
    thread_.assertOnOwnThread();
    panel_->setCollectionBehavior(behavior);
}

void WindowOverlay::applyCollectionBehavior() {
    thread_.assertOnOwnThread();
    panel_->setCollectionBehavior(collectionBehavior(rt_.defaults.boolForKey(PreferenceKey::pinToAllSpaces)));
}

// --- The user's move and resize ------------------------------------------

void WindowOverlay::installCanvasHandlers() {
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    canvas_->setMoveHandler(whileAlive(weak, [](WindowOverlay& self) { self.hasCustomOverlayPosition_ = true; }),
                            whileAlive(weak, &WindowOverlay::placementChanged));
    // A copy that is gone starts no resize (false).
    canvas_->setResizeHandlers(whileAlive(weak, &WindowOverlay::resizeBegan),
                               whileAlive(weak, &WindowOverlay::resizeDragged),
                               whileAlive(weak, &WindowOverlay::resizeEnded));
}

bool WindowOverlay::resizeBegan(const InputEvent& event) {
    if (isPinVisible_) {
        resizeStartFrame_ = panel_->frame();
        resizeStartPointer_ = panel_->convertPointToScreen(event.locationInWindow);
        hasCustomOverlaySize_ = true;
    }
    return isPinVisible_;  // a copy that is not in front cannot be resized
}

void WindowOverlay::resizeDragged(const InputEvent& event) {
    if (!resizeStartFrame_ || !resizeStartPointer_) return;
    const Rect start = *resizeStartFrame_;
    const Point p = panel_->convertPointToScreen(event.locationInWindow);
    double width = std::max(start.width() + (p.x - resizeStartPointer_->x), OverlayCanvasView::minimumWidth);
    double height = std::max(start.height() - (p.y - resizeStartPointer_->y), OverlayCanvasView::minimumHeight);
    // Kept proportions (the copy's option, or Shift held): the size the
    // pointer asks for, grown in one direction to the shown aspect ratio.
    const auto aspect = shownAspectRatio();
    if ((options_.keepsProportions() || (event.modifierFlags & ModifierFlag::Shift)) && aspect) {
        if (width / height > *aspect) height = width / *aspect;
        else width = height * *aspect;
    }
    // The top-left corner stays; the bottom-right corner follows the pointer.
    panel_->setFrame(Rect(start.minX(), start.maxY() - height, width, height), true);
}

std::optional<double> WindowOverlay::shownAspectRatio() const {
    const auto bounds = windowBounds(rt_, targetWindowID_);
    if (!bounds) return std::nullopt;
    const auto shown = OverlayCrop::visiblePart(crop_.region(), bounds->size);
    if (!shown || !(shown->width() > 0) || !(shown->height() > 0)) return std::nullopt;
    return shown->width() / shown->height();
}

void WindowOverlay::resizeEnded() {
    const bool resized = resizeStartFrame_.has_value();
    resizeStartFrame_.reset();
    resizeStartPointer_.reset();
    if (resized) placementChanged();
}

void WindowOverlay::placementChanged() {
    rt_.defaultCenter.post({placementDidChangeNotification, Value(Dictionary{{"window", Value(targetWindowID_)}})});
}

// --- Front, behind, hidden -------------------------------------------------

void WindowOverlay::bringToFront() {
    thread_.assertOnOwnThread();
    if (!isPinVisible_) {
        wplog(rt_.log, [&] { return "overlay: bringToFront wid=" + std::to_string(targetWindowID_); });
        isPinVisible_ = true;
        canvas_->pinIsVisible = true;
        canvas_->updateGripVisibility();
        syncFrameWithTarget();  // on the target before it shows
    } else {
        wplog(rt_.log, [&] { return "overlay: reasserting front order wid=" + std::to_string(targetWindowID_); });
    }

    if (panel_->isVisible()) {
        panel_->setLevel(frontLevel);
        panel_->orderFrontRegardless();
        capture_->startStream();
        // A running timer goes on, so the tracker's reassertions do not delay it.
        if (!frameSyncTimer_) restartFrameSyncTimer();
    } else {
        initialShow();
    }
}

void WindowOverlay::initialShow() {
    if (!capture_->hasWindow()) {
        fadeIn();
        return;
    }
    capture_->capturePreShowPicture(whileAlive(weak_from_this(), &WindowOverlay::preShowPictureArrived));
}

void WindowOverlay::preShowPictureArrived(const LayerContentsRef& image, const std::optional<CaptureError>& error) {
    // Sent behind or hidden while the picture was taken: the copy must not
    // come up again on its own.
    if (!isPinVisible_) return;
    if (image && !error) {
        contentLayer_->setContents(image);
    } else {
        const CaptureError e = error.value_or(CaptureError{});
        wplog(rt_.log, [&] {
            return "overlay: pre-show capture failed wid=" + std::to_string(targetWindowID_) + ": " + e.description();
        });
    }
    fadeIn();
}

void WindowOverlay::fadeIn() {
    panel_->setLevel(frontLevel);
    panel_->setAlpha(0);
    panel_->orderFrontRegardless();
    panel_->animateAlpha(options_.alpha(), fadeInDuration);
    capture_->startStream();
    restartFrameSyncTimer();
}

void WindowOverlay::restartFrameSyncTimer() {
    stopFrameSyncTimer();
    frameSyncTimer_ = rt_.mainLoop.repeating(frameSyncInterval, RunLoopMode::Default,
                                             whileAlive(weak_from_this(), &WindowOverlay::syncFrameWithTarget));
}

void WindowOverlay::stopFrameSyncTimer() {
    if (frameSyncTimer_) frameSyncTimer_->invalidate();
    frameSyncTimer_.reset();
}

void WindowOverlay::updatePause(const std::optional<std::vector<WindowListEntry>>& list) {
    // A window missing from the list is the tracker's business (it closed).
    if (!list || list->empty()) return;
    if (pause_.update(OverlayPause::reasonFor(list->front()))) showPause();
}

void WindowOverlay::showPause() {
    canvas_->setPaused(pause_.paused());
    wplog(rt_.log, [&] {
        return pause_.paused() ? "overlay: paused wid=" + std::to_string(targetWindowID_) + ": " +
                                     OverlayPause::describe(pause_.reason())
                               : "overlay: live again wid=" + std::to_string(targetWindowID_);
    });
}

void WindowOverlay::syncFrameWithTarget() {
    thread_.assertOnOwnThread();
    // One reading of the target's entry, twice a second, for both.
    const auto list = rt_.windowServer.windowList(WindowListOption::IncludingWindow, targetWindowID_);
    updatePause(list);
    const auto target = frameIn(rt_, list);
    if (!target) return;
    const Rect current = panel_->frame();
    Point origin = target->origin;
    Size size = target->size;
    if (hasCustomOverlaySize_) size = current.size;
    if (hasCustomOverlayPosition_) {
        origin = current.origin;
    } else if (hasCustomOverlaySize_) {
        // The copy's top-left corner stays on the target's top-left corner.
        origin = Point{target->minX(), target->maxY() - size.height};
    }
    const Rect wanted(origin, size);
    if (wanted != current) panel_->setFrame(wanted, false);
    capture_->followPanelSize();
}

// Out of the front state: no resize or move drag, no grips, no stream, no timer.
void WindowOverlay::leaveFront() {
    isPinVisible_ = false;
    resizeStartFrame_.reset();
    resizeStartPointer_.reset();
    router_.endMoveDrag();
    canvas_->pinIsVisible = false;
    canvas_->updateGripVisibility();
    capture_->stopStream();
    stopFrameSyncTimer();
}

void WindowOverlay::sendBehind() {
    thread_.assertOnOwnThread();
    if (!isPinVisible_) return;
    wplog(rt_.log, [&] { return "overlay: sendBehind wid=" + std::to_string(targetWindowID_); });
    leaveFront();
    panel_->setLevel(rt_.windowServer.windowLevelForKey(WindowLevelKey::Normal) - 1);
    panel_->orderBack();
}

void WindowOverlay::hideOverlay() {
    thread_.assertOnOwnThread();
    wplog(rt_.log, [&] { return "overlay: hideOverlay wid=" + std::to_string(targetWindowID_); });
    AXScroller::forget(rt_, targetWindowID_);
    leaveFront();
    contentLayer_->setContents(nullptr);
    displayedFrame_.reset();
    panel_->orderOut();
}

void WindowOverlay::applyCaptureRate() {
    thread_.assertOnOwnThread();
    capture_->applyCaptureRate();
}

// --- What the capture tells ------------------------------------------------

void WindowOverlay::captureFrameArrived(const PixelBufferRef& buffer) {
    if (pause_.frameArrived()) showPause();
    displayedFrame_ = buffer;
    contentLayer_->setContents(buffer->surface);
}

void WindowOverlay::captureStopped() {
    // Look the window up afresh; a new stream starts when it is found.
    if (isPinVisible_) capture_->resolveSCWindow(true);
}

// --- The panel's own handling ----------------------------------------------

// A left press goes to the view under the pointer (a visible grip takes it;
// otherwise it ends in mouseDown), pointer motion to the views that track it.
// Everything else has no taker.
void WindowOverlay::standardSendEvent(const InputEvent& event) {
    using enum EventType;
    switch (event.type) {
    case LeftMouseDown: {
        for (View* v = canvas_->hitTest(event.locationInWindow); v; v = v->superview())
            if (v->mouseDown(event, *panel_)) return;
        mouseDown(event);
        return;
    }
    case MouseMoved:
    case MouseEntered:
    case MouseExited: canvas_->dispatchTrackingEvent(event); return;
    default: return;
    }
}

void WindowOverlay::mouseDown(const InputEvent&) { router_.activateRealWindow(); }

// --- The user's options and placement ----------------------------------------

void WindowOverlay::applyOptions() {
    thread_.assertOnOwnThread();
    // In front, the new opacity shows at once; otherwise the next fade-in
    // goes to it.
    if (isPinVisible_) panel_->setAlpha(options_.alpha());
    panel_->setIgnoresMouseEvents(options_.clickThrough());
    canvas_->setClickThroughMark(options_.clickThrough());
}

void WindowOverlay::showCopyMenu(Point windowPoint) {
    thread_.assertOnOwnThread();
    panel_->popUpContextMenu(copyMenu_, windowPoint);
}

OverlayPlacement WindowOverlay::placement() const {
    const Rect frame = panel_->frame();
    OverlayPlacement p;
    if (hasCustomOverlayPosition_) p.topLeft = Point{frame.minX(), rt_.screens.primaryHeight() - frame.maxY()};
    if (hasCustomOverlaySize_) p.size = frame.size;
    return p;
}

void WindowOverlay::restorePlacement(const OverlayPlacement& placement) {
    thread_.assertOnOwnThread();
    Rect frame = panel_->frame();
    if (placement.size) {
        hasCustomOverlaySize_ = true;
        frame.size = Size{std::max(placement.size->width, OverlayCanvasView::minimumWidth),
                          std::max(placement.size->height, OverlayCanvasView::minimumHeight)};
    }
    if (placement.topLeft) {
        hasCustomOverlayPosition_ = true;
        frame.origin = Point{placement.topLeft->x, rt_.screens.primaryHeight() - placement.topLeft->y - frame.height()};
    }
    if (frame != panel_->frame()) panel_->setFrame(frame, false);
    // What the placement leaves out follows the window, as the frame sync places it.
    syncFrameWithTarget();
}

// --- The target's geometry -------------------------------------------------

std::optional<Rect> WindowOverlay::windowBounds(Runtime& rt, WindowID windowID) {
    const auto list = rt.windowServer.windowList(WindowListOption::IncludingWindow, windowID);
    if (!list || list->empty()) return std::nullopt;
    return list->front().bounds;
}

std::optional<Rect> WindowOverlay::getWindowFrame(Runtime& rt, WindowID windowID) {
    return frameIn(rt, rt.windowServer.windowList(WindowListOption::IncludingWindow, windowID));
}

std::optional<Rect> WindowOverlay::frameIn(Runtime& rt, const std::optional<std::vector<WindowListEntry>>& list) {
    const auto b = list && !list->empty() ? list->front().bounds : std::nullopt;
    if (!b) return std::nullopt;
    const double primaryHeight = rt.screens.primaryHeight();
    return Rect(b->x(), primaryHeight - b->y() - b->height(), b->width(), b->height());
}

}  // namespace loftwing
