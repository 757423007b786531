#pragma once

#include "loftwing/overlay/OverlayClickThroughMark.h"
#include "loftwing/overlay/OverlayCropSelection.h"
#include "loftwing/overlay/OverlayInputNotice.h"
#include "loftwing/overlay/OverlayMoveGrip.h"
#include "loftwing/overlay/OverlayPausedBadge.h"
#include "loftwing/overlay/OverlayResizeGrip.h"
#include "platform/overlay/Layer.h"
#include "platform/overlay/View.h"

#include <functional>
#include <memory>
#include <optional>

namespace loftwing {

// The content view of a floating copy: the captured picture, with the move
// grip in the bottom-left corner and the resize grip in the bottom-right
// corner over it. A grip shows only while the copy is in front and the
// pointer is near its corner (or its drag is running), and not in the crop
// mode, whose view lies over everything. Under them lie the paused look and,
// above it, the notice that the window takes no input.
class OverlayCanvasView : public View {
public:
    static constexpr double gripSize = 26;
    static constexpr double hoverCorner = 42;
    static constexpr double minimumWidth = 320;  // of a copy resized by the user
    static constexpr double minimumHeight = 220;

    // frame: origin 0,0 and the panel's size.
    static std::shared_ptr<OverlayCanvasView> create(const Rect& frame, std::shared_ptr<Layer> capturedLayer);

    // The handler runs when a move starts, ended when it has ended.
    void setMoveHandler(std::function<void()> handler, std::function<void()> ended = nullptr);
    // begin decides from the mouse-down whether a resize starts.
    void setResizeHandlers(std::function<bool(const InputEvent&)> begin, std::function<void(const InputEvent&)> drag,
                           std::function<void()> end);
    void updateGripVisibility();
    // Shows or hides the paused look (OverlayPausedBadge).
    void setPaused(bool paused);
    bool showsPaused() const { return !pausedBadge->isHidden(); }
    // Shows or hides the notice that the window takes no input (OverlayInputNotice).
    void setInputRefused(bool refused);
    bool showsInputRefused() const { return !inputNotice->isHidden(); }
    // Shows or hides the click-through mark (OverlayClickThroughMark).
    void setClickThroughMark(bool shown);
    bool showsClickThroughMark() const { return !clickThroughMark->isHidden(); }
    // Shows or hides the crop mode (OverlayCropSelection), which starts
    // with no rectangle; the grips hide while it shows.
    void setSelectingCrop(bool selecting);
    bool isSelectingCrop() const { return !cropSelection->isHidden(); }

    void layout() override;
    void updateTrackingAreas() override;
    void mouseEntered(const InputEvent& event) override;
    void mouseMoved(const InputEvent& event) override;
    void mouseExited(const InputEvent& event) override;

    const std::shared_ptr<Layer> capturedLayer;
    const std::shared_ptr<OverlayResizeGrip> resizeGrip;
    const std::shared_ptr<OverlayMoveGrip> moveGrip;
    const std::shared_ptr<OverlayPausedBadge> pausedBadge;
    const std::shared_ptr<OverlayInputNotice> inputNotice;
    const std::shared_ptr<OverlayClickThroughMark> clickThroughMark;
    const std::shared_ptr<OverlayCropSelection> cropSelection;
    // Written by the overlay: true while the copy is in front.
    bool pinIsVisible = false;
    // View coordinates; none after the pointer left.
    std::optional<Point> pointerLocation;
    bool moveIsInProgress = false;
    bool resizeIsInProgress = false;

private:
    OverlayCanvasView(const Rect& frame, std::shared_ptr<Layer> capturedLayer);
    std::weak_ptr<OverlayCanvasView> weakSelf();
};

}  // namespace loftwing
