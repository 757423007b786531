#pragma once

#include "backends/kde/windows/KdeAccessibleWindows.h"
#include "backends/linux/atspi/AtspiAccessibleInput.h"
#include "platform/base/DiagnosticLog.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/EventPoster.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace loftwing {

class KdeEventSource : public EventSource {
public:
    explicit KdeEventSource(EventSourceState s) : state(s) {}
    const EventSourceState state;
};

// Posts the copy's clicks and wheel to the real window on KDE Plasma
// through its program's accessibility tree (AtspiAccessibleInput), without
// activating it: a Wayland client cannot send another client pointer
// events. A left click (a press and a release on the same window) is the
// default action of the element under the release; a wheel step goes to
// the scroll route by its pixels (the precise deltas when given, else
// kPointsPerLine a line), both ways: by default the scroll of the element
// under the point, which the browsers take; the composition may route it
// elsewhere (the scroll bar under the point, which GTK and Qt programs
// take). Other buttons and drags are not posted.
//
// The event's point is in the compositor's coordinates; a native Wayland
// program reports its elements relative to its window's surface, so the
// point is turned into the surface's (KdeAccessibleWindows::surfacePoint)
// before the lookup. The route of each target window is logged once, as on
// X11 ("input route: ...").
//
// Whether a window takes this input is told through the poster's input
// status handler, on the main loop. Main thread only.
class KdeEventPoster : public EventPoster {
public:
    static constexpr double kPointsPerLine = 50;

    KdeEventPoster(MainLoop& loop, DiagnosticLog& log, KdeAccessibleWindows& windows, AtspiAccessibleInput& input);
    ~KdeEventPoster() override;
    KdeEventPoster(const KdeEventPoster&) = delete;
    KdeEventPoster& operator=(const KdeEventPoster&) = delete;

    EventSourceRef createEventSource(EventSourceState state) override;
    std::optional<SyntheticEvent> createMouseEvent(const EventSourceRef& source, EventType type, Point location,
                                                   MouseButton button) override;
    // The pointer's place is not known to a Wayland client: the event is at
    // 0,0 until its location is set (the core sets it).
    std::optional<SyntheticEvent> createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                         std::uint32_t wheelCount, std::int32_t wheel1,
                                                         std::int32_t wheel2, std::int32_t wheel3) override;
    void postToPid(ProcessID pid, const SyntheticEvent& event) override;

    // Where the wheel goes: the process, the window, the pixels (positive
    // towards the left and the top) and the point in the window's surface.
    using AccessibilityScroll = std::function<void(ProcessID, WindowID, double deltaX, double deltaY, Point)>;
    void setAccessibilityScroll(AccessibilityScroll route) {
        thread_.assertOnOwnThread();
        scroll_ = std::move(route);
    }

private:
    void logRoute(ProcessID pid, WindowID window);

    MainLoop& loop_;
    DiagnosticLog& log_;
    KdeAccessibleWindows& windows_;
    AtspiAccessibleInput& input_;
    std::set<std::pair<WindowID, ProcessID>> routed_;  // the targets whose route was logged
    // The window of the left press posted last, until its release.
    std::optional<WindowID> pressed_;
    AccessibilityScroll scroll_;
    std::shared_ptr<KdeEventPoster*> alive_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
