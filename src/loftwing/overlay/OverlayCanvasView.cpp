#include "loftwing/overlay/OverlayCanvasView.h"

#include "kestrin/WhileAlive.h"

namespace loftwing {

OverlayCanvasView::OverlayCanvasView(const Rect& frame, std::shared_ptr<Layer> layer)
    : View(frame),
      capturedLayer(std::move(layer)),
      resizeGrip(std::make_shared<OverlayResizeGrip>()),
      moveGrip(std::make_shared<OverlayMoveGrip>()),
      pausedBadge(std::make_shared<OverlayPausedBadge>()),
      inputNotice(std::make_shared<OverlayInputNotice>()),
      clickThroughMark(std::make_shared<OverlayClickThroughMark>()),
      cropSelection(std::make_shared<OverlayCropSelection>()) {}

std::shared_ptr<OverlayCanvasView> OverlayCanvasView::create(const Rect& frame, std::shared_ptr<Layer> capturedLayer) {
    std::shared_ptr<OverlayCanvasView> canvas(new OverlayCanvasView(frame, std::move(capturedLayer)));
    canvas->addSublayer(canvas->capturedLayer);
    canvas->addSubview(canvas->pausedBadge);  // under the grips
    canvas->pausedBadge->setHidden(true);
    canvas->addSubview(canvas->inputNotice);  // over the paused look
    canvas->inputNotice->setHidden(true);
    canvas->addSubview(canvas->clickThroughMark);
    canvas->clickThroughMark->setHidden(true);
    canvas->addSubview(canvas->moveGrip);
    canvas->addSubview(canvas->resizeGrip);     // on top where the two overlap
    canvas->addSubview(canvas->cropSelection);  // over everything
    canvas->cropSelection->setHidden(true);
    canvas->layoutSubtreeIfNeeded();
    canvas->updateTrackingAreas();
    return canvas;
}

std::weak_ptr<OverlayCanvasView> OverlayCanvasView::weakSelf() {
    return std::static_pointer_cast<OverlayCanvasView>(shared_from_this());
}

void OverlayCanvasView::layout() {
    const Rect b = bounds();
    capturedLayer->setFrame(b);
    pausedBadge->setFrame(b);
    inputNotice->setFrame(b);
    clickThroughMark->setFrame(OverlayClickThroughMark::markRect(b));
    cropSelection->setFrame(b);
    moveGrip->setFrame(Rect(0, 0, gripSize, gripSize));
    resizeGrip->setFrame(Rect(b.maxX() - gripSize, 0, gripSize, gripSize));
}

void OverlayCanvasView::updateTrackingAreas() {
    removeTrackingAreas();
    addTrackingArea({Rect(), TrackingAreaOption::MouseEnteredAndExited | TrackingAreaOption::MouseMoved |
                                 TrackingAreaOption::ActiveAlways | TrackingAreaOption::InVisibleRect});
}

void OverlayCanvasView::mouseEntered(const InputEvent& event) {
    pointerLocation = convertPointFromWindow(event.locationInWindow);
    updateGripVisibility();
}

void OverlayCanvasView::mouseMoved(const InputEvent& event) {
    pointerLocation = convertPointFromWindow(event.locationInWindow);
    updateGripVisibility();
}

void OverlayCanvasView::mouseExited(const InputEvent&) {
    pointerLocation.reset();
    updateGripVisibility();
}

void OverlayCanvasView::updateGripVisibility() {
    bool inMoveCorner = false, inResizeCorner = false;
    if (pointerLocation) {
        const Point p = *pointerLocation;
        inMoveCorner = p.x <= hoverCorner && p.y <= hoverCorner;
        inResizeCorner = p.x >= bounds().maxX() - hoverCorner && p.y <= hoverCorner;
    }
    const bool grips = pinIsVisible && !isSelectingCrop();
    const bool showMove = grips && (inMoveCorner || moveIsInProgress);
    const bool showResize = grips && (inResizeCorner || resizeIsInProgress);
    moveGrip->setHidden(!showMove);
    if (showMove) moveGrip->setNeedsDisplay(true);
    resizeGrip->setHidden(!showResize);
    if (showResize) resizeGrip->setNeedsDisplay(true);
}

void OverlayCanvasView::setPaused(bool paused) {
    pausedBadge->setHidden(!paused);
    if (paused) pausedBadge->setNeedsDisplay(true);
    inputNotice->setBelowPausedBadge(paused);
}

void OverlayCanvasView::setInputRefused(bool refused) {
    inputNotice->setHidden(!refused);
    if (refused) inputNotice->setNeedsDisplay(true);
}

void OverlayCanvasView::setClickThroughMark(bool shown) {
    clickThroughMark->setHidden(!shown);
    if (shown) clickThroughMark->setNeedsDisplay(true);
}

void OverlayCanvasView::setSelectingCrop(bool selecting) {
    cropSelection->reset();
    cropSelection->setHidden(!selecting);
    updateGripVisibility();
}

void OverlayCanvasView::setMoveHandler(std::function<void()> handler, std::function<void()> ended) {
    moveGrip->onMove = whileAlive(weakSelf(), [handler = std::move(handler)](OverlayCanvasView& self) {
        self.moveIsInProgress = true;
        self.updateGripVisibility();
        if (handler) handler();
    });
    moveGrip->onMoveEnd = whileAlive(weakSelf(), [ended = std::move(ended)](OverlayCanvasView& self) {
        self.moveIsInProgress = false;
        self.updateGripVisibility();
        if (ended) ended();
    });
}

void OverlayCanvasView::setResizeHandlers(std::function<bool(const InputEvent&)> begin,
                                          std::function<void(const InputEvent&)> drag, std::function<void()> end) {
    resizeGrip->onResizeBegin = whileAlive(weakSelf(), [begin = std::move(begin)](OverlayCanvasView& self,
                                                                                  const InputEvent& event) {
        const bool started = begin ? begin(event) : false;
        self.resizeIsInProgress = started;
        self.updateGripVisibility();
        return started;
    });
    resizeGrip->onResizeDrag = std::move(drag);
    resizeGrip->onResizeEnd = whileAlive(weakSelf(), [end = std::move(end)](OverlayCanvasView& self) {
        if (end) end();
        self.resizeIsInProgress = false;
        self.updateGripVisibility();
    });
}

}  // namespace loftwing
