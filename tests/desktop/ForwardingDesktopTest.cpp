// Synthetic input on a real display: the X11 event poster delivers the copy's
// clicks, drags and wheel steps to a covered window that does not have the
// focus, at the point asked for, and the window is neither activated nor
// raised. Targets: our xcb fixture (which logs every event it receives),
// xterm, xcalc, a GTK 3 and a Qt 6 client. Then the whole way: a real click
// on a pinned window's copy reaches the window behind it, and a Super-click
// switches to it.
#include "ForwardingTestSupport.h"

#include "backends/sim/shell/RecordingShellParts.h"
#include "backends/x11/connection/XReply.h"
#include "loftwing/overlay/WindowOverlayFactory.h"

#include <csignal>
#include <sstream>

namespace loftwing::desktop {
namespace {

std::string pointer(int x, int y, const Rect& r, unsigned state) {
    std::ostringstream s;
    s << "x=" << x << " y=" << y << " root-x=" << r.x + x << " root-y=" << r.y + y << " state=" << state
      << " send-event=1";
    return s.str();
}

TEST_F(ForwardingTest, EachButtonReachesTheCoveredFixtureAtThePointWithItsModifiers) {
    const Target t = targetOf(startFixture("Target", {"--geometry", "300x200+200+200"}));
    ASSERT_NE(t.window, 0u);
    const Client c = cover(t);

    struct Case {
        const char* name;
        EventType down, up;
        std::int64_t buttonNumber;
        std::uint64_t flags;
        int x, y;
        unsigned button, state, releaseState;
    };
    using enum EventType;
    const Case cases[] = {
        {"left", LeftMouseDown, LeftMouseUp, 0, 0, 20, 30, 1, 0, 0x100},
        // Command is Super (Mod4); Caps Lock and the numeric pad are not carried.
        {"left with Command and Shift", LeftMouseDown, LeftMouseUp, 0,
         ModifierFlag::Command | ModifierFlag::Shift | ModifierFlag::CapsLock | ModifierFlag::NumericPad, 150, 100, 1,
         0x41, 0x141},
        {"right with Option and Control", RightMouseDown, RightMouseUp, 1, ModifierFlag::Option | ModifierFlag::Control,
         299, 199, 3, 0x0C, 0x40C},
        {"middle", OtherMouseDown, OtherMouseUp, 2, 0, 0, 0, 2, 0, 0x200},
        // Button number 3 (back) is X button 8, which has no state bit.
        {"back", OtherMouseDown, OtherMouseUp, 3, 0, 75, 25, 8, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t before = synthetic("Target").size();
        post(t, k.down, k.x, k.y, k.flags, k.buttonNumber);
        post(t, k.up, k.x, k.y, k.flags, k.buttonNumber);
        ASSERT_TRUE(waitFor([&] { return synthetic("Target").size() >= before + 6; }));
        const auto lines = synthetic("Target");
        const std::vector<std::string> got(lines.begin() + long(before), lines.end());
        const std::string at = pointer(k.x, k.y, t.rect, k.state);
        const std::vector<std::string> want{
            "w1 enter " + at,
            "w1 focus-in mode=0 detail=3 send-event=1",
            "w1 button-press button=" + std::to_string(k.button) + " " + at,
            "w1 button-release button=" + std::to_string(k.button) + " " + pointer(k.x, k.y, t.rect, k.releaseState),
            "w1 focus-out mode=0 detail=3 send-event=1",
            "w1 leave " + at,
        };
        EXPECT_EQ(got, want);
    }
    // The far edges of the copy map onto the first pixel past the window:
    // held inside it.
    const std::size_t before = synthetic("Target").size();
    click(t, 300, 200);
    ASSERT_TRUE(waitFor([&] { return synthetic("Target").size() >= before + 6; }));
    EXPECT_EQ(synthetic("Target")[before + 2], "w1 button-press button=1 " + pointer(299, 199, t.rect, 0));

    EXPECT_TRUE(stillBehind(t, c));
}

TEST_F(ForwardingTest, DragsCarryTheHeldButtonAndStrayReleasesAreDropped) {
    const Target t = targetOf(startFixture("Target", {"--geometry", "300x200+200+200"}));
    ASSERT_NE(t.window, 0u);
    const Client c = cover(t);
    using enum EventType;

    // A release and a drag without a posted press reach nothing.
    post(t, LeftMouseUp, 10, 10);
    post(t, LeftMouseDragged, 10, 10);
    post(t, LeftMouseDown, 30, 40);
    post(t, LeftMouseDragged, 60, 50);
    post(t, LeftMouseDragged, 90, 70, ModifierFlag::Shift);
    // A second button pressed during the drag, then both let go.
    post(t, RightMouseDown, 90, 70);
    post(t, LeftMouseUp, 95, 75);
    post(t, RightMouseUp, 95, 75);
    ASSERT_TRUE(waitFor([&] { return synthetic("Target").size() >= 9; }));
    ASSERT_TRUE(allDelivered("Target", t.window));
    const std::vector<std::string> want{
        "w1 enter " + pointer(30, 40, t.rect, 0),
        "w1 focus-in mode=0 detail=3 send-event=1",
        "w1 button-press button=1 " + pointer(30, 40, t.rect, 0),
        "w1 motion " + pointer(60, 50, t.rect, 0x100),
        "w1 motion " + pointer(90, 70, t.rect, 0x101),
        "w1 button-press button=3 " + pointer(90, 70, t.rect, 0x100),
        "w1 button-release button=1 " + pointer(95, 75, t.rect, 0x500),
        "w1 button-release button=3 " + pointer(95, 75, t.rect, 0x400),
        "w1 focus-out mode=0 detail=3 send-event=1",
        "w1 leave " + pointer(95, 75, t.rect, 0),
    };
    EXPECT_EQ(synthetic("Target"), want);
    EXPECT_TRUE(stillBehind(t, c));
}

TEST_F(ForwardingTest, WheelStepsArePressAndReleasePairsOfTheWheelButtons) {
    const Target t = targetOf(startFixture("Target", {"--geometry", "300x200+200+200"}));
    ASSERT_NE(t.window, 0u);
    const Client c = cover(t);

    wheel(t, 40, 50, 2);      // two lines up
    wheel(t, 40, 50, -1, 1);  // one down, one to the left
    // Pixel units: 30 points make no step yet, 30 more make one.
    wheel(t, 40, 50, 30, 0, ScrollUnit::Pixel, 30.0);
    wheel(t, 40, 50, 30, 0, ScrollUnit::Pixel, 30.0);
    ASSERT_TRUE(waitFor([&] { return synthetic("Target").size() >= 16; }));
    ASSERT_TRUE(allDelivered("Target", t.window));
    const std::string at = pointer(40, 50, t.rect, 0);
    auto step = [&](int b, unsigned mask) {
        return std::vector<std::string>{"w1 button-press button=" + std::to_string(b) + " " + at,
                                        "w1 button-release button=" + std::to_string(b) + " " +
                                            pointer(40, 50, t.rect, mask)};
    };
    std::vector<std::string> want{"w1 enter " + at};
    for (int i = 0; i < 2; ++i)
        for (auto& l : step(4, 0x800)) want.push_back(l);
    want.push_back("w1 leave " + at);
    want.push_back("w1 enter " + at);
    for (auto& l : step(5, 0x1000)) want.push_back(l);
    for (auto& l : step(6, 0)) want.push_back(l);
    want.push_back("w1 leave " + at);
    want.push_back("w1 enter " + at);
    for (auto& l : step(4, 0x800)) want.push_back(l);
    want.push_back("w1 leave " + at);
    EXPECT_EQ(synthetic("Target"), want);
    EXPECT_TRUE(stillBehind(t, c));
}

TEST_F(ForwardingTest, ATargetThatDiesInTheMiddleOfAGestureIsForgotten) {
    const Target doomed = targetOf(startFixture("Doomed", {"--geometry", "300x200+200+200"}));
    const Target other = targetOf(startFixture("Other", {"--geometry", "300x200+600+200"}));
    ASSERT_NE(doomed.window, 0u);
    ASSERT_NE(other.window, 0u);
    using enum EventType;
    // The doomed window holds the focus: it is lent nothing, and the other
    // window does not have it.
    ASSERT_TRUE(focus(doomed.window));
    ASSERT_TRUE(waitFor([&] {
        XReply<xcb_get_input_focus_reply_t> f(
            xcb_get_input_focus_reply(session->connection(), xcb_get_input_focus(session->connection()), nullptr));
        return f && f->focus == doomed.window;
    }));

    post(doomed, LeftMouseDown, 10, 10);
    ASSERT_TRUE(waitFor([&] { return synthetic("Doomed").size() >= 2; }));
    EXPECT_EQ(synthetic("Doomed"),
              (std::vector<std::string>{"w1 enter " + pointer(10, 10, doomed.rect, 0),
                                        "w1 button-press button=1 " + pointer(10, 10, doomed.rect, 0)}));
    session->signal(doomed.pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(doomed.window); }));
    post(doomed, LeftMouseDragged, 20, 20);
    post(doomed, LeftMouseUp, 20, 20);
    wheel(doomed, 20, 20, 1);

