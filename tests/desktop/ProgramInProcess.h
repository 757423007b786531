#pragma once

#include "backends/sim/RecordingShellParts.h"
#include "loftwing/AppDelegate.h"
#include "loftwing/WindowOverlayFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace loftwing::desktop {

// The program's delegate launched in the test's own process on the test's
// display, with real floating copies and shell steps that are only recorded.
struct ProgramInProcess {
    std::vector<std::string> journal;
    std::unique_ptr<WindowOverlayFactory> overlays;
    std::unique_ptr<RecordingShellParts> shell;
    std::shared_ptr<AppDelegate> delegate;

    void launch(Runtime& rt) {
        overlays = std::make_unique<WindowOverlayFactory>(rt);
        shell = std::make_unique<RecordingShellParts>(journal);
        delegate = AppDelegate::create(rt, *overlays, *shell);
        delegate->applicationDidFinishLaunching();
    }
    // Shuts down as the program does (every copy hidden), then lets go.
    void terminate() {
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
    }
};

}  // namespace loftwing::desktop
