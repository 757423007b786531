#include "SimFixture.h"
#include "loftwing/pins/WindowDetector.h"

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {
struct Detector : SimFixture {
    // A browser with two windows; the focused one is `focused`.
    ProcessID pid = 501;
    SimDesktop::Window* back = nullptr;
    SimDesktop::Window* front = nullptr;
    void SetUp() override {
        desktop.addApp(pid, "Safari");
        back = &desktop.addWindow(pid, "Back", Rect(0, 0, 400, 300));
        front = &desktop.addWindow(pid, "Front", Rect(500, 100, 400, 300));
        desktop.activateApp(pid);
    }
    void focus(SimDesktop::Window& w) { desktop.app(pid)->focusedWindow = w.number; }
    WindowID detected() {
        auto w = WindowDetector::getFrontmostForeignWindow(rt);
        return w ? w->windowID : 0;
    }
};
}  // namespace

TEST_F(Detector, TitleMatchWinsOverFrontOfTheList) {
    focus(*back);
    EXPECT_EQ(detected(), back->number);
    auto w = WindowDetector::getFrontmostForeignWindow(rt);
    EXPECT_EQ(w->ownerPID, pid);
    EXPECT_EQ(w->ownerName, "Safari");
    EXPECT_EQ(w->windowTitle, "Back");
}

TEST_F(Detector, TwoWindowsWithTheFocusedTitleGiveTheOneNearerTheFront) {
    back->name = "Same";
    front->name = "Same";
    focus(*back);
    EXPECT_EQ(detected(), front->number);
}

TEST_F(Detector, FramePassUsesAStrictTwoPointTolerance) {
    // The focused title matches nothing, so the frame decides.
    back->axTitle = "Not in the list";
    focus(*back);
    struct Case {
        Rect axFrame;
        bool matchesBack;
    } cases[] = {
        {Rect(0, 0, 400, 300), true},  {Rect(1.9, -1.9, 401.9, 298.1), true}, {Rect(2, 0, 400, 300), false},
        {Rect(0, 0, 400, 302), false}, {Rect(0, -2, 400, 300), false},
    };
    for (const auto& c : cases) {
        back->axFrame = c.axFrame;
        // No frame match falls back to the frontmost ordinary window.
        EXPECT_EQ(detected(), c.matchesBack ? back->number : front->number)
            << c.axFrame.x() << "," << c.axFrame.height();
    }
}

TEST_F(Detector, EmptyFocusedTitleSkipsTheTitlePass) {
    back->name = "";
    back->axTitle = "";
    front->name = "";
    focus(*back);
    EXPECT_EQ(detected(), back->number);  // by frame
}

TEST_F(Detector, WithoutAccessibilityOnlyTheFallbackRuns) {
    focus(*back);
    desktop.app(pid)->answersAccessibility = false;
    EXPECT_EQ(detected(), front->number);
    desktop.app(pid)->answersAccessibility = true;
    desktop.trusted = false;
    EXPECT_EQ(detected(), front->number);
}

TEST_F(Detector, OnlyLayerZeroWindowsOfTheFrontmostApplicationAreCandidates) {
    desktop.addWindow(pid, "Panel", Rect(0, 0, 10, 10), 3);  // front of the list, other layer
    desktop.addApp(777, "Other");
    desktop.addWindow(777, "Back", Rect(0, 0, 400, 300));  // same title, other owner
    focus(*back);
    EXPECT_EQ(detected(), back->number);
    back->minimised = true;
    front->hidden = true;
    EXPECT_EQ(detected(), 0u);  // nothing on screen for this application
}

TEST_F(Detector, NothingWhenNoFrontmostOrWhenWeAreFrontmostOrTheListIsBad) {
    desktop.clearFrontmost();
    EXPECT_EQ(detected(), 0u);
    desktop.activateApp(desktop.selfPID);
    EXPECT_EQ(detected(), 0u);
    desktop.activateApp(pid);
    desktop.windowListFailure = SimDesktop::WindowListFailure::WrongShape;
    EXPECT_EQ(detected(), 0u);
    desktop.windowListFailure = SimDesktop::WindowListFailure::Unreadable;
    EXPECT_EQ(detected(), 0u);
}

TEST_F(Detector, NamelessWindowAndNamelessApplication) {
    desktop.addApp(900, std::nullopt);
    auto& w = desktop.addWindow(900, std::nullopt, Rect(10, 10, 100, 100));
    desktop.activateApp(900);
    auto found = WindowDetector::getFrontmostForeignWindow(rt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->windowID, w.number);
    EXPECT_EQ(found->ownerName, "Unknown");
    EXPECT_EQ(found->windowTitle, "");
}

TEST_F(Detector, EntriesOfTheWrongTypesAreSkipped) {
    desktop.extraEntriesInFront = {
        {{WindowInfoKey::Number, Value(-5)}, {WindowInfoKey::OwnerPID, Value(pid)}, {WindowInfoKey::Layer, Value(0)}},
        {{WindowInfoKey::Number, Value(7)}, {WindowInfoKey::OwnerPID, Value("501")}, {WindowInfoKey::Layer, Value(0)}},
        {{WindowInfoKey::Number, Value(8)}, {WindowInfoKey::OwnerPID, Value(pid)}, {WindowInfoKey::Layer, Value(0.5)}},
        {{WindowInfoKey::Number, Value(9)}, {WindowInfoKey::OwnerPID, Value(pid)}},
    };
    back->axTitle = "nothing";
    back->axFrame = Rect(-100, -100, 1, 1);
    focus(*back);
    EXPECT_EQ(detected(), front->number);
}

TEST_F(Detector, AllWindowIDsIncludeOffScreenAndExcludeNegativeLayers) {
    back->minimised = true;
    front->otherSpace = true;
    auto& under = desktop.addWindow(pid, "Wallpaper", Rect(0, 0, 1, 1), -2147483624);
    auto& desk = desktop.addWindow(pid, "Desktop icons", Rect(0, 0, 1, 1));
    desk.desktopElement = true;
    auto ids = WindowDetector::allOnScreenWindowIDs(rt);
    EXPECT_TRUE(ids.count(back->number));
    EXPECT_TRUE(ids.count(front->number));
    EXPECT_FALSE(ids.count(under.number));
    EXPECT_FALSE(ids.count(desk.number));
    desktop.windowListFailure = SimDesktop::WindowListFailure::Unreadable;
    EXPECT_TRUE(WindowDetector::allOnScreenWindowIDs(rt).empty());
}
