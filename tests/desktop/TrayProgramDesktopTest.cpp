// The loftwing program with a real XEmbed tray (trayer): its icon in the
// tray, the menu opened with a click and driven with the keys, quitting from
// it, and a second loftwing on the same display bringing a hidden icon back.
#include "DesktopTest.h"
#include "TrayHost.h"

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace loftwing::desktop {
namespace {

const std::string kHiddenKey = "KestrinStatusItemVisibility.Hidden.io.github.loftwing.Loftwing";

class TrayProgramTest : public DesktopTest {
protected:
    bool wantsEnvironment() const override { return false; }
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(tray.start(*session)) << "trayer did not take the system tray";
    }
    pid_t start(const std::string& name = "loftwing") { return session->launch({LOFTWING_PROGRAM}, name); }
    std::string output(const std::string& name = "loftwing") { return readFile(dir + "/" + name + ".log"); }
    // The program's window at the middle of a client: a copy of ours over it.
    bool copyShownOver(const Client& c, pid_t program) {
        const auto r = session->clientRect(c.window);
        if (!r) return false;
        const xcb_window_t top = session->topLevelAt(r->x + r->width / 2, r->y + r->height / 2);
        return top != session->topLevelOf(c.window) && session->windowPid(top) == static_cast<std::uint32_t>(program);
    }
    // A popup window of the program mapped below the tray: its open menu.
    bool menuOpen(pid_t program) {
        const TrayHost::RedPixels red = tray.red();
        if (red.count == 0) return false;
        const xcb_window_t top = session->topLevelAt(red.x() - 40, TrayHost::kHeight + 20);
        return top != session->root() && top != XCB_WINDOW_NONE &&
               session->windowPid(top) == static_cast<std::uint32_t>(program);
    }
    bool openMenu(pid_t program) {
        const TrayHost::RedPixels red = tray.red();
        if (red.count == 0) return false;
        session->click(red.x(), red.y());
        return waitFor([&] { return menuOpen(program); });
    }

    TrayHost tray;
};

TEST_F(TrayProgramTest, TheMenuPinsTheFrontWindowAndQuitRemovesEveryCopyAndExitsZero) {
    const Client term = startXterm("Appunti");
    const Client other = startXterm("Notes", "40x10+800+100");
    ASSERT_TRUE(focus(term.window));
    const pid_t program = start();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(waitForLogMessage("Launched successfully", 15)) << output();
    ASSERT_TRUE(waitFor([&] { return tray.red().count > 20; })) << "no icon in the tray";
    const int outline = tray.red().count;

    // Down three times: the toggle row, "Fissa «Appunti»".
    ASSERT_TRUE(openMenu(program));
    ASSERT_TRUE(session->xdotool({"key", "Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(waitFor([&] { return !menuOpen(program); }));
    // The icon fills; the copy comes up when the other window is in front.
    EXPECT_TRUE(waitFor([&] { return tray.red().count > outline * 3 / 2; }));
    ASSERT_TRUE(focus(other.window));
    EXPECT_TRUE(waitFor([&] { return copyShownOver(term, program); }));
    saveScreenshot("tray-program-pinned");

    // Up from no row: the last one, "Esci da Loftwing".
    ASSERT_TRUE(openMenu(program));
    ASSERT_TRUE(session->xdotool({"key", "Up", "Return"}));
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 15), 0)) << output();
    EXPECT_FALSE(copyShownOver(term, program));
    EXPECT_TRUE(waitFor([&] { return tray.red().count == 0; }));
    EXPECT_EQ(output(), "");
}

TEST_F(TrayProgramTest, ASecondProgramShowsTheHiddenIconAgainAndEnds) {
    std::ofstream(dir + "/config/loftwing/defaults.json")
        << "{\"debugLogging\": true, \"" << kHiddenKey << "\": true}\n";
    const pid_t first = start();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitForLogMessage("Launched successfully", 15)) << output();
    // Hidden: nothing of it in the tray, after every request it made has been handled.
    ASSERT_TRUE(session->windowManagerBarrier());
    EXPECT_EQ(tray.red().count, 0);

    const pid_t second = start("loftwing-again");
    ASSERT_GT(second, 0);
    EXPECT_TRUE(exitedWith(session->waitForExit(second, 15), 0)) << output("loftwing-again");
    EXPECT_EQ(output("loftwing-again"), "");
    EXPECT_TRUE(waitFor([&] { return tray.red().count > 20; })) << "the icon did not come back";
    EXPECT_TRUE(waitForLogMessage("instance channel: request \"reopen\""));
    EXPECT_NE(readFile(dir + "/config/loftwing/defaults.json").find("\"" + kHiddenKey + "\": false"),
              std::string::npos);

    // The first keeps running until told to stop.
    EXPECT_FALSE(session->waitForExit(first, 0));
    session->signal(first, SIGTERM);
    EXPECT_TRUE(exitedWith(session->waitForExit(first, 15), 0)) << output();
}

TEST_F(TrayProgramTest, WithoutAPrivateRuntimeFolderItRunsAndSaysWhy) {
    // A folder others may enter is no place for the channel.
    const std::string folder = dir + "/runtime/loftwing";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    const pid_t program = start();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(waitForLogMessage("Launched successfully", 15)) << output();
    const auto lines = logMessages();
    const auto said = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("Single-instance channel off: ") && l.find("is open to other users") != std::string::npos;
    });
    EXPECT_NE(said, lines.end());
    EXPECT_TRUE(waitFor([&] { return tray.red().count > 20; }));
    EXPECT_FALSE(std::filesystem::exists(folder + "/instance-" + session->display().substr(1) + ".socket"));
    session->signal(program, SIGTERM);
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 15), 0)) << output();
    EXPECT_EQ(output(), "");
}

}  // namespace
}  // namespace loftwing::desktop
