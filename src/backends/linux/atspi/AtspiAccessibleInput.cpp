#include "backends/linux/atspi/AtspiAccessibleInput.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace loftwing {

namespace {

std::string at(Point p, WindowID window) {
    return std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y)) +
           " in wid=" + std::to_string(window);
}

// How long a lookup that found nothing waits before the next try while a
// woken tree is being built.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

}  // namespace

const AtspiAccessibleInput::Frame* AtspiAccessibleInput::frameOf(ProcessID pid, WindowID window) {
    const TimePoint now = clock_.now();
    if (auto it = frames_.find(window); it != frames_.end() && now - it->second.at < kFrameLifetime) return &it->second;
    std::optional<TimePoint> wokenAt;
    if (auto it = frames_.find(window); it != frames_.end()) {
        wokenAt = it->second.wokenAt;
        frames_.erase(it);
    }
    auto element = windows_.inWindowFrame(pid, window);
    if (!element) {
        wplog(log_, [&] {
            return "axinput: no accessible frame for wid=" + std::to_string(window) +
                   " (its program shows no accessibility tree); the input is lost";
        });
        tell(pid, window, InputRefusal::NoAccessibilityTree);
        return nullptr;
    }
    tell(pid, window, std::nullopt);
    auto first = found_.find(window);
    if (first == found_.end() || first->second.pid != pid)
        first = found_.insert_or_assign(window, FoundOfWindow{pid, now}).first;
    Frame& frame = frames_[window] = Frame{element, now, wokenAt, first->second.at};
    wake(pid, window, frame);
    return &frame;
}

void AtspiAccessibleInput::tell(ProcessID pid, WindowID window, std::optional<InputRefusal> refusal) {
    const InputStatus status{window, pid, refusal};
    if (told_.changed(status) && statusSink_) statusSink_(status);
}

void AtspiAccessibleInput::wake(ProcessID pid, WindowID window, Frame& frame) {
    auto before = wakes_.find(window);
    const bool known = before != wakes_.end() && before->second.pid == pid;
    // A window that stayed empty when asked is not asked (and waited for) again.
    if (known && before->second.outcome == AtspiTree::Wake::StillEmpty) return;
    AtspiTree::Wake outcome = AtspiTree::Wake::HadContent;
    if (windows_.inWindowTree()->wakeTree(frame.element, outcome) != AXErr::Success ||
        outcome == AtspiTree::Wake::HadContent)
        return;
    if (outcome == AtspiTree::Wake::Woken) frame.wokenAt = clock_.now();
    wakes_[window] = WakeOfWindow{pid, outcome};
    // Said once per window; again only when the window number has another owner.
    if (known) return;
    wplog(log_, [&] {
        const std::string who = "axinput: wid=" + std::to_string(window) + " pid=" + std::to_string(pid);
        return outcome == AtspiTree::Wake::Woken
                   ? who + " showed an empty accessibility tree; read its frame's attributes as an assistive "
                           "program does, and it built its tree"
                   : who + " shows an empty accessibility tree, also once its frame's attributes were read; "
                           "clicks and the wheel on its copy are lost";
    });
}

AXError AtspiAccessibleInput::withFrame(ProcessID pid, WindowID window, const Retry& retry,
                                        const std::function<AXError(const AXElementRef&)>& attempt) {
    const TimePoint start = clock_.now();
    for (;;) {
        const Frame* frame = frameOf(pid, window);
        if (!frame) return AXErr::NoValue;
        const AXError err = attempt(frame->element);
        const TimePoint now = clock_.now();
        const bool building = (frame->wokenAt && now - *frame->wokenAt < kWakeGrace) ||
                              (retry.firstFound && now - frame->firstFoundAt < kWakeGrace) ||
                              now - start < retry.patience;
        const bool foundNothing = err == AXErr::NoValue || (retry.failure && err == AXErr::Failure) ||
                                  (retry.unanswered && err == AXErr::CannotComplete);
        if (!foundNothing || !building) return err;
        std::this_thread::sleep_for(kRetryPause);
    }
}

void AtspiAccessibleInput::press(ProcessID pid, WindowID window, Point point) {
    queue_().async([this, pid, window, point] {
        std::string done;
        bool found = false;
        // Once an action was asked for, the click is never tried again.
        Retry retry{false, true, true, kClickPatience};
        const AXError err = withFrame(pid, window, retry, [&](const AXElementRef& frame) {
            found = true;
            bool acted = false;
            const AXError e = windows_.inWindowTree()->pressAt(frame, point, done, acted);
            if (acted) retry.unanswered = false;
            return e;
        });
        if (!found) return;
        if (err == AXErr::Success) wplog(log_, [&] { return "axinput: click at " + at(point, window) + ": " + done; });
        else if (err == AXErr::NoValue)
            wplog(log_, [&] {
                return "axinput: nothing that takes a click at " + at(point, window) + " (" + done +
                       "); the click is lost";
            });
        else {
            frames_.erase(window);
            wplog(log_,
                  [&] { return "axinput: click at " + at(point, window) + " failed err=" + std::to_string(err); });
        }
    });
}

void AtspiAccessibleInput::scroll(ProcessID pid, WindowID window, double deltaX, double deltaY, Point point) {
    queue_().async([this, pid, window, deltaX, deltaY, point] {
        bool found = false;
        const AXError err = withFrame(pid, window, Retry{true, false, false, 0}, [&](const AXElementRef& frame) {
            found = true;
            return windows_.inWindowTree()->scrollAt(frame, point, deltaX, deltaY);
        });
        if (!found || err == AXErr::Success || err == AXErr::NoValue) return;
        frames_.erase(window);
        wplog(log_, [&] { return "axinput: scroll at " + at(point, window) + " failed err=" + std::to_string(err); });
    });
}

void AtspiAccessibleInput::scrollBar(ProcessID pid, WindowID window, const AtspiTree::BarWheel& wheel, Point point) {
    queue_().async([this, pid, window, wheel, point] {
        bool found = false;
        std::string done;
        const AXError err = withFrame(pid, window, Retry{true, false, false, 0}, [&](const AXElementRef& frame) {
            found = true;
            return windows_.inWindowTree()->scrollBarAt(frame, point, wheel, done);
        });
        if (!found || err == AXErr::Success) return;
        if (err == AXErr::NoValue) {
            wplog(log_, [&] {
                return "axinput: no scroll bar with a value at " + at(point, window) + "; the wheel is lost";
            });
            return;
        }
        frames_.erase(window);
        wplog(log_, [&] { return "axinput: scroll at " + at(point, window) + " failed err=" + std::to_string(err); });
    });
}

void AtspiAccessibleInput::check(ProcessID pid, WindowID window) {
    queue_().async([this, pid, window] { frameOf(pid, window); });
}

}  // namespace loftwing