    // A window number that the process posted to does not own reaches nothing.
    poster().postToPid(other.pid + 100000, mouseEvent(other, LeftMouseDown, 5, 5, 0, 0));
    poster().postToPid(other.pid + 100000, mouseEvent(other, LeftMouseUp, 5, 5, 0, 0));
    // The next target gets a gesture of its own, nothing of the dead one's.
    click(other, 50, 60);
    ASSERT_TRUE(waitFor([&] { return synthetic("Other").size() >= 4; }));
    ASSERT_TRUE(allDelivered("Other", other.window));
    // The window manager may have given the other window the focus when the
    // doomed one went; then it is lent none.
    std::vector<std::string> lines;
    for (auto& l : synthetic("Other"))
        if (l.rfind("w1 focus-", 0) != 0) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"w1 enter " + pointer(50, 60, other.rect, 0),
                                               "w1 button-press button=1 " + pointer(50, 60, other.rect, 0),
                                               "w1 button-release button=1 " + pointer(50, 60, other.rect, 0x100),
                                               "w1 leave " + pointer(50, 60, other.rect, 0)}));
}

TEST_F(ForwardingTest, PointsAreHeldInsideTheVisibleFrameOfAWindowThatDrawsItsOwnShadow) {
    const Target t = targetOf(startFixture("Shadowed", {"--geometry", "300x200+200+200"}));
    ASSERT_NE(t.window, 0u);
    // Its visible frame is (10, 30) of the window, 270 x 130; a press in the
    // margin would start a resize in GTK.
    setShadowMargin(*session, t.window, {10, 20, 30, 40});
    const Client c = cover(t);

    click(t, 10, 30);    // the visible frame's first pixel
    click(t, 280, 160);  // the first pixel past it, where the copy's far edges map
    click(t, 2, 199);    // in the margin
    const auto presses = [&] {
        std::vector<std::string> out;
        for (const auto& line : synthetic("Shadowed"))
            if (line.find("button-press") != std::string::npos) out.push_back(line);
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return presses().size() >= 3; }));
    EXPECT_EQ(presses(), (std::vector<std::string>{"w1 button-press button=1 " + pointer(10, 30, t.rect, 0),
                                                   "w1 button-press button=1 " + pointer(279, 159, t.rect, 0),
                                                   "w1 button-press button=1 " + pointer(10, 159, t.rect, 0)}));
    EXPECT_TRUE(stillBehind(t, c));
}

