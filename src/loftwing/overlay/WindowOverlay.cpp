#include "loftwing/overlay/WindowOverlay.h"

#include "kestrin/WhileAlive.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/input/AXScroller.h"
#include "loftwing/overlay/OverlayMenu.h"
#include "platform/desktop/WindowListEntry.h"

#include <algorithm>
#include <cmath>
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
    crop_.onChange = whileAlive(weak_from_this(), &WindowOverlay::cropChanged);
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
    const Size minimum = resizeMinimum();
    double width = std::max(start.width() + (p.x - resizeStartPointer_->x), minimum.width);
    double height = std::max(start.height() - (p.y - resizeStartPointer_->y), minimum.height);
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
    const auto shown = shownBounds();
    if (!shown || !(shown->width() > 0) || !(shown->height() > 0)) return std::nullopt;
    return shown->width() / shown->height();
}

Size WindowOverlay::resizeMinimum() const {
    const Size usual{OverlayCanvasView::minimumWidth, OverlayCanvasView::minimumHeight};
    const auto& region = crop_.region();
    if (!region) return usual;
    return {std::min(usual.width, region->width()), std::min(usual.height, region->height())};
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

void WindowOverlay::updatePause(const std::optional<std::vector<WindowListEntry>>& list, bool regionOutside) {
    // A window missing from the list is the tracker's business (it closed).
    if (!list || list->empty()) return;
    OverlayPause::Reason reason = OverlayPause::reasonFor(list->front());
    if (reason == OverlayPause::Reason::None && regionOutside) reason = OverlayPause::Reason::RegionOutside;
    if (pause_.update(reason)) showPause();
}

void WindowOverlay::showInputRefusal(std::optional<InputRefusal> refusal) {
    thread_.assertOnOwnThread();
    canvas_->setInputRefused(refusal.has_value());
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
    const auto window = frameIn(rt_, list);
    // A region with nothing of it inside the window (which shrank): the copy
    // keeps its frame and last picture, paused.
    const auto target = window ? shownFrame(*window) : std::nullopt;
    updatePause(list, window && !target);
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
    endCropSelection();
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
    // A copy that lets clicks through gets none to choose a region with.
    if (options_.clickThrough()) endCropSelection();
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
        const Size minimum = resizeMinimum();
        frame.size = Size{std::max(placement.size->width, minimum.width),
                          std::max(placement.size->height, minimum.height)};
    }
    if (placement.topLeft) {
        hasCustomOverlayPosition_ = true;
        frame.origin = Point{placement.topLeft->x, rt_.screens.primaryHeight() - placement.topLeft->y - frame.height()};
    }
    if (frame != panel_->frame()) panel_->setFrame(frame, false);
    // What the placement leaves out follows the window, as the frame sync places it.
    syncFrameWithTarget();
}

// --- The crop --------------------------------------------------------------

std::optional<Rect> WindowOverlay::shownFrame(const Rect& t) const {
    if (!crop_.isCropped()) return t;
    const auto v = OverlayCrop::visiblePart(crop_.region(), t.size);
    if (!v) return std::nullopt;
    // Window coordinates count from the top-left corner, y down.
    return Rect(t.minX() + v->x(), t.maxY() - v->y() - v->height(), v->width(), v->height());
}

std::optional<Rect> WindowOverlay::shownBounds() const {
    const auto b = windowBounds(rt_, targetWindowID_);
    if (!b || !crop_.isCropped()) return b;
    const auto v = OverlayCrop::visiblePart(crop_.region(), b->size);
    if (!v) return std::nullopt;
    return Rect(b->x() + v->x(), b->y() + v->y(), v->width(), v->height());
}

void WindowOverlay::cropChanged() {
    thread_.assertOnOwnThread();
    const auto& region = crop_.region();
    wplog(rt_.log, [&] {
        if (!region) return "overlay: whole window wid=" + std::to_string(targetWindowID_);
        return "overlay: crop wid=" + std::to_string(targetWindowID_) + " " + OverlayCrop::text(*region);
    });
    endCropSelection();
    capture_->setSourceRect(region);
    // The size the user gave belonged to the other picture: the copy takes
    // the size of what it shows now. A place the user gave stays, by the
    // copy's top-left corner.
    hasCustomOverlaySize_ = false;
    if (const auto window = getWindowFrame(rt_, targetWindowID_); window && hasCustomOverlayPosition_) {
        if (const auto shown = shownFrame(*window)) {
            const Rect current = panel_->frame();
            panel_->setFrame(Rect(current.minX(), current.maxY() - shown->height(), shown->width(), shown->height()),
                             true);
        }
    }
    syncFrameWithTarget();
}

bool WindowOverlay::beginCropSelection() {
    thread_.assertOnOwnThread();
    // A copy that lets clicks through gets none to choose with.
    if (!isPinVisible_ || options_.clickThrough()) return false;
    wplog(rt_.log, [&] { return "overlay: crop mode wid=" + std::to_string(targetWindowID_); });
    resizeStartFrame_.reset();
    resizeStartPointer_.reset();
    canvas_->setSelectingCrop(true);
    return true;
}

void WindowOverlay::endCropSelection() {
    if (canvas_->isSelectingCrop()) canvas_->setSelectingCrop(false);
}

void WindowOverlay::showWholeWindow() {
    thread_.assertOnOwnThread();
    crop_.clear();
}

void WindowOverlay::cropSelectionEvent(const InputEvent& event) {
    using enum EventType;
    OverlayCropSelection& selection = *canvas_->cropSelection;
    const Point p = canvas_->convertPointFromWindow(event.locationInWindow);
    switch (event.type) {
    case LeftMouseDown: selection.begin(p); return;
    case LeftMouseDragged: selection.drag(p); return;
    case LeftMouseUp: break;
    // Another button leaves the mode with the copy as it was.
    case RightMouseDown:
    case OtherMouseDown: endCropSelection(); return;
    default: return;
    }
    selection.drag(p);
    const auto band = selection.band();
    const auto bounds = windowBounds(rt_, targetWindowID_);
    const Size size = panel_->frame().size;
    const auto shown = bounds ? OverlayCrop::visiblePart(crop_.region(), bounds->size) : std::nullopt;
    if (!band || !shown || !(size.width > 0) || !(size.height > 0)) {
        selection.reset();  // the mode goes on: drag again
        return;
    }
    // From the copy (y up) to the window's coordinates (y down), through the
    // part the copy shows now, to whole points.
    const auto wx = [&](double x) { return std::round(shown->x() + shown->width() * x / size.width); };
    const auto wy = [&](double y) {
        return std::round(shown->y() + shown->height() * (size.height - y) / size.height);
    };
    const double x0 = wx(band->minX()), x1 = wx(band->maxX()), y0 = wy(band->maxY()), y1 = wy(band->minY());
    const Rect region(x0, y0, x1 - x0, y1 - y0);
    // The region shown already: the mode ends, nothing changes. A click, or
    // a rectangle too small to be a region, starts again.
    if (crop_.region() == region) endCropSelection();
    else if (!crop_.set(region)) selection.reset();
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
