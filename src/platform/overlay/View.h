#pragma once

#include "platform/base/Geometry.h"
#include "platform/overlay/InputEvent.h"
#include "platform/overlay/Layer.h"
#include "platform/overlay/Painter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace loftwing {

class Panel;

namespace TrackingAreaOption {
constexpr std::uint32_t MouseEnteredAndExited = 0x1;
constexpr std::uint32_t MouseMoved = 0x2;
constexpr std::uint32_t ActiveAlways = 0x80;
constexpr std::uint32_t InVisibleRect = 0x200;  // the area follows the view's visible part
}  // namespace TrackingAreaOption

// A region of a view that asks for pointer events (entered, moved, exited)
// without a button being held. Its owner is the view that holds it.
struct TrackingArea {
    Rect rect;  // view coordinates; ignored with InVisibleRect
    std::uint32_t options = 0;
};

// A view model: geometry, visibility, sublayers, subviews, event handlers and
// a draw operation that emits strokes to a painter. Coordinates are not
// flipped: a view's origin is its bottom-left corner and its frame lies in
// its superview's coordinates. Backends show the tree of a panel's content
// view: each view's sublayers, then its own drawing, then its subviews in
// order (the last on top); hidden views and their subviews are skipped.
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {}) : frame_(frame) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const Rect& frame() const { return frame_; }
    // A change of size lays the view out again.
    void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(0, 0, frame_.width(), frame_.height()); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool needsDisplay() const { return needsDisplay_; }
    // Backends clear it after drawing the view.
    void setNeedsDisplay(bool needsDisplay);

    // Adds a subview on top of the existing ones.
    void addSubview(std::shared_ptr<View> view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    // Sublayers lie below the subviews.
    void addSublayer(std::shared_ptr<Layer> layer);
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }

    // A point of the panel (whose content view sits at its origin) in this
    // view's coordinates.
    Point convertPointFromWindow(Point p) const;
    // The frontmost visible view (this one or a descendant) whose frame holds
    // a point given in the superview's coordinates; null when none does.
    View* hitTest(Point pointInSuperview);

    virtual void layout() {}
    // Lays out this view and then its subviews.
    void layoutSubtreeIfNeeded();

    virtual void updateTrackingAreas() {}
    const std::vector<TrackingArea>& trackingAreas() const { return trackingAreas_; }
    void addTrackingArea(const TrackingArea& area) { trackingAreas_.push_back(area); }
    void removeTrackingAreas() { trackingAreas_.clear(); }
    // Hands a mouse-entered, mouse-moved or mouse-exited event to this view
    // and every descendant holding a tracking area that asks for it.
    void dispatchTrackingEvent(const InputEvent& event);

    // A left-button press on this view; true when the view took it, false to
    // pass it on to the superview and finally to the panel.
    virtual bool mouseDown(const InputEvent&, Panel&) { return false; }
    virtual void mouseEntered(const InputEvent&) {}
    virtual void mouseMoved(const InputEvent&) {}
    virtual void mouseExited(const InputEvent&) {}

    virtual void draw(Painter&, const Rect& /*dirtyRect*/) const {}

    // Set by the backend on the view it shows: runs after a change anywhere in
    // the view's tree that needs a redraw (frame, hidden, needs display).
    std::function<void()> onDisplayChange;

private:
    void displayChanged();

    Rect frame_;
    bool hidden_ = false;
    bool needsDisplay_ = false;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::vector<TrackingArea> trackingAreas_;
};

}  // namespace loftwing