// The toolkit clients lay out a 60-pixel button along the top over an area
// that logs what the toolkit made of the events.
constexpr int kButtonHeight = 60;

TEST_F(ForwardingTest, AGtk3ClientTakesClicksDoubleClicksAndWheelStepsWithoutBeingActivated) {
    const std::string log = dir + "/gtk.events";
    const Target t = startToolkitClient("lw_forward_gtk", log);
    ASSERT_NE(t.window, 0u);
    ASSERT_GE(t.rect.height, 200);
    const Client c = cover(t);

    click(t, 200, kButtonHeight / 2);
    EXPECT_TRUE(waitForLine(log, "clicked"));
    click(t, 100, kButtonHeight + 100);
    click(t, 100, kButtonHeight + 100);
    EXPECT_TRUE(waitForLine(log, "press button=1 x=100 y=100 state=0 double"));
    EXPECT_TRUE(contains(readLines(log), "release button=1 x=100 y=100 state=256"));
    post(t, EventType::RightMouseDown, 30, kButtonHeight + 40, ModifierFlag::Control);
    post(t, EventType::RightMouseUp, 30, kButtonHeight + 40, ModifierFlag::Control);
    EXPECT_TRUE(waitForLine(log, "press button=3 x=30 y=40 state=4"));
    wheel(t, 120, kButtonHeight + 80, 1);
    wheel(t, 120, kButtonHeight + 80, -1);
    EXPECT_TRUE(waitForLine(log, "scroll direction=up x=120 y=80"));
    EXPECT_TRUE(waitForLine(log, "scroll direction=down x=120 y=80"));
    EXPECT_TRUE(stillBehind(t, c));
}

