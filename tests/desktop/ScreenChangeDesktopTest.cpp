// Screen changes on a real display: each RandR change (a new mode on the
// monitor, the monitor switched off, the full size again), made as a display
// settings tool makes it, reaches the program as one screen-parameters
// notification, whose observers find the new geometry in the screens; the
// delegate refreshes its icon for it.
#include "DesktopTest.h"
#include "ProgramInProcess.h"

#include "platform/desktop/Application.h"

#include <algorithm>

namespace loftwing::desktop {
namespace {

class ScreenChangeTest : public DesktopTest {
protected:
    void TearDown() override {
        program.terminate();
        DesktopTest::TearDown();
    }

    // Each notification, with the screens' frames as its observers see them.
    void observe() {
        observer = rt().defaultCenter.addObserver(ApplicationNotification::DidChangeScreenParameters,
                                                  [this](const Notification&) {
                                                      std::vector<Rect> frames;
                                                      for (const Screen& s : rt().screens.screens())
                                                          frames.push_back(s.frame);
                                                      seen.push_back(frames);
                                                  });
    }
    NotificationCenter::Token observer;
    long iconRefreshes() const { return program.iconUpdates(); }
    // How many RandR events the watcher folded into each announcement, from the debug log.
    std::vector<int> foldedEvents() {
        static const std::string prefix = "screens: the screens changed (";
        std::vector<int> out;
        for (const std::string& line : logMessages())
            if (line.rfind(prefix, 0) == 0) out.push_back(std::stoi(line.substr(prefix.size())));
        return out;
    }

    ProgramInProcess program;
    std::vector<std::vector<Rect>> seen;
};

TEST_F(ScreenChangeTest, EachRandRChangeIsAnnouncedOnceAndItsObserversSeeTheNewScreens) {
    struct Case {
        const char* what;
        int width, height;
        bool monitorOn;
        Rect screen;  // what the screens then say (the root window when no monitor is on)
    };
    const Case cases[] = {
        {"a smaller mode on the monitor", 1024, 768, true, Rect(0, 0, 1024, 768)},
        {"the monitor switched off, the root window smaller still", 800, 600, false, Rect(0, 0, 800, 600)},
        {"the full size again", 1280, 1024, true, Rect(0, 0, 1280, 1024)},
    };
    ASSERT_TRUE(env->screenChanges().watching());
    program.launch(rt());
    ASSERT_TRUE(waitForLogMessage("Launched successfully"));
    observe();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = seen.size();
        const long iconsBefore = iconRefreshes();
        ASSERT_TRUE(session->changeScreen(c.width, c.height, c.monitorOn)) << session->problem();
        ASSERT_TRUE(waitFor([&] { return seen.size() > before; }));
        // One notification for the whole burst the change sent.
        EXPECT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back(), std::vector<Rect>{c.screen});
        EXPECT_EQ(iconRefreshes(), iconsBefore + 1);
        EXPECT_EQ(rt().screens.primaryHeight(), c.height);
        auto main = rt().screens.mainScreen();
        ASSERT_TRUE(main);
        EXPECT_EQ(main->frame, c.screen);
    }
    // Each change came as several events, folded into its one announcement.
    ASSERT_TRUE(waitFor([&] { return foldedEvents().size() >= std::size(cases); }));
    EXPECT_EQ(foldedEvents().size(), std::size(cases));
    for (int events : foldedEvents()) EXPECT_GT(events, 1);
}

TEST_F(ScreenChangeTest, AMonitorAddedOrRemovedWithoutAModeChangeIsInTheNextAnswer) {
    // A RandR 1.5 monitor over the left half of the screen's output, as
    // xrandr --setmonitor makes one to split a wide display: no mode and no
    // CRTC changes. On an output, it stands for it: the screens are then that
    // half alone.
    const auto screens = rt().screens.screens();
    ASSERT_EQ(screens.size(), 1u);
    const int width = static_cast<int>(screens.front().frame.width());
    const double height = rt().screens.primaryHeight();
    const std::string geometry = std::to_string(width / 2) + "/100x" + std::to_string(static_cast<int>(height)) +
                                 "/100+0+0";
    struct Step {
        const char* what;
        std::vector<std::string> xrandr;
        double width;
    } steps[] = {
        {"added", {"xrandr", "--setmonitor", "LW-LEFT-HALF", geometry, "screen"}, width / 2.0},
        {"removed", {"xrandr", "--delmonitor", "LW-LEFT-HALF"}, static_cast<double>(width)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Asked just before, so that what could be kept is the old answer.
        const double kept = rt().screens.screens().front().frame.width();
        const pid_t tool = session->launch(step.xrandr, std::string("xrandr-") + step.what);
        ASSERT_GT(tool, 0);
        ASSERT_EQ(session->waitForExit(tool, 30), std::optional<int>(0)) << "xrandr failed";
        ASSERT_TRUE(waitFor([&] {
            const auto now = rt().screens.screens();
            return now.size() == 1 && now.front().frame.width() == step.width;
        })) << "the screen is still "
            << kept << " wide";
        EXPECT_EQ(rt().screens.primaryHeight(), height);
    }
}

}  // namespace
}  // namespace loftwing::desktop
