// What a person does with a pinned window, under each window manager people
// use on X11: the shortcut pins the focused window, also the only window of
// a fresh desktop; a covering window leaves
// the copy in front, showing the target; a click on the copy reaches the
// target without activating it; activating the target sends the copy behind,
// and so does a Super-click on the copy, after which the target itself is on
// screen, live, and takes the next click directly.
//
// The program's delegate runs in the test's process on the X11 services,
// with the real key grabber as its tap; only the shell (tray icon, menus) is
// recorded. The target is our fixture, which logs every event it receives
// and repaints with its colours moved on (SIGHUP), so the screen tells a live
// target from a frozen picture of it; the cover is an xterm.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"
#include "ProgramInProcess.h"
#include "WindowManager.h"

#include "backends/x11/panel/X11Panel.h"
#include "loftwing/overlay/WindowOverlay.h"

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

namespace loftwing::desktop {
namespace {

using Rect = XvfbSession::Rect;

struct Point {
    int x = 0, y = 0;
};

bool inside(const Rect& r, Point p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

std::string describe(std::optional<std::uint32_t> colour) {
    if (!colour) return "nothing";
    std::ostringstream s;
    s << "0x" << std::hex << *colour;
    return s.str();
}

class WindowManagerMatrix : public DesktopTest, public ::testing::WithParamInterface<WindowManager> {
protected:
    WindowManager windowManager() const override { return GetParam(); }

    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(env->keyGrabber().isConnected());
        program.launch(rt());
        ASSERT_TRUE(waitForLogMessage("Launched successfully"));
        ASSERT_TRUE(waitForLogMessage("tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=35"));
    }
    void TearDown() override {
        program.terminate();
        DesktopTest::TearDown();
    }

    // The target at a known place, then the xterm over its right half, which
    // the window manager focuses as it maps it (or the test does).
    void startTargetAndCover() {
        target = startFixture("Target", {"--geometry", "400x300+100+100"});
        ASSERT_NE(target.window, 0u) << "the target was not managed";
        cover = startClient({"xterm", "-T", "Cover", "-geometry", "80x24+300+60", "-e", "/bin/sh"}, "xterm-Cover");
        ASSERT_NE(cover.window, 0u) << "the cover was not managed";
        ASSERT_TRUE(focus(cover.window)) << "the cover could not be focused";
        auto r = session->clientRect(target.window);
        ASSERT_TRUE(r);
        rect = *r;
        // The middle of the target's top-right quadrant, under the cover.
        covered = quadrantPoint(3, 1);
        auto c = session->clientRect(cover.window);
        ASSERT_TRUE(c && inside(*c, covered)) << "the cover is not over the target's top-right quadrant";
        ASSERT_TRUE(waitFor([&] {
            return session->topLevelAt(covered.x, covered.y) == session->topLevelOf(cover.window);
        })) << "the cover is not in front of the target";
    }

    // The shortcut's own command, as the shortcut and the menu invoke it.
    void pinTarget() {
        ASSERT_TRUE(focus(target.window)) << "the target could not be focused";
        ASSERT_TRUE(focusForeign(target.window)) << "the program did not find the focused target frontmost";
        program.delegate->togglePinFrontmostWindow();
        ASSERT_TRUE(waitFor([&] { return pinned(); })) << "the target was not pinned";
    }

    // Focuses the cover, so the copy comes to the front over it and shows
    // the target where the cover hides it.
    void bringCoverToFront() {
        ASSERT_TRUE(focus(cover.window)) << "the cover could not be focused";
        ASSERT_TRUE(waitFor([&] { return panel() && panel()->isMapped(); })) << "the copy did not show";
        EXPECT_TRUE(waitFor([&] { return session->pixel(covered.x, covered.y) == colourAt(covered, turn); }))
            << "over the cover, the screen shows " << describe(session->pixel(covered.x, covered.y))
            << " where the copy should show the target's " << describe(colourAt(covered, turn)) << "; "
            << stackingReport();
    }

    bool pinned() { return program.delegate->tracker().isPinned(target.window); }
    X11Panel* panel() {
        const auto& all = program.delegate->tracker().overlays();
        auto it = all.find(target.window);
        if (it == all.end()) return nullptr;
        auto overlay = std::dynamic_pointer_cast<WindowOverlay>(it->second);
        return overlay ? dynamic_cast<X11Panel*>(&overlay->panel()) : nullptr;
    }

    Point quadrantPoint(int qx, int qy) const { return {rect.x + rect.width * qx / 4, rect.y + rect.height * qy / 4}; }
    // The fixture's colour at a point of the screen inside the target after
    // this many repaints: red, green, blue, yellow in the top-left,
    // top-right, bottom-left and bottom-right quadrants, each moved one
    // quadrant on clockwise per repaint.
    std::uint32_t colourAt(Point p, int repaints) const {
        static constexpr std::uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
        static constexpr int round[4] = {0, 1, 3, 2};  // quadrant -> place clockwise, and back
        const int quadrant = (p.x - rect.x >= rect.width / 2 ? 1 : 0) + (p.y - rect.y >= rect.height / 2 ? 2 : 0);
        return colours[round[((round[quadrant] - repaints) % 4 + 4) % 4]];
    }

    // Makes the target repaint with its colours moved on; waits until it has.
    void repaintTarget() {
        ++turn;
        session->signal(target.pid, SIGHUP);
        const std::string line = "w1 repaint turn=" + std::to_string(turn);
        ASSERT_TRUE(waitFor([&] {
            auto lines = events();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        })) << "the target did not repaint";
    }
    // The copy is no longer over the target: behind its frame, or unmapped.
    ::testing::AssertionResult copyStepsBehind() {
        auto behind = [&] {
            X11Panel* p = panel();
            return p && (!session->isViewable(p->window()) ||
                         stackIndex(session->connection(), p->window()) < frameIndex(target.window));
        };
        if (waitFor(behind, 10)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the copy stayed over the target; " << stackingReport();
    }
    // The target itself is what the screen shows at the covered point: it
    // repaints and the screen follows.
    ::testing::AssertionResult targetShowsLive() {
        repaintTarget();
        if (waitFor([&] { return session->pixel(covered.x, covered.y) == colourAt(covered, turn); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the target repainted, yet the screen shows " << describe(session->pixel(covered.x, covered.y))
               << " where it now has " << describe(colourAt(covered, turn)) << " (the copy's last picture had "
               << describe(colourAt(covered, turn - 1)) << "); " << stackingReport();
    }
    // A real click at the covered point reaches the target itself, not
    // through the copy.
    ::testing::AssertionResult clickReachesTargetDirectly() {
        const long forwardedBefore = pressCount(true), directBefore = pressCount(false);
        session->click(covered.x, covered.y);
        if (!waitFor([&] { return pressCount(false) > directBefore || pressCount(true) > forwardedBefore; }))
            return ::testing::AssertionFailure() << "a click on the target reached nothing; " << stackingReport();
        if (pressCount(false) > directBefore) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "a click on the target landed on the copy, which forwarded it; " << stackingReport();
    }

    std::vector<std::string> events() {
        std::vector<std::string> out;
        std::ifstream in(fixtureLog("Target"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Presses of the left button the target received: forwarded ones (sent
    // events) or real ones.
    long pressCount(bool forwarded) {
        const std::string sent = forwarded ? "send-event=1" : "send-event=0";
        auto lines = events();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("w1 button-press button=1 ", 0) == 0 && l.find(sent) != std::string::npos;
        });
    }
    std::string pressAt(Point p) const {
        return "x=" + std::to_string(p.x - rect.x) + " y=" + std::to_string(p.y - rect.y) + " ";
    }

    // Where the copy is against the target and the cover, for the messages.
    std::string stackingReport() {
        std::ostringstream s;
        X11Panel* p = panel();
        xcb_connection_t* c = session->connection();
        if (!p) return "no copy";
        s << "copy " << (session->isViewable(p->window()) ? "mapped" : "unmapped") << " at stack index "
          << stackIndex(c, p->window()) << " (level " << p->level() << "), target's frame at "
          << frameIndex(target.window) << ", cover's frame at " << frameIndex(cover.window) << ", active window "
          << session->activeWindow() << " (target " << target.window << ", cover " << cover.window << ")";
        return s.str();
    }

    // Where a client's frame is among the root's children (0: the bottom).
    int frameIndex(xcb_window_t client) { return stackIndex(session->connection(), session->topLevelOf(client)); }
    // icewm runs as its user must set it up for a Super shortcut: with its
    // Win95Keys off, icewm takes the bare Super keys for its start menu and
    // the shortcut's press goes to the focused window (the program says so
    // under icewm's defaults; ShortcutUnderIcewm checks that).
    std::vector<std::pair<std::string, std::string>> windowManagerFiles() const override {
        if (GetParam() == WindowManager::IceWM) return {{".icewm/preferences", "Win95Keys=0\n"}};
        return {};
    }

    ProgramInProcess program;
    Client target, cover;
    Rect rect;
    Point covered;
    int turn = 0;  // the target's repaints so far
};

TEST_P(WindowManagerMatrix, TheShortcutPinsTheFocusedWindowWhichNeverSeesTheKey) {
    ASSERT_NO_FATAL_FAILURE(startTargetAndCover());
    ASSERT_TRUE(focusForeign(target.window));
    const xcb_keycode_t p = session->keycodeOf(XK_p);
    ASSERT_TRUE(session->xdotool({"key", "ctrl+super+p"}));
    EXPECT_TRUE(waitForLogMessage("togglePin: Pinned 'Target' (wid=" + std::to_string(target.window) + ")", 10))
        << "the shortcut did not pin the focused window";
    const std::string pressOfP = "w1 key-press keycode=" + std::to_string(p) + " ";
    for (const auto& line : events()) EXPECT_NE(line.rfind(pressOfP, 0), 0u) << "the target received " << line;
}

TEST_P(WindowManagerMatrix, TheOnlyWindowOnTheDesktopCanBePinned) {
    target = startFixture("Target", {"--geometry", "400x300+100+100"});
    ASSERT_NE(target.window, 0u) << "the target was not managed";
    ASSERT_NO_FATAL_FAILURE(pinTarget());
}

TEST_P(WindowManagerMatrix, TheCopyShowsOverACoverAndAClickOnItReachesTheTargetWithoutActivatingIt) {
    ASSERT_NO_FATAL_FAILURE(startTargetAndCover());
    ASSERT_NO_FATAL_FAILURE(pinTarget());
    ASSERT_NO_FATAL_FAILURE(bringCoverToFront());
    // The copy is live while it is in front: the target repaints under the cover.
    EXPECT_TRUE(targetShowsLive());
    saveScreenshot("matrix-" + nameOf(GetParam()) + "-covered");

    const long before = pressCount(true);
    session->click(covered.x, covered.y);
    ASSERT_TRUE(waitFor([&] { return pressCount(true) > before; })) << "the click on the copy did not reach the target";
    auto lines = events();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                                return l.rfind("w1 button-press button=1 " + pressAt(covered), 0) == 0;
                            }))
        << "no press at " << pressAt(covered);
    // Once the window manager has dealt with all the program asked of it,
    // an activation request included, the cover must still be active.
    ASSERT_TRUE(settle(target.window));
    EXPECT_EQ(session->activeWindow(), cover.window) << "the click on the copy activated another window";
    // Some window managers restack every frame as they manage a new window
    // (the barrier's probe); the copy's next reassertion puts it back above.
    program.delegate->tracker().reconcilePinnedWindowOrder();
    EXPECT_TRUE(waitFor([&] { return session->pixel(covered.x, covered.y) == colourAt(covered, turn); }))
        << stackingReport();
}

TEST_P(WindowManagerMatrix, ActivatingTheTargetSendsTheCopyBehindAndShowsTheLiveTarget) {
    ASSERT_NO_FATAL_FAILURE(startTargetAndCover());
    ASSERT_NO_FATAL_FAILURE(pinTarget());
    ASSERT_NO_FATAL_FAILURE(bringCoverToFront());

    // As a taskbar activates it.
    session->requestActivate(target.window);
    ASSERT_TRUE(waitFor([&] { return session->activeWindow() == target.window; })) << "the target was not activated";
    EXPECT_TRUE(waitForLogMessage("overlay: sendBehind wid=" + std::to_string(target.window), 10));
    EXPECT_TRUE(copyStepsBehind());
    EXPECT_TRUE(targetShowsLive());
    EXPECT_TRUE(clickReachesTargetDirectly());
    saveScreenshot("matrix-" + nameOf(GetParam()) + "-activated");
}

TEST_P(WindowManagerMatrix, ASuperClickOnTheCopyRaisesAndActivatesTheTargetAndTheCopyStepsBehind) {
    ASSERT_NO_FATAL_FAILURE(startTargetAndCover());
    ASSERT_NO_FATAL_FAILURE(pinTarget());
    ASSERT_NO_FATAL_FAILURE(bringCoverToFront());

    const xcb_keycode_t super = session->keycodeOf(XK_Super_L);
    ASSERT_NE(super, 0);
    pointerTo(*session, covered.x, covered.y);
    keyDown(*session, super, true);
    buttonDown(*session);
    buttonUp(*session);
    keyDown(*session, super, false);
    EXPECT_TRUE(waitForLogMessage("overlay: switching to real window wid=" + std::to_string(target.window), 10));
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == target.window; })) << "the target was not activated";
    // Raised: its frame above the cover's among the root's children (fluxbox
    // leaves its _NET_CLIENT_LIST_STACKING as it was when it raises a window
    // it is asked to activate, so the server's order is the one to read).
    EXPECT_TRUE(waitFor([&] { return frameIndex(target.window) > frameIndex(cover.window); }))
        << "the target was not raised; " << stackingReport();
    EXPECT_TRUE(copyStepsBehind());
    EXPECT_TRUE(targetShowsLive());
    EXPECT_TRUE(clickReachesTargetDirectly());
    saveScreenshot("matrix-" + nameOf(GetParam()) + "-super-click");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowManagerMatrix, ::testing::ValuesIn(allWindowManagers()),
                         [](const ::testing::TestParamInfo<WindowManager>& wm) { return nameOf(wm.param); });

}  // namespace
}  // namespace loftwing::desktop