TEST_F(ForwardingTest, AQt6ClientTakesClicksWithoutBeingActivatedAndItsWheelTakesTheAccessibilityRoute) {
    const std::string log = dir + "/qt.events";
    const Target t = startToolkitClient("lw_forward_qt", log);
    ASSERT_NE(t.window, 0u);
    ASSERT_GE(t.rect.height, 200);
    const Client c = cover(t);

    click(t, 200, kButtonHeight / 2);
    EXPECT_TRUE(waitForLine(log, "clicked"));
    EXPECT_TRUE(stillBehind(t, c));
    click(t, 100, kButtonHeight + 100);
    click(t, 100, kButtonHeight + 100);
    EXPECT_TRUE(waitForLine(log, "double button=1 x=100 y=100"));
    EXPECT_TRUE(contains(readLines(log), "press button=1 x=100 y=100 modifiers=0"));
    post(t, EventType::LeftMouseDown, 10, kButtonHeight + 10, ModifierFlag::Shift);
    post(t, EventType::LeftMouseDragged, 50, kButtonHeight + 30, ModifierFlag::Shift);
    post(t, EventType::LeftMouseUp, 50, kButtonHeight + 30, ModifierFlag::Shift);
    EXPECT_TRUE(waitForLine(log, "move x=50 y=30 buttons=1"));
    EXPECT_TRUE(waitForLine(log, "release button=1 x=50 y=30"));
    EXPECT_TRUE(stillBehind(t, c));

    // Qt reads the wheel through XInput 2 only: its vertical steps go the
    // accessibility way, with the delta in points and the point; other
    // clients' steps are still posted. The program's route is the
    // accessibility scroller, which finds no scroll bar here (the test has
    // no in-window tree).
    wheel(t, 120, kButtonHeight + 80, 1);
    EXPECT_TRUE(waitForLogMessage("axscroll: no settable scroll bar in wid=" + std::to_string(t.window) +
                                  "; scrolling unavailable here"));
    struct Route {
        ProcessID pid;
        WindowID window;
        double deltaY;
        Point point;
    };
    std::vector<Route> routed;
    poster().setAccessibilityScroll([&](ProcessID pid, WindowID window, double deltaY, Point point) {
        routed.push_back({pid, window, deltaY, point});
    });
    wheel(t, 120, kButtonHeight + 80, -3);
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].pid, t.pid);
    EXPECT_EQ(routed[0].window, t.window);
    EXPECT_EQ(routed[0].deltaY, -3 * X11EventPoster::kPointsPerWheelStep);
    EXPECT_EQ(routed[0].point.x, t.rect.x + 120);
    EXPECT_EQ(routed[0].point.y, t.rect.y + kButtonHeight + 80);
    wheel(t, 120, kButtonHeight + 80, 0, 2);  // horizontal only: nothing to move
    EXPECT_EQ(routed.size(), 1u);

    const Target other = targetOf(startFixture("Not Qt", {"--geometry", "200x100+700+600"}));
    wheel(other, 20, 20, 1);
    EXPECT_TRUE(waitFor([&] { return synthetic("Not Qt").size() >= 4; }));
    EXPECT_EQ(routed.size(), 1u);
    poster().setAccessibilityScroll(nullptr);
}

TEST_F(ForwardingTest, WheelStepsScrollACoveredXtermsScrollbackAndBack) {
    const Client term = startClient({"xterm", "-T", "Scrolled", "-geometry", "80x24+200+150", "-e", "sh", "-c",
                                     "seq 1 500; exec sleep 600"},
                                    "xterm-scrolled");
    ASSERT_NE(term.window, 0u);
    const Target t = targetOf(term);
    const auto bottom = settledPixels(t.rect);
    ASSERT_FALSE(bottom.empty());

    const Client c = cover(t);
    wheel(t, t.rect.width / 2, t.rect.height / 2, 3);
    EXPECT_TRUE(stillBehind(t, c));
    closeWindow(c.window);
    const auto scrolled = settledPixels(t.rect);
    EXPECT_NE(scrolled, bottom) << "the scrollback did not move";

    wheel(t, t.rect.width / 2, t.rect.height / 2, -3);
    EXPECT_TRUE(waitFor([&] { return pixels(t.rect) == bottom; }))
        << "scrolling down again did not bring back the end of the output";
}

