#include "backends/sim/overlay/RecordingOverlayFactory.h"

namespace loftwing {

void RecordingOverlay::bringToFront() {
    ++frontCalls;
    inFront = everShown = true;
    record("bringToFront");
}

void RecordingOverlay::sendBehind() {
    ++behindCalls;
    inFront = false;
    record("sendBehind");
}

void RecordingOverlay::hideOverlay() {
    ++hideCount;
    inFront = false;
    record("hideOverlay");
}

std::shared_ptr<Overlay> RecordingOverlayFactory::makeOverlay(WindowID windowID, ProcessID pid) {
    auto o = std::make_shared<RecordingOverlay>(windowID, pid, journal, center_);
    made.push_back(o);
    journal.push_back("make " + std::to_string(windowID));
    return o;
}

std::shared_ptr<RecordingOverlay> RecordingOverlayFactory::latestFor(WindowID windowID) const {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if ((*it)->windowID == windowID) return *it;
    return nullptr;
}

}  // namespace loftwing
