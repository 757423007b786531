#pragma once

#include "backends/sim/shell/RecordingShellParts.h"
#include "backends/sim/shell/SimStatusBar.h"
#include "backends/x11/panel/X11Panel.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/overlay/WindowOverlay.h"
#include "loftwing/overlay/WindowOverlayFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace loftwing::desktop {

// The program's delegate launched in the test's own process on the test's
// display, with real floating copies, and shell steps and a status item that
// are only recorded.
struct ProgramInProcess {
    std::vector<std::string> journal;
    std::unique_ptr<WindowOverlayFactory> overlays;
    std::unique_ptr<RecordingShellParts> shell;
    SimStatusBar statusBar;
    std::shared_ptr<AppDelegate> delegate;

    void launch(Runtime& rt) {
        rt.statusBar = &statusBar;
        overlays = std::make_unique<WindowOverlayFactory>(rt);
        shell = std::make_unique<RecordingShellParts>(journal);
        delegate = AppDelegate::create(rt, *overlays, *shell);
        delegate->applicationDidFinishLaunching();
    }
    // The panel of a pinned window's copy; none without a copy.
    X11Panel* panelOf(WindowID pinned) const {
        const auto& all = delegate->tracker().overlays();
        auto it = all.find(pinned);
        auto overlay = it == all.end() ? nullptr : std::dynamic_pointer_cast<WindowOverlay>(it->second);
        return overlay ? dynamic_cast<X11Panel*>(&overlay->panel()) : nullptr;
    }
    // The copy of a pinned window is in front: ordered in above normal windows.
    bool copyInFront(WindowID pinned) const {
        const X11Panel* panel = panelOf(pinned);
        return panel && panel->isVisible() && panel->isInFrontBand();
    }
    // How often the status item's image was set.
    long iconUpdates() const { return statusBar.shown() ? statusBar.shown()->imageUpdates : 0; }
    // Shuts down as the program does (every copy hidden), then lets go.
    void terminate() {
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
    }
};

}  // namespace loftwing::desktop