TEST_F(ForwardingTest, ADoubleClickSelectsAWordInACoveredXtermAndAMiddleClickPastesIt) {
    const std::string pasted = dir + "/pasted.txt";
    // The word on the first line; the paste is read character by character.
    const Client term = startClient({"xterm", "-T", "Selected", "-geometry", "80x24+200+150", "-e", "sh", "-c",
                                     "echo forwardedword; stty -icanon; exec cat > " + pasted},
                                    "xterm-selected");
    ASSERT_NE(term.window, 0u);
    const Target t = targetOf(term);
    settledPixels(t.rect);
    const Client c = cover(t);

    // The fixed font's cells are 6 x 13 pixels, inside a 2-pixel border:
    // the fourth character of the first line.
    click(t, 2 + 3 * 6 + 3, 2 + 6);
    click(t, 2 + 3 * 6 + 3, 2 + 6);
    post(t, EventType::OtherMouseDown, 200, 150, 0, 2);
    post(t, EventType::OtherMouseUp, 200, 150, 0, 2);
    EXPECT_TRUE(waitFor([&] {
        std::ifstream in(pasted);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text == "forwardedword";
    })) << "xterm did not paste the word it selected";
    EXPECT_TRUE(stillBehind(t, c));
}

TEST_F(ForwardingTest, ClicksOnACoveredXcalcsKeysCompute) {
    // xcalc sets no _NET_WM_PID: its window is found by its name, and the
    // poster takes a window without a process id for the one posted to.
    Client calc;
    calc.pid = session->launch({"xcalc", "-geometry", "+200+150"}, "xcalc");
    calc.window = windowNamed("Calculator");
    ASSERT_NE(calc.window, 0u);
    const Target t = targetOf(calc);
    // The keys are a grid of 40 x 26 windows, 5 across and 11 down, 44 apart
    // across and 30 down, from (4, 62); 1, 2 and + are on the tenth row, AC
    // ends the first and = the last. The number shows at (28, 6), 186 x 17.
    auto key = [&](int column, int row) { click(t, 4 + 44 * column + 20, 62 + 30 * row + 13); };
    const Rect display{t.rect.x + 28, t.rect.y + 6, 186, 17};
    const auto zero = settledPixels(display);

    const Client c = cover(t);
    key(1, 9);   // 1
    key(4, 9);   // +
    key(1, 9);   // 1
    key(4, 10);  // =
    EXPECT_TRUE(stillBehind(t, c));
    closeWindow(c.window);
    const auto sum = settledPixels(display);
    EXPECT_TRUE(sum != zero) << "the display did not change";

    key(4, 0);  // AC
    EXPECT_TRUE(waitFor([&] { return pixels(display) == zero; })) << "AC did not clear the display";
    key(2, 9);  // 2
    EXPECT_TRUE(waitFor([&] { return pixels(display) == sum; })) << "1 + 1 did not show what 2 shows";
}

TEST_F(CopyForwardingTest, AClickAndAWheelStepOnTheCopyReachThePinnedWindowAtTheMatchingPoint) {
    const Target t = targetOf(startFixture("Pinned", {"--geometry", "300x200+200+200"}));
    ASSERT_NE(t.window, 0u);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    const std::size_t before = synthetic("Pinned").size();

    // Clear of the grips at the bottom corners.
    pointerTo(*session, t.rect.x + 100, t.rect.y + 60);
    buttonDown(*session);
    buttonUp(*session);
    buttonDown(*session, 4);
    buttonUp(*session, 4);
    EXPECT_TRUE(waitFor([&] { return synthetic("Pinned").size() >= before + 9; }));
    const auto lines = synthetic("Pinned");
    EXPECT_TRUE(contains(lines, "w1 button-press button=1 " + pointer(100, 60, t.rect, 0)));
    EXPECT_TRUE(contains(lines, "w1 button-release button=1 " + pointer(100, 60, t.rect, 0x100)));
    EXPECT_TRUE(contains(lines, "w1 button-press button=4 " + pointer(100, 60, t.rect, 0)));
    EXPECT_TRUE(stillBehind(t, c));
    EXPECT_TRUE(program.copyInFront(t.window));
}

