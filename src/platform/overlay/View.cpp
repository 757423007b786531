#include "platform/overlay/View.h"

namespace loftwing {

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (resized) layout();
    displayChanged();
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    displayChanged();
}

void View::setNeedsDisplay(bool needsDisplay) {
    needsDisplay_ = needsDisplay;
    if (needsDisplay) displayChanged();
}

void View::addSubview(std::shared_ptr<View> view) {
    view->superview_ = this;
    subviews_.push_back(std::move(view));
    displayChanged();
}

void View::addSublayer(std::shared_ptr<Layer> layer) {
    sublayers_.push_back(std::move(layer));
    displayChanged();
}

Point View::convertPointFromWindow(Point p) const {
    for (const View* v = this; v; v = v->superview_) {
        p.x -= v->frame_.x();
        p.y -= v->frame_.y();
    }
    return p;
}

View* View::hitTest(Point pointInSuperview) {
    if (hidden_ || !frame_.contains(pointInSuperview)) return nullptr;
    const Point local{pointInSuperview.x - frame_.x(), pointInSuperview.y - frame_.y()};
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local)) return hit;
    return this;
}

void View::layoutSubtreeIfNeeded() {
    layout();
    for (auto& v : subviews_) v->layoutSubtreeIfNeeded();
}

void View::dispatchTrackingEvent(const InputEvent& event) {
    const bool moved = event.type == EventType::MouseMoved;
    const std::uint32_t wanted = moved ? TrackingAreaOption::MouseMoved : TrackingAreaOption::MouseEnteredAndExited;
    const Point local = convertPointFromWindow(event.locationInWindow);
    for (const auto& area : trackingAreas_) {
        if (!(area.options & wanted)) continue;
        const Rect rect = (area.options & TrackingAreaOption::InVisibleRect) ? bounds() : area.rect;
        if (moved && !rect.contains(local)) continue;
        if (event.type == EventType::MouseEntered) mouseEntered(event);
        else if (event.type == EventType::MouseExited) mouseExited(event);
        else if (moved) mouseMoved(event);
        break;  // one delivery per view
    }
    for (auto& v : subviews_) v->dispatchTrackingEvent(event);
}

void View::displayChanged() {
    View* root = this;
    while (root->superview_) root = root->superview_;
    if (root->onDisplayChange) root->onDisplayChange();
}

}  // namespace loftwing
