#pragma once

#include "SimFixture.h"
#include "loftwing/overlay/WindowOverlay.h"

#include <algorithm>
#include <string>
#include <vector>

namespace loftwing::test {

// One application window to pin (window-server bounds 200, 100, 800 × 600 on
// a 1440 × 900 screen: 200, 200, 800 × 600 in screen coordinates) and the
// floating copy of it on the simulated desktop.
struct OverlayFixture : SimFixture {
    ProcessID pid = 701;
    WindowID wid = 0;
    std::shared_ptr<WindowOverlay> overlay;
    std::shared_ptr<SimPanel> panel;

    OverlayFixture() {
        desktop.addApp(pid, "Notes");
        wid = desktop.addWindow(pid, "Doc", Rect(200, 100, 800, 600)).number;
    }

    void make() {
        overlay = WindowOverlay::create(rt, wid, pid);
        panel = env.panels.made.back();
    }
    // Made, its lookup answered, and brought to front with the first stream running.
    void makeInFront() {
        make();
        settle();
        overlay->bringToFront();
        settle();
    }
    // The work a test left under way runs before the desktop goes: a task
    // still queued can hold the stream that holds its queue, and would leak.
    void TearDown() override { settle(); }
    // Runs the main loop and every queue until nothing is left to do now.
    void settle() {
        do env.loop.runUntilIdle();
        while (env.queues.runAll() > 0);
    }
    SimCaptureStream& stream() { return *env.capture.latestStream(); }
    // The copy as the panel holds it: its content view is the canvas, whose
    // layer shows the picture.
    OverlayCanvasView& canvas() const { return dynamic_cast<OverlayCanvasView&>(*panel->contentView); }
    const Layer& contentLayer() const { return *canvas().capturedLayer; }
    // In front: the copy's live state, which the canvas is told of.
    bool inFront() const { return canvas().pinIsVisible; }

    std::vector<std::string> lines() { return env.logMessages(); }
    std::vector<std::string> linesStartingWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& l : lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::size_t count(const std::string& prefix) { return linesStartingWith(prefix).size(); }

    static InputEvent event(EventType type, double x, double y, std::uint64_t flags = 0) {
        InputEvent e;
        e.type = type;
        e.locationInWindow = {x, y};
        e.modifierFlags = flags;
        e.clickCount = 1;
        return e;
    }
};

}  // namespace loftwing::test
