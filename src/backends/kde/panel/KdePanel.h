#pragma once

#include "backends/kde/panel/KdeFloatingSurface.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/wayland/connection/WaylandConnection.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/Screens.h"
#include "platform/overlay/Panel.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class QPainter;

namespace loftwing {

class KdePanelFactory : public PanelFactory {
public:
    KdePanelFactory(WaylandConnection& connection, Screens& screens, QtMainLoop& loop)
        : connection_(connection), screens_(screens), loop_(loop) {}
    std::shared_ptr<Panel> makePanel(const Rect& contentRect, const PanelConfiguration& configuration) override;

    WaylandConnection& connection() { return connection_; }
    Screens& screens() { return screens_; }
    QtMainLoop& mainLoop() { return loop_; }

private:
    WaylandConnection& connection_;
    Screens& screens_;
    QtMainLoop& loop_;
};

// A floating copy's panel on KDE Plasma: its own KdeFloatingSurface, which
// KWin keeps above the other windows without giving it the keyboard.
//
// - The frame is in screen coordinates (y up from the primary output's
//   bottom); the surface stands at the same place in the compositor's (y
//   down), one pixel a point.
// - Levels and ordering: KWin keeps such a surface above every window, and
//   has no place beneath them for it. So the panel is on screen (mapped)
//   while it is ordered front at a level of at least the normal one;
//   ordered back, at a lower level, or ordered out, it is unmapped.
// - Drawing: the content view's tree (each view's layers, its own strokes,
//   then its subviews) is drawn straight into the surface's free buffer,
//   at the panel's alpha, once for each change (coalesced on the main
//   loop): a new frame of the copy is drawn, stretched into its layer, with
//   the grips and badges over it.
// - Pointer events: the surface's, as the panel's receiver's events (panel
//   coordinates, y up), while the panel does not let them through (an empty
//   input region when it does). Window drags and tracking loops take them
//   from a queue of the panel's, with the main loop in the EventTracking
//   mode.
//
// Main thread only.
class KdePanel : public Panel, public std::enable_shared_from_this<KdePanel> {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr int normalLevel = 0;
    static constexpr double fadeStepSeconds = 1.0 / 60;

    static std::shared_ptr<KdePanel> make(KdePanelFactory& factory, const Rect& contentRect,
                                          const PanelConfiguration& configuration);
    KdePanel(Key, KdePanelFactory& factory, const Rect& contentRect, const PanelConfiguration& configuration);
    ~KdePanel() override;
    KdePanel(const KdePanel&) = delete;
    KdePanel& operator=(const KdePanel&) = delete;

    // Panel
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame, bool display) override;
    void setLevel(int level) override;
    void orderFrontRegardless() override;
    void orderBack() override;
    void orderOut() override;
    bool isVisible() const override { return orderedIn_; }
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double durationSeconds) override;
    void setCollectionBehavior(std::uint32_t behavior) override { behavior_ = behavior; }
    Point convertPointToScreen(Point windowPoint) const override;
    std::optional<Screen> screen() const override;
    void setContentView(std::shared_ptr<View> view) override;
    void setEventReceiver(std::weak_ptr<PanelEventReceiver> receiver) override { receiver_ = std::move(receiver); }
    void performWindowDrag(const InputEvent& mouseDown) override;
    std::optional<InputEvent> nextEventMatching(std::uint64_t mask) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void popUpContextMenu(std::shared_ptr<Menu> menu, Point windowPoint) override;

    // Mapped: ordered front at a level of the normal one or above.
    bool isMapped() const { return surface_.mapped(); }
    int level() const { return level_; }
    double alpha() const { return alpha_; }
    bool ignoresMouseEvents() const { return ignores_; }
    std::uint32_t collectionBehavior() const { return behavior_; }
    const std::shared_ptr<View>& contentView() const { return content_; }
    // The compositor's place of the top-left corner.
    Point surfacePosition() const;
    // Draws the panel now.
    void repaint();
    // Pictures drawn into the surface; for tests.
    std::uint64_t repaints() const { return repaints_; }

private:
    bool shouldShow() const { return orderedIn_ && front_ && level_ >= normalLevel; }
    void scheduleRepaint();
    void drawView(QPainter& painter, View& view);
    void drawLayer(QPainter& painter, Layer& layer);
    // The surface's pointer, in its pixels (y down).
    void pointerEntered(Point at);
    void pointerLeft();
    void pointerMoved(Point at);
    void pointerButton(Point at, std::uint32_t code, bool pressed);
    void pointerAxis(std::uint32_t axis, double value);
    // An event of the surface's pointer, in panel coordinates.
    void pointerEvent(InputEvent event);
    InputEvent eventAt(EventType type, Point surfacePoint) const;
    std::optional<InputEvent> takeQueued(std::uint64_t mask);
    std::optional<InputEvent> takeNext(std::uint64_t mask);
    void flushQueued();

    KdePanelFactory& factory_;
    const PanelConfiguration configuration_;
    KdeFloatingSurface surface_;
    Rect frame_;
    int level_ = normalLevel;
    bool orderedIn_ = false;
    bool front_ = false;
    double alpha_ = 1.0;
    std::shared_ptr<Timer> fade_;
    std::uint32_t behavior_ = 0;
    std::shared_ptr<View> content_;
    std::weak_ptr<PanelEventReceiver> receiver_;
    bool ignores_ = false;
    bool repaintPending_ = false;
    std::uint64_t repaints_ = 0;
    // The buttons held on the surface, by button number (bit 0 left).
    std::uint32_t buttonsHeld_ = 0;
    TimePoint lastPressAt_ = -1;
    std::int64_t lastPressButton_ = -1;
    std::int64_t clickCount_ = 0;
    Point pointerAt_{};  // on the surface, its pixels
    // Events kept for a tracking loop, and the loops waiting (innermost last).
    std::deque<InputEvent> queued_;
    std::vector<QEventLoop*> loops_;
    int waiting_ = 0;
    ThreadAffinity thread_;
};

}  // namespace loftwing