TEST_F(CopyForwardingTest, ASuperClickOnTheCopyRaisesAndActivatesThePinnedWindow) {
    const Target t = targetOf(startFixture("Pinned", {"--geometry", "300x200+200+200"}));
    ASSERT_NE(t.window, 0u);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    const xcb_keycode_t super = session->keycodeOf(0xffeb);  // Super_L
    ASSERT_NE(super, 0);

    pointerTo(*session, t.rect.x + 150, t.rect.y + 100);
    keyDown(*session, super, true);
    buttonDown(*session);
    buttonUp(*session);
    keyDown(*session, super, false);
    EXPECT_TRUE(waitForLogMessage("overlay: switching to real window wid=" + std::to_string(t.window)));
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == t.window; })) << "the pinned window was not activated";
    const auto stack = session->clientListStacking();
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back(), t.window) << "the pinned window was not raised";
    // The press switched; nothing of it was posted to the window.
    for (const auto& line : synthetic("Pinned")) EXPECT_EQ(line.find("button-press"), std::string::npos) << line;
    EXPECT_NE(c.window, 0u);
}

TEST_F(CopyForwardingTest, AMinimisedWindowsCopyIsPausedAndSwitchesOnAClickAndRestoringEndsThePause) {
    const Target t = targetOf(startFixture("Pinned", {"--geometry", "300x200+200+200"}));
    ASSERT_NE(t.window, 0u);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    auto copy = copyOf(t.window);
    // The badge's backdrop, just inside its left edge (top right of the copy).
    const int bx = static_cast<int>(t.rect.x + t.rect.width - 8 - 84 + 2), by = static_cast<int>(t.rect.y + 8 + 12);
    const auto live = session->pixel(bx, by);

    session->requestMinimise(t.window);
    // The frame sync reads the window's state twice a second.
    EXPECT_TRUE(waitFor([&] { return copy->isPaused() && showsPaused(t.window); }, 10));
    EXPECT_TRUE(waitForLogMessage("overlay: paused wid=" + std::to_string(t.window) +
                                  ": the window is not on screen (minimised)"));
    EXPECT_TRUE(program.copyInFront(t.window));
    EXPECT_TRUE(waitFor([&] { return session->pixel(bx, by) != live; })) << "the copy does not look paused";
    saveScreenshot("paused-copy");

    // A click on the paused copy switches to the window, which comes back.
    const std::size_t before = synthetic("Pinned").size();
    pointerTo(*session, static_cast<int>(t.rect.x + 100), static_cast<int>(t.rect.y + 60));
    buttonDown(*session);
    buttonUp(*session);
    EXPECT_TRUE(waitForLogMessage("overlay: switching to real window wid=" + std::to_string(t.window)));
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == t.window; })) << "the window was not restored";
    EXPECT_EQ(synthetic("Pinned").size(), before);  // nothing was forwarded

    // In front again over the restored window, it is live.
    EXPECT_TRUE(focus(c.window));
    EXPECT_TRUE(waitFor([&] { return program.copyInFront(t.window) && !copy->isPaused() && !showsPaused(t.window); }));
    EXPECT_TRUE(waitForLogMessage("overlay: live again wid=" + std::to_string(t.window)));
}

TEST_F(CopyForwardingTest, ACopyIsPausedWhileItsProgramStopsAnsweringTheWindowManagersPing) {
    const Target t = startToolkitClient("lw_forward_gtk", dir + "/gtk.events");  // GTK answers _NET_WM_PING
    ASSERT_NE(t.window, 0u);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    auto copy = copyOf(t.window);
    EXPECT_FALSE(copy->isPaused());

    session->signal(t.pid, SIGSTOP);
    EXPECT_TRUE(waitFor([&] { return copy->isPaused() && showsPaused(t.window); }, 20));
    EXPECT_TRUE(waitForLogMessage("overlay: paused wid=" + std::to_string(t.window) + ": its program does not answer"));
    session->signal(t.pid, SIGCONT);
    EXPECT_TRUE(waitFor([&] { return !copy->isPaused() && !showsPaused(t.window); }, 20));
    EXPECT_TRUE(stillBehind(t, c));
}

}  // namespace
}  // namespace loftwing::desktop
