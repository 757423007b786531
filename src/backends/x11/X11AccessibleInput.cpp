#include "backends/x11/X11AccessibleInput.h"

#include "backends/x11/AtspiTree.h"
#include "loftwing/AXScroller.h"

#include <cmath>

namespace loftwing {

namespace {

std::string at(Point p, WindowID window) {
    return std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y)) +
           " in wid=" + std::to_string(window);
}

}  // namespace

AXElementRef X11AccessibleInput::frameOf(ProcessID pid, WindowID window) {
    const TimePoint now = rt_.mainLoop.now();
    if (auto it = frames_.find(window); it != frames_.end() && now - it->second.at < kFrameLifetime)
        return it->second.element;
    frames_.erase(window);
    auto frame = accessibility_.inWindowFrame(pid, window);
    if (!frame) {
        wplog(rt_.log, [&] {
            return "axinput: no accessible frame for wid=" + std::to_string(window) +
                   " (its program shows no accessibility tree); the input is lost";
        });
        return nullptr;
    }
    frames_[window] = Frame{frame, now};
    return frame;
}

void X11AccessibleInput::press(ProcessID pid, WindowID window, Point point) {
    AXScroller::queue(rt_).async([this, pid, window, point] {
        auto frame = frameOf(pid, window);
        if (!frame) return;
        std::string done;
        const AXError err = accessibility_.inWindowTree()->pressAt(frame, point, done);
        if (err == AXErr::Success)
            wplog(rt_.log, [&] { return "axinput: click at " + at(point, window) + ": " + done; });
        else if (err == AXErr::NoValue)
            wplog(rt_.log,
                  [&] { return "axinput: nothing that takes a click at " + at(point, window) + " (" + done + ")"; });
        else {
            frames_.erase(window);
            wplog(rt_.log,
                  [&] { return "axinput: click at " + at(point, window) + " failed err=" + std::to_string(err); });
        }
    });
}

void X11AccessibleInput::scroll(ProcessID pid, WindowID window, double deltaY, Point point) {
    AXScroller::queue(rt_).async([this, pid, window, deltaY, point] {
        auto frame = frameOf(pid, window);
        if (!frame) return;
        const AXError err = accessibility_.inWindowTree()->scrollAt(frame, point, deltaY);
        if (err == AXErr::Success || err == AXErr::NoValue) return;
        frames_.erase(window);
        wplog(rt_.log,
              [&] { return "axinput: scroll at " + at(point, window) + " failed err=" + std::to_string(err); });
    });
}

}  // namespace loftwing
