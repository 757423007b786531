#pragma once

#include "platform/base/MainLoop.h"
#include "platform/desktop/Screens.h"
#include "platform/overlay/Panel.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace loftwing {

// A floating panel of the simulated desktop: keeps the state the calls imply
// (frame, level, on screen, alpha, collection behaviour), journals the
// ordering calls, and lets a test feed it input: events posted to it are
// handed to its receiver one by one, and a nested tracking loop takes its
// events from the same queue.
class SimPanel : public Panel, public std::enable_shared_from_this<SimPanel> {
public:
    SimPanel(MainLoop& loop, Screens& screens, const Rect& contentRect, const PanelConfiguration& configuration);

    // Panel
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame, bool display) override;
    void setLevel(int level) override;
    void orderFrontRegardless() override;
    void orderBack() override;
    void orderOut() override;
    bool isVisible() const override { return visible; }
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double durationSeconds) override;
    void setCollectionBehavior(std::uint32_t behavior) override { collectionBehavior = behavior; }
    Point convertPointToScreen(Point windowPoint) const override;
    std::optional<Screen> screen() const override;
    void setContentView(std::shared_ptr<View> view) override;
    void setEventReceiver(std::weak_ptr<PanelEventReceiver> receiver) override { receiver_ = std::move(receiver); }
    void performWindowDrag(const InputEvent& mouseDown) override;
    std::optional<InputEvent> nextEventMatching(std::uint64_t mask) override;
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouseEvents = ignores; }
    void popUpContextMenu(std::shared_ptr<Menu> menu, Point windowPoint) override;

    // Input: queue events, then hand them out in order.
    void post(const InputEvent& event) { pending.push_back({event, std::nullopt}); }
    // An event at a point of the screen: its window location is taken from
    // the panel's frame when it is handed out, as a moving panel gets it.
    void postAtScreen(const InputEvent& event, Point screenPoint) { pending.push_back({event, screenPoint}); }
    void pump();
    void deliver(const InputEvent& event) {
        post(event);
        pump();
    }

    const PanelConfiguration configuration;
    int level = 0;
    bool visible = false;
    double alpha = 1.0;
    std::uint32_t collectionBehavior = 0;
    bool ignoresMouseEvents = false;
    // The context menu last popped up (its needsUpdate has run) and where.
    std::shared_ptr<Menu> contextMenu;
    Point contextMenuPoint;
    std::shared_ptr<View> contentView;
    // "level 4", "alpha 0", "orderFrontRegardless", "fade 1 0.15", "orderBack", "orderOut".
    std::vector<std::string> journal;
    struct FrameWrite {
        Rect frame;
        bool display;
    };
    std::vector<FrameWrite> frameWrites;
    // True: the panel is on no screen, whatever its frame.
    bool screenUnknown = false;
    // How far a window drag moves the panel, as the user's pointer would.
    Point windowDragOffset;
    std::function<void()> duringWindowDrag;  // runs while the drag holds the pointer
    std::vector<InputEvent> windowDrags;
    struct Pending {
        InputEvent event;
        std::optional<Point> screenPoint;
    };
    std::deque<Pending> pending;
    int trackingWaits = 0;  // nextEventMatching calls

private:
    InputEvent handOut(const Pending& p) const;

    MainLoop& loop_;
    Screens& screens_;
    Rect frame_;
    std::weak_ptr<PanelEventReceiver> receiver_;
};

class SimPanelFactory : public PanelFactory {
public:
    SimPanelFactory(MainLoop& loop, Screens& screens) : loop_(loop), screens_(screens) {}
    std::shared_ptr<Panel> makePanel(const Rect& contentRect, const PanelConfiguration& configuration) override;
    // Every panel made, in order.
    std::vector<std::shared_ptr<SimPanel>> made;

private:
    MainLoop& loop_;
    Screens& screens_;
};

}  // namespace loftwing
