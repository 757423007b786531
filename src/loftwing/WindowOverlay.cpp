#include "loftwing/WindowOverlay.h"

#include "loftwing/AXScroller.h"
#include "loftwing/Preferences.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace loftwing {

WindowOverlay::WindowOverlay(Runtime& rt, WindowID windowID, ProcessID pid)
    : rt_(rt),
      targetWindowID_(windowID),
      targetPID_(pid),
      contentLayer_(std::make_shared<Layer>()),
      sampleQueue_(rt.queues.makeSerialQueue("loftwingapp.floating.frames")) {}

std::shared_ptr<WindowOverlay> WindowOverlay::create(Runtime& rt, WindowID windowID, ProcessID pid) {
    if (!rt.capture || !rt.panels) throw std::invalid_argument("the floating copy needs capture and panels");
    std::shared_ptr<WindowOverlay> overlay(new WindowOverlay(rt, windowID, pid));
    overlay->configure();
    return overlay;
}

WindowOverlay::~WindowOverlay() {
    if (frameSyncTimer_) frameSyncTimer_->invalidate();
    if (stream_) stream_->stopCapture([](std::optional<CaptureError>) {});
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
    receiver_ = makeStreamReceiver();
    installCanvasHandlers();
    resolveSCWindow(false);
}

std::uint32_t WindowOverlay::collectionBehavior(bool pinToAllSpaces) {
    return CollectionBehavior::FullScreenAuxiliary | (pinToAllSpaces ? CollectionBehavior::CanJoinAllSpaces : 0);
}

void WindowOverlay::applyCollectionBehavior() {
    panel_->setCollectionBehavior(collectionBehavior(rt_.defaults.boolForKey(PreferenceKey::pinToAllSpaces)));
}

// --- The user's move and resize ------------------------------------------

void WindowOverlay::installCanvasHandlers() {
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    canvas_->setMoveHandler([weak] {
        if (auto self = weak.lock()) self->hasCustomOverlayPosition_ = true;
    });
    canvas_->setResizeHandlers(
        [weak](const InputEvent& event) {
            auto self = weak.lock();
            return self ? self->resizeBegan(event) : false;
        },
        [weak](const InputEvent& event) {
            if (auto self = weak.lock()) self->resizeDragged(event);
        },
        [weak] {
            if (auto self = weak.lock()) self->resizeEnded();
        });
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
    const double width = std::max(start.width() + (p.x - resizeStartPointer_->x), OverlayCanvasView::minimumWidth);
    const double height = std::max(start.height() - (p.y - resizeStartPointer_->y), OverlayCanvasView::minimumHeight);
    // The top-left corner stays; the bottom-right corner follows the pointer.
    panel_->setFrame(Rect(start.minX(), start.maxY() - height, width, height), true);
}

void WindowOverlay::resizeEnded() {
    resizeStartFrame_.reset();
    resizeStartPointer_.reset();
}

// --- Front, behind, hidden -------------------------------------------------

void WindowOverlay::bringToFront() {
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
        startStream();
        // A running timer goes on, so the tracker's reassertions do not delay it.
        if (!frameSyncTimer_) restartFrameSyncTimer();
    } else {
        initialShow();
    }
}

void WindowOverlay::initialShow() {
    if (!scWindow_) {
        fadeIn();
        return;
    }
    capturePreShowPicture();
}

void WindowOverlay::fadeIn() {
    panel_->setLevel(frontLevel);
    panel_->setAlpha(0);
    panel_->orderFrontRegardless();
    panel_->animateAlpha(1.0, fadeInDuration);
    startStream();
    restartFrameSyncTimer();
}

void WindowOverlay::restartFrameSyncTimer() {
    stopFrameSyncTimer();
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    frameSyncTimer_ = rt_.mainLoop.repeating(frameSyncInterval, RunLoopMode::Default, [weak] {
        if (auto self = weak.lock()) self->syncFrameWithTarget();
    });
}

void WindowOverlay::stopFrameSyncTimer() {
    if (frameSyncTimer_) frameSyncTimer_->invalidate();
    frameSyncTimer_.reset();
}

void WindowOverlay::updatePause() {
    auto list = rt_.windowServer.copyWindowInfo(WindowListOption::IncludingWindow, targetWindowID_);
    auto entries = list ? list->arrayOfDictionaries() : std::nullopt;
    // A window missing from the list is the tracker's business (it closed).
    if (!entries || entries->empty()) return;
    if (pause_.update(OverlayPause::reasonFor(*entries->front()))) showPause();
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
    updatePause();
    const auto target = getWindowFrame(rt_, targetWindowID_);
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

    if (stream_) {
        const Size now = panel_->frame().size;
        if (std::fabs(now.width - lastStreamSize_.width) > 1 || std::fabs(now.height - lastStreamSize_.height) > 1) {
            lastStreamSize_ = now;
            applyCaptureRate();
        }
    }
}

// Out of the front state: no resize or move drag, no grips, no stream, no timer.
void WindowOverlay::leaveFront() {
    isPinVisible_ = false;
    resizeStartFrame_.reset();
    resizeStartPointer_.reset();
    moveDragInProgress_ = false;
    canvas_->pinIsVisible = false;
    canvas_->updateGripVisibility();
    stopStream();
    stopFrameSyncTimer();
}

void WindowOverlay::sendBehind() {
    if (!isPinVisible_) return;
    wplog(rt_.log, [&] { return "overlay: sendBehind wid=" + std::to_string(targetWindowID_); });
    leaveFront();
    panel_->setLevel(rt_.windowServer.windowLevelForKey(WindowLevelKey::Normal) - 1);
    panel_->orderBack();
}

void WindowOverlay::hideOverlay() {
    wplog(rt_.log, [&] { return "overlay: hideOverlay wid=" + std::to_string(targetWindowID_); });
    AXScroller::forget(rt_, targetWindowID_);
    leaveFront();
    contentLayer_->setContents(nullptr);
    displayedFrame_.reset();
    panel_->orderOut();
}

// --- The target's geometry -------------------------------------------------

std::optional<Rect> WindowOverlay::windowBounds(Runtime& rt, WindowID windowID) {
    auto list = rt.windowServer.copyWindowInfo(WindowListOption::IncludingWindow, windowID);
    if (!list) return std::nullopt;
    const Array* entries = list->arrayValue();
    if (!entries || entries->empty()) return std::nullopt;
    const Dictionary* first = entries->front().dictionaryValue();
    if (!first) return std::nullopt;
    return loftwing::windowBounds(*first);
}

std::optional<Rect> WindowOverlay::getWindowFrame(Runtime& rt, WindowID windowID) {
    auto b = windowBounds(rt, windowID);
    if (!b) return std::nullopt;
    const double primaryHeight = rt.screens.primaryHeight();
    return Rect(b->x(), primaryHeight - b->y() - b->height(), b->width(), b->height());
}

}  // namespace loftwing
