// The pins that survive a restart, end to end: the real program with
// "rememberPinnedWindows" on, two xterms pinned, one copy given an opacity,
// a crop, a size and a place with the pointer, the other unpinned; after the program
// quits and starts again, the remembered window is pinned again with its
// copy where and as large as it was, and the forgotten one is not.
// For the rectangles' comparisons.
#include "OverlayProgramTest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace loftwing::desktop {
namespace {

class RememberedPinsTest : public DesktopTest {
protected:
    bool wantsEnvironment() const override { return false; }

    struct Ran {
        std::optional<int> status;
        std::string output;
    };
    Ran run(const std::vector<std::string>& arguments, const std::string& name) {
        std::vector<std::string> argv = {LOFTWING_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = session->launch(argv, name);
        Ran r;
        if (pid > 0) r.status = session->waitForExit(pid, 30);
        r.output = readFile(dir + "/" + name + ".log");
        return r;
    }
    pid_t startProgram(const std::string& name) {
        const pid_t pid = session->launch({LOFTWING_PROGRAM}, name);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(waitFor([&] { return logCount("Launched successfully") > launches; }));
        ++launches;
        return pid;
    }
    long logCount(const std::string& prefix) {
        const auto lines = logMessages();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    }
    std::string preferencesPath() const { return dir + "/config/loftwing/defaults.json"; }
    nlohmann::json remembered() {
        const nlohmann::json all = nlohmann::json::parse(readFile(preferencesPath()), nullptr, false);
        if (!all.is_object() || !all.contains("rememberedPinnedWindows")) return nlohmann::json::array();
        return all["rememberedPinnedWindows"];
    }
    // The program's copy whose middle is at the middle of this rectangle.
    std::optional<XvfbSession::Rect> copyAround(const XvfbSession::Rect& r, pid_t program) {
        const xcb_window_t top = session->topLevelAt(r.x + r.width / 2, r.y + r.height / 2);
        if (session->windowPid(top) != static_cast<std::uint32_t>(program)) return std::nullopt;
        return geometryOf(session->connection(), top);
    }
    void drag(int fromX, int fromY, int toX, int toY) {
        dragOnAnotherThread(session->display(), fromX, fromY, toX, toY, [this](double s) { pumpFor(s); });
    }
    long launches = 0;
};

TEST_F(RememberedPinsTest, ARestartPinsTheRememberedWindowAgainWhereItWasAndNotTheForgottenOne) {
    {
        std::ofstream prefs(preferencesPath());
        prefs << "{\"debugLogging\": true, \"rememberPinnedWindows\": true, \"fromAnotherVersion\": [1, 2]}\n";
    }
    const Client appunti = startXterm("Appunti");
    const Client notes = startXterm("Notes", "80x24+640+120");
    ASSERT_NE(appunti.window, 0u);
    ASSERT_NE(notes.window, 0u);
    pid_t program = startProgram("loftwing");
    ASSERT_TRUE(focus(appunti.window));
    ASSERT_TRUE(exitedWith(run({"--pin"}, "pin-appunti").status, 0));
    ASSERT_TRUE(focus(notes.window));
    ASSERT_TRUE(exitedWith(run({"--pin"}, "pin-notes").status, 0));
    // The latest pinned is the one --opacity acts on.
    const Ran opacity = run({"--opacity", "60"}, "opacity");
    EXPECT_TRUE(exitedWith(opacity.status, 0)) << opacity.output;
    EXPECT_EQ(opacity.output, "Opacit\u00e0 di \u00abNotes\u00bb: 60%\n");

    // Cropped to a part of the window, as --window names it.
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", notes.window);
    const Ran crop = run({"--crop", "10,10,400,200", "--window", id}, "crop");
    EXPECT_TRUE(exitedWith(crop.status, 0)) << crop.output;

    // With another window in front, the copy of Notes is over that part of
    // it: resized by its grip, then moved by its grip.
    ASSERT_TRUE(focus(appunti.window));
    const XvfbSession::Rect window = *session->clientRect(notes.window);
    const XvfbSession::Rect r{window.x + 10, window.y + 10, 400, 200};
    ASSERT_TRUE(waitFor([&] { return copyAround(r, program) == r; }));
    drag(r.x + r.width - 6, r.y + r.height - 6, r.x + r.width + 54, r.y + r.height + 34);
    const XvfbSession::Rect resized{r.x, r.y, r.width + 60, r.height + 40};
    ASSERT_TRUE(waitFor([&] { return copyAround(resized, program) == resized; }));
    drag(r.x + 6, r.y + resized.height - 6, r.x + 46, r.y + resized.height + 24);
    const XvfbSession::Rect moved{r.x + 40, r.y + 30, resized.width, resized.height};
    ASSERT_TRUE(waitFor([&] { return copyAround(moved, program) == moved; }));

    // What the preferences hold now: both windows, Notes with its copy.
    ASSERT_TRUE(waitFor([&] {
        const nlohmann::json list = remembered();
        return list.size() == 2 && list[1].value("x", -1.0) == moved.x && list[1].value("y", -1.0) == moved.y &&
               list[1].value("width", -1.0) == moved.width && list[1].value("height", -1.0) == moved.height;
    })) << readFile(preferencesPath());
    EXPECT_EQ(remembered()[1]["title"], "Notes");
    EXPECT_EQ(remembered()[1]["opacity"], 60);
    EXPECT_EQ(remembered()[1]["crop"], (nlohmann::json{{"x", 10}, {"y", 10}, {"width", 400}, {"height", 200}}));
    EXPECT_EQ(remembered()[0]["title"], "Appunti");
    // The other keys of the file are kept.
    EXPECT_NE(readFile(preferencesPath()).find("\"fromAnotherVersion\""), std::string::npos);

    // Appunti unpinned by the user: forgotten.
    ASSERT_TRUE(exitedWith(run({"--unpin"}, "unpin-appunti").status, 0));
    ASSERT_TRUE(waitFor([&] { return remembered().size() == 1; }));
    EXPECT_EQ(remembered()[0]["title"], "Notes");
    ASSERT_TRUE(exitedWith(run({"--quit"}, "quit").status, 0));
    ASSERT_TRUE(exitedWith(session->waitForExit(program, 30), 0));
    EXPECT_EQ(remembered().size(), 1u) << "quitting is no unpin";

    // The next start pins Notes again, where it was, as it was.
    program = startProgram("loftwing-again");
    EXPECT_TRUE(waitFor([&] { return logCount("pins: pinned again wid=" + std::to_string(notes.window)) == 1; }));
    ASSERT_TRUE(focus(appunti.window));
    EXPECT_TRUE(waitFor([&] { return copyAround(moved, program) == moved; }));
    const Ran json = run({"--list", "--json"}, "list-json");
    ASSERT_TRUE(exitedWith(json.status, 0)) << json.output;
    const nlohmann::json entries = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_TRUE(entries.is_array()) << json.output;
    // Pinned at the start, in the same look as Notes: Appunti would be here now.
    ASSERT_EQ(entries.size(), 1u) << json.output;
    EXPECT_EQ(entries[0]["window"], notes.window);
    EXPECT_EQ(entries[0]["opacity"], 60);
    EXPECT_EQ(entries[0]["crop"], (nlohmann::json{{"x", 10}, {"y", 10}, {"width", 400}, {"height", 200}}));
    EXPECT_EQ(entries[0]["clickThrough"], false);
    saveScreenshot("remembered-pin-restored");
    ASSERT_TRUE(exitedWith(run({"--quit"}, "quit-again").status, 0));
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 30), 0));
}

}  // namespace
}  // namespace loftwing::desktop
