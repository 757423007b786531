// The detector's answer on a real desktop agrees with the window manager's
// active window, whichever real client is focused.
#include "DesktopTest.h"

#include "loftwing/pins/WindowDetector.h"

namespace loftwing::desktop {
namespace {

class WindowDetectorTest : public DesktopTest {};

TEST_F(WindowDetectorTest, AgreesWithTheActiveWindowAcrossRealClients) {
    struct Focusable {
        Client client;
        std::string ownerName;
        std::string title;
    };
    std::vector<Focusable> clients{
        {startXterm("Detector xterm"), "XTerm", "Detector xterm"},
        {startFixture("Detector fixture", {"--geometry", "300x200+700+600"}), "LwFixture", "Detector fixture"},
        {startFixture("Détecteur ✓", {"--net-wm-name", "--geometry", "250x150+900+200"}), "LwFixture", "Détecteur ✓"},
        {startClient({"xterm", "-T", "Second xterm", "-geometry", "60x10+50+700"}, "xterm-second"), "XTerm",
         "Second xterm"},
    };
    const Client clock = startXclock();
    ASSERT_NE(clock.window, 0u);
    for (const auto& f : clients) ASSERT_NE(f.client.window, 0u) << f.title;

    // Each in turn, twice, in two orders.
    std::vector<std::size_t> order{0, 1, 2, 3, 2, 0, 3, 1};
    for (std::size_t i : order) {
        const Focusable& f = clients[i];
        ASSERT_TRUE(focus(f.client.window)) << f.title;
        auto front = WindowDetector::getFrontmostForeignWindow(rt());
        ASSERT_TRUE(front) << f.title;
        EXPECT_EQ(front->windowID, session->activeWindow()) << f.title;
        EXPECT_EQ(front->windowID, f.client.window) << f.title;
        EXPECT_EQ(front->ownerPID, f.client.pid) << f.title;
        EXPECT_EQ(front->ownerName, f.ownerName) << f.title;
        EXPECT_EQ(front->windowTitle, f.title);
    }

    // xclock takes no input focus (WM_HINTS input false, no WM_TAKE_FOCUS):
    // clicked, it is raised, but the window manager leaves the active window
    // as it was, and so does the detector.
    const xcb_window_t activeBefore = session->activeWindow();
    ASSERT_TRUE(session->clickInto(clock.window));
    // The window manager has handled the click once it raised the clock.
    ASSERT_TRUE(waitFor([&] { return session->isRaised(clock.window); }));
    ASSERT_TRUE(settle(clock.window));
    EXPECT_EQ(session->activeWindow(), activeBefore);
    auto front = WindowDetector::getFrontmostForeignWindow(rt());
    ASSERT_TRUE(front);
    EXPECT_EQ(front->windowID, session->activeWindow());
    EXPECT_NE(front->windowID, clock.window);
}

TEST_F(WindowDetectorTest, AllOnScreenWindowIDsFollowsWindowsThatComeAndGo) {
    const Client a = startFixture("Comes and goes");
    const Client term = startXterm("Stays");
    ASSERT_NE(a.window, 0u);
    ASSERT_NE(term.window, 0u);
    auto ids = WindowDetector::allOnScreenWindowIDs(rt());
    EXPECT_TRUE(ids.count(a.window));
    EXPECT_TRUE(ids.count(term.window));

    session->requestClose(a.window);
    EXPECT_TRUE(waitFor([&] { return !WindowDetector::allOnScreenWindowIDs(rt()).count(a.window); }));
    EXPECT_TRUE(WindowDetector::allOnScreenWindowIDs(rt()).count(term.window));
}

}  // namespace
}  // namespace loftwing::desktop
