// This process's own presence: no taskbar entry under the accessory
// policy, activating itself, and terminating through the shutdown hook.
#include "DesktopTest.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace loftwing::desktop {
namespace {

class ApplicationTest : public DesktopTest {
protected:
    // Shows a window of this process and waits until the window manager manages it.
    xcb_window_t showOwnWindow(QWidget& widget, const char* title, int x) {
        widget.setWindowTitle(title);
        widget.setGeometry(x, 300, 240, 160);
        widget.show();
        return windowNamed(title);
    }
    bool skipsTaskbarAndPager(xcb_window_t w) {
        const auto states = session->netWmState(w);
        auto has = [&](const char* name) {
            return std::find(states.begin(), states.end(), session->atom(name)) != states.end();
        };
        return has("_NET_WM_STATE_SKIP_TASKBAR") && has("_NET_WM_STATE_SKIP_PAGER");
    }
};

TEST_F(ApplicationTest, TheAccessoryPolicyKeepsEveryWindowOffTheTaskbar) {
    QWidget before;
    const xcb_window_t shownBefore = showOwnWindow(before, "Shown while regular", 50);
    ASSERT_NE(shownBefore, 0u);
    // Whatever the program asked of the window manager has been done by then.
    ASSERT_TRUE(settle(shownBefore));
    EXPECT_FALSE(skipsTaskbarAndPager(shownBefore));

    rt().application.setActivationPolicy(ActivationPolicy::Accessory);
    // Already mapped: the window manager is asked for the states.
    EXPECT_TRUE(waitFor([&] { return skipsTaskbarAndPager(shownBefore); }));

    QWidget after;
    const xcb_window_t shownAfter = showOwnWindow(after, "Shown while accessory", 400);
    ASSERT_NE(shownAfter, 0u);
    EXPECT_TRUE(waitFor([&] { return skipsTaskbarAndPager(shownAfter); }));

    // Hidden and shown again (the window manager drops the states of a
    // withdrawn window), it is still kept off.
    after.hide();
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(shownAfter); }));
    after.show();
    ASSERT_EQ(windowNamed("Shown while accessory"), shownAfter);
    EXPECT_TRUE(waitFor([&] { return skipsTaskbarAndPager(shownAfter); }));

    rt().application.setActivationPolicy(ActivationPolicy::Regular);
    QWidget regular;
    const xcb_window_t shownRegular = showOwnWindow(regular, "Shown while regular again", 750);
    ASSERT_NE(shownRegular, 0u);
    ASSERT_TRUE(settle(shownRegular));
    EXPECT_FALSE(skipsTaskbarAndPager(shownRegular));
}

TEST_F(ApplicationTest, ActivateIgnoringOtherAppsActivatesOurOwnWindow) {
    QWidget own;
    const xcb_window_t ours = showOwnWindow(own, "Ours", 600);
    const Client term = startXterm("Someone else");
    ASSERT_NE(ours, 0u);
    ASSERT_TRUE(focus(term.window));
    rt().application.activateIgnoringOtherApps();
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == ours; }));
}

TEST_F(ApplicationTest, TerminateRunsTheShutdownOnceAndEndsTheLoop) {
    int shutdowns = 0;
    env->application().willTerminate = [&] { ++shutdowns; };
    QTimer::singleShot(50, [&] {
        rt().application.terminate();
        rt().application.terminate();
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(shutdowns, 1);
}

}  // namespace
}  // namespace loftwing::desktop
