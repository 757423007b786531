#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/overlay/Overlay.h"
#include "loftwing/pins/ForeignWindow.h"
#include "loftwing/pins/PinnedWindow.h"
#include "loftwing/pins/SuspendableTimer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace loftwing {

// The set of pinned windows and the floating copy of each. Keeps every copy
// in front exactly while its real window is not the frontmost foreign window
// and it covers none of this application's own windows while this
// application is active, and drops windows that closed or whose application
// quit.
//
// Invariant after every operation: each pinned window number has exactly one
// entry in overlays, and overlays has no other entries.
class PinnedWindowTracker : public std::enable_shared_from_this<PinnedWindowTracker> {
public:
    // Starts the prune and reconcile timers and the workspace observers at once.
    static std::shared_ptr<PinnedWindowTracker> create(Runtime& rt, OverlayFactory& overlays);
    ~PinnedWindowTracker();
    PinnedWindowTracker(const PinnedWindowTracker&) = delete;
    PinnedWindowTracker& operator=(const PinnedWindowTracker&) = delete;

    void pin(const ForeignWindow& window);
    // The user's unpins (byUser false: the program is ending, which is none).
    void unpin(WindowID windowID);
    void unpinAll(bool byUser = true);
    bool isPinned(WindowID windowID) const;

    // In the order they were pinned.
    const std::vector<PinnedWindow>& pinnedWindows() const { return pinnedWindows_; }
    const std::map<WindowID, std::shared_ptr<Overlay>>& overlays() const { return overlays_; }
    // Why a pinned window cannot take its copy's input, as the event poster
    // last said of it and its program; none while it can (or nothing was
    // said of it).
    std::optional<InputRefusal> inputRefusal(WindowID windowID) const;
    // The pinned window a command on one copy acts on: the one with this
    // number, or with none given the one pinned most recently; none when
    // that window is not pinned or nothing is.
    std::optional<PinnedWindow> commandTarget(std::optional<WindowID> windowID) const;
    // The copy of a pinned window; none for a window that is not pinned.
    std::shared_ptr<Overlay> overlayFor(WindowID windowID) const;

    // Called after every change of the pinned set.
    std::function<void()> onChange;
    // Called with the windows the user unpinned, before onChange; never for
    // windows that closed or whose application quit.
    std::function<void(const std::vector<PinnedWindow>&)> onUnpinned;

    static constexpr double pollInterval = 2.0;
    static constexpr double reconcileInterval = 0.35;
    static constexpr double reconcileAfterPin = 0.15;
    static constexpr double reconcileAfterActivation = 0.12;

    void pruneClosedWindows();
    void reconcilePinnedWindowOrder();
    // What the event poster says of a window's input: kept for the window
    // and its program until the program ends (the poster tells only
    // changes, so a window pinned again is told nothing anew), and shown on
    // the copy of a pinned window of that program.
    void inputStatusChanged(const InputStatus& status);

private:
    PinnedWindowTracker(Runtime& rt, OverlayFactory& overlays) : rt_(rt), factory_(overlays) {}
    void startPolling();
    void startVisibilityReconciliation();
    void observeAppActivation();
    void observeAppTermination();
    // Whether that window is pinned as one of that program's.
    bool isPinnedOf(WindowID windowID, ProcessID pid) const;
    // Hides and drops the copies and records of these windows.
    void drop(const std::vector<WindowID>& windowIDs);
    void changed();

    Runtime& rt_;
    OverlayFactory& factory_;
    std::vector<PinnedWindow> pinnedWindows_;
    std::map<WindowID, std::shared_ptr<Overlay>> overlays_;
    std::map<WindowID, InputStatus> inputRefusals_;  // refused windows, pinned or not
    // Suspended while nothing is pinned, when their work would stop at its
    // first step: the process then sleeps between events.
    std::unique_ptr<SuspendableTimer> pollTimer_;
    std::unique_ptr<SuspendableTimer> visibilityTimer_;
    NotificationCenter::Token activationObserver_;
    NotificationCenter::Token terminationObserver_;
};

}  // namespace loftwing
