#pragma once

#include "backends/sim/VirtualMainLoop.h"
#include "loftwing/overlay/Overlay.h"

#include <memory>
#include <string>
#include <vector>

namespace loftwing {

// A stand-in copy that records the tracker's calls and keeps the state they
// imply (in front or not, hidden for good or not).
class RecordingOverlay : public Overlay {
public:
    RecordingOverlay(WindowID w, ProcessID p, std::vector<std::string>& journal, NotificationCenter& center)
        : windowID(w), pid(p), cropRegion(center, w), optionValues(center, w), journal_(journal) {}
    void bringToFront() override;
    void sendBehind() override;
    void hideOverlay() override;
    void applyCaptureRate() override { record("applyCaptureRate"); }
    void setCollectionBehavior(std::uint32_t behavior) override {
        record("setCollectionBehavior " + std::to_string(behavior));
    }
    OverlayCrop& crop() override { return cropRegion; }
    OverlayOptions& options() override { return optionValues; }
    OverlayPlacement placement() const override { return userPlacement; }
    void restorePlacement(const OverlayPlacement& placement) override {
        record("restorePlacement");
        userPlacement = placement;
    }
    bool beginCropSelection() override {
        record("beginCropSelection");
        return inFront;
    }
    void showWholeWindow() override {
        record("showWholeWindow");
        cropRegion.clear();
    }

    const WindowID windowID;
    const ProcessID pid;
    bool inFront = false;
    bool everShown = false;
    int hideCount = 0;
    int frontCalls = 0;
    int behindCalls = 0;
    OverlayCrop cropRegion;
    OverlayOptions optionValues;
    OverlayPlacement userPlacement;

private:
    void record(const std::string& what) { journal_.push_back(what + " " + std::to_string(windowID)); }
    std::vector<std::string>& journal_;
};

class RecordingOverlayFactory : public OverlayFactory {
public:
    // The copies' crops post their changes on the center; without one, on
    // a center of the factory's own (on a loop nobody runs).
    RecordingOverlayFactory() : center_(ownCenter_) {}
    explicit RecordingOverlayFactory(NotificationCenter& center) : center_(center) {}
    std::shared_ptr<Overlay> makeOverlay(WindowID windowID, ProcessID pid) override;
    // The copies made, in order (kept alive here after the tracker drops them).
    std::vector<std::shared_ptr<RecordingOverlay>> made;
    std::shared_ptr<RecordingOverlay> latestFor(WindowID windowID) const;
    // "make 7", "bringToFront 7", "sendBehind 7", "hideOverlay 7", ...
    std::vector<std::string> journal;

private:
    VirtualMainLoop ownLoop_;
    NotificationCenter ownCenter_{ownLoop_};
    NotificationCenter& center_;
};

}  // namespace loftwing
