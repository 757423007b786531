#pragma once

// The fixtures of the forwarding tests: a target covered by a window that
// holds the focus, the poster's events built as the forwarder builds them,
// screen pixels; and the program's pinning with real floating copies.

#include "DesktopTest.h"
#include "OverlayTestSupport.h"
#include "ProgramInProcess.h"
#include "loftwing/overlay/OverlayCanvasView.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/input/X11EventPoster.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/overlay/WindowOverlay.h"
#include "platform/overlay/InputEvent.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace loftwing::desktop {

using Rect = XvfbSession::Rect;

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ForwardingTest : public DesktopTest {
protected:
    struct Target {
        pid_t pid = -1;
        xcb_window_t window = XCB_WINDOW_NONE;
        Rect rect;
    };

    X11EventPoster& poster() { return env->eventPoster(); }

    Target targetOf(const Client& c) {
        Target t{c.pid, c.window, {}};
        if (auto r = session->clientRect(c.window)) t.rect = *r;
        return t;
    }

    // An event as the forwarder builds it: made by the poster, then the
    // modifier flags, click state and the target fields.
    SyntheticEvent mouseEvent(const Target& t, EventType type, int x, int y, std::uint64_t flags,
                              std::int64_t buttonNumber) {
        auto e = poster().createMouseEvent(source(), type, {double(t.rect.x + x), double(t.rect.y + y)},
                                           MouseButton::Left);
        EXPECT_TRUE(e);
        if (!e) return {};
        e->setFlags(flags);
        e->setIntegerValueField(EventField::MouseEventClickState, 1);
        if (type >= EventType::OtherMouseDown)
            e->setIntegerValueField(EventField::MouseEventButtonNumber, buttonNumber);
        setTargetFields(*e, t.window);
        return *e;
    }
    void post(const Target& t, EventType type, int x, int y, std::uint64_t flags = 0, std::int64_t buttonNumber = 2) {
        poster().postToPid(t.pid, mouseEvent(t, type, x, y, flags, buttonNumber));
    }
    void click(const Target& t, int x, int y, std::uint64_t flags = 0) {
        post(t, EventType::LeftMouseDown, x, y, flags);
        post(t, EventType::LeftMouseUp, x, y, flags);
    }
    void wheel(const Target& t, int x, int y, std::int32_t vertical, std::int32_t horizontal = 0,
               ScrollUnit units = ScrollUnit::Line, std::optional<double> pointsY = std::nullopt) {
        auto e = poster().createScrollWheelEvent(source(), units, 2, vertical, horizontal, 0);
        ASSERT_TRUE(e);
        if (pointsY) {
            e->setIntegerValueField(EventField::ScrollWheelEventIsContinuous, 1);
            e->setDoubleValueField(EventField::ScrollWheelEventPointDeltaAxis1, *pointsY);
            e->setDoubleValueField(EventField::ScrollWheelEventPointDeltaAxis2, 0);
        }
        e->setFlags(0);
        e->setLocation({double(t.rect.x + x), double(t.rect.y + y)});
        setTargetFields(*e, t.window);
        poster().postToPid(t.pid, *e);
    }

    // A window of our fixture over the target, made active by a click into it
    // as a person would: the pointer is then over the cover, not the target.
    Client cover(const Target& t, const std::string& title = "Cover") {
        const Client c = startFixture(
            title, {"--geometry", std::to_string(t.rect.width + 40) + "x" + std::to_string(t.rect.height + 40) + "+" +
                                      std::to_string(t.rect.x - 20) + "+" + std::to_string(t.rect.y - 40)});
        EXPECT_NE(c.window, 0u);
        EXPECT_TRUE(focus(c.window));
        return c;
    }

    // The cover is still the active window and the target still below it.
    ::testing::AssertionResult stillBehind(const Target& t, const Client& coverClient) {
        // Any activation request of ours has been answered by then.
        if (!settle(coverClient.window)) return ::testing::AssertionFailure() << "the desktop did not settle";
        const xcb_window_t active = session->activeWindow();
        if (active != coverClient.window)
            return ::testing::AssertionFailure() << "_NET_ACTIVE_WINDOW is " << active << ", not the cover "
                                                 << coverClient.window << " (target " << t.window << ")";
        const auto stack = session->clientListStacking();
        const auto at = [&](xcb_window_t w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        if (at(t.window) >= at(coverClient.window))
            return ::testing::AssertionFailure() << "the target was raised above the cover";
        return ::testing::AssertionSuccess();
    }

    // The lines of the fixture's log for events that were sent (send-event=1).
    std::vector<std::string> synthetic(const std::string& title) {
        std::vector<std::string> out;
        for (auto& line : readLines(fixtureLog(title)))
            if (line.find("send-event=1") != std::string::npos) out.push_back(line);
        return out;
    }
    // Before checking that no more events came: the poster's work is done
    // and a mark sent after it has reached the fixture's log.
    bool allDelivered(const std::string& title, xcb_window_t w) {
        if (!settle()) return false;
        const auto marks = [&] {
            int n = 0;
            for (auto& line : readLines(fixtureLog(title))) n += line.ends_with(" mark");
            return n;
        };
        const int before = marks();
        session->mark(w);
        return waitFor([&] { return marks() > before; });
    }
    bool waitForLine(const std::string& path, const std::string& line, double seconds = 30) {
        return waitFor([&] { return contains(readLines(path), line); }, seconds);
    }

    // The screen's pixels in a rectangle.
    std::vector<std::uint8_t> pixels(const Rect& r) {
        return imageOf(session->connection(), session->root(), r.x, r.y, r.width, r.height);
    }

    // Closes a window through the window manager and waits until it is gone.
    void closeWindow(xcb_window_t w) {
        session->requestClose(w);
        ASSERT_TRUE(waitFor([&] { return !session->isViewable(w); }));
        ASSERT_TRUE(settle());
    }

    // One of the toolkit clients, 400 x 300 at (200, 200), logging to log;
    // with no session bus to reach (so none is started for it) and no
    // accessibility bridge. Waits for its window and its first paint.
    Target startToolkitClient(const std::string& fixture, const std::string& log) {
        Client c;
        c.pid = session->launch(
            {XvfbSession::fixture(fixture), "--title", fixture, "--log", log, "--geometry", "400x300+200+200"}, fixture,
            {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/no-session-bus", "NO_AT_BRIDGE=1",
             "GSETTINGS_BACKEND=memory"});
        waitFor([&] {
            auto windows = c.pid < 0 ? std::vector<xcb_window_t>{} : session->clientsOf(c.pid);
            if (!windows.empty()) c.window = windows.front();
            return c.window != XCB_WINDOW_NONE;
        });
        waitForLine(log, "painted");
        return targetOf(c);
    }
    // Waits until the pixels of a rectangle stop changing, and returns them.
    std::vector<std::uint8_t> settledPixels(const Rect& r) {
        std::vector<std::uint8_t> last = pixels(r);
        for (int i = 0; i < 50; ++i) {
            pumpFor(0.2);
            auto now = pixels(r);
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }

private:
    EventSourceRef source() {
        if (!source_) source_ = poster().createEventSource(EventSourceState::CombinedSession);
        return source_;
    }
    static void setTargetFields(SyntheticEvent& e, xcb_window_t w) {
        e.setIntegerValueField(EventField::MouseEventWindowUnderMousePointer, w);
        e.setIntegerValueField(EventField::MouseEventWindowUnderMousePointerThatCanHandleThisEvent, w);
        e.setIntegerValueField(EventField::TargetWindowNumber, w);
        e.setIntegerValueField(EventField::TargetWindowFlag, 1);
    }
    EventSourceRef source_;
};

// The program's pinning on this display, with real floating copies.
class CopyForwardingTest : public ForwardingTest {
protected:
    void SetUp() override {
        ForwardingTest::SetUp();
        if (HasFatalFailure()) return;
        program.launch(rt());
        ASSERT_TRUE(waitForLogMessage("Launched successfully"));
    }
    void TearDown() override {
        program.terminate();
        ForwardingTest::TearDown();
    }

    // Pins the fixture window, then covers it with another that takes the
    // focus; the copy then shows over the pinned window. Returns the cover.
    // The copy of a pinned window shows the paused badge.
    bool showsPaused(WindowID pinned) {
        X11Panel* panel = program.panelOf(pinned);
        auto* canvas = panel ? dynamic_cast<OverlayCanvasView*>(panel->contentView().get()) : nullptr;
        return canvas && canvas->showsPaused();
    }
    Client pinAndCover(const Target& t) {
        EXPECT_TRUE(focusForeign(t.window));
        program.delegate->togglePinFrontmostWindow();
        EXPECT_TRUE(program.delegate->tracker().isPinned(t.window));
        Client c = cover(t);
        EXPECT_TRUE(waitFor([&] {
            auto copy = copyOf(t.window);
            return copy && program.copyInFront(t.window);
        })) << "the copy did not come to the front";
        // The copy's own window is mapped over both before the test clicks on it.
        const int x = static_cast<int>(t.rect.x + t.rect.width / 2), y = static_cast<int>(t.rect.y + t.rect.height / 2);
        EXPECT_TRUE(waitFor([&] {
            const xcb_window_t top = session->topLevelAt(x, y);
            return top != XCB_WINDOW_NONE && top != session->topLevelOf(t.window) &&
                   top != session->topLevelOf(c.window);
        })) << "the copy's window is not over the pinned window";
        return c;
    }
    std::shared_ptr<WindowOverlay> copyOf(xcb_window_t w) {
        auto it = program.delegate->tracker().overlays().find(w);
        if (it == program.delegate->tracker().overlays().end()) return nullptr;
        return std::dynamic_pointer_cast<WindowOverlay>(it->second);
    }

    ProgramInProcess program;
};

}  // namespace loftwing::desktop
