#include "OddFiles.h"
#include "TempDir.h"
#include "backends/posix/FileDefaults.h"
#include "backends/sim/MemoryDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace loftwing;
using loftwing::test::bindSocketAt;
using loftwing::test::deeplyNestedJson;
using loftwing::test::readFile;
using loftwing::test::TempDir;
using loftwing::test::writeFile;

TEST(Defaults, TypedReadersGiveZeroValuesForAbsentOrOtherTypes) {
    MemoryDefaults d;
    struct Case {
        const char* what;
        std::optional<Value> stored;
        bool b;
        std::int64_t i;
        double x;
    } cases[] = {
        {"absent", std::nullopt, false, 0, 0.0},
        {"true", Value(true), true, 1, 1.0},
        {"integer 3", Value(3), true, 3, 3.0},
        {"double 2.75", Value(2.75), true, 2, 2.75},
        {"double -0.5", Value(-0.5), true, 0, -0.5},
        {"zero", Value(0), false, 0, 0.0},
        {"string", Value("1"), false, 0, 0.0},
        {"data", Value(Data{1, 2}), false, 0, 0.0},
        {"dictionary", Value(Dictionary{{"a", 1}}), false, 0, 0.0},
        {"huge double", Value(1e300), true, 0, 1e300},
    };
    for (const auto& c : cases) {
        if (c.stored) d.setObject("k", *c.stored);
        else d.removeObjectForKey("k");
        EXPECT_EQ(d.boolForKey("k"), c.b) << c.what;
        EXPECT_EQ(d.integerForKey("k"), c.i) << c.what;
        EXPECT_EQ(d.doubleForKey("k"), c.x) << c.what;
    }
}

TEST(FileDefaults, KeepsTypesThroughTheFile) {
    TempDir dir;
    const std::string path = dir.file("cfg/loftwing/defaults.json");
    {
        FileDefaults d(path);
        d.setBool("flag", true);
        d.setInteger("count", 35);
        d.setDouble("rate", 30.0);
        d.setObject("title", Value("Fissa — ünï"));
        d.setObject("bytes", Value(Data{0, 255, 10, '"'}));
        d.setObject("nested", Value(Dictionary{{"list", Array{1, 2.5, "x"}}}));
    }
    FileDefaults again(path);
    EXPECT_EQ(again.objectForKey("flag")->kind(), Value::Kind::Bool);
    EXPECT_EQ(again.objectForKey("count")->kind(), Value::Kind::Integer);
    EXPECT_EQ(again.objectForKey("rate")->kind(), Value::Kind::Double);
    EXPECT_EQ(*again.objectForKey("rate"), Value(30.0));
    EXPECT_EQ(*again.objectForKey("title"), Value("Fissa — ünï"));
    EXPECT_EQ(*again.objectForKey("bytes"), Value(Data{0, 255, 10, '"'}));
    EXPECT_EQ(*again.objectForKey("nested"), Value(Dictionary{{"list", Array{1, 2.5, "x"}}}));

    auto doc = nlohmann::json::parse(readFile(path));
    EXPECT_EQ(doc["bytes"], nlohmann::json::object({{"$base64", "AP8KIg=="}}));
    EXPECT_TRUE(doc["rate"].is_number_float());

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir.path() + "/cfg/loftwing").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileDefaults, RemoveDropsTheKeyFromTheFile) {
    TempDir dir;
    FileDefaults d(dir.file("defaults.json"));
    d.setObject("menuBarPillColor", Value("red"));
    d.setBool("other", true);
    d.removeObjectForKey("menuBarPillColor");
    EXPECT_FALSE(FileDefaults(dir.file("defaults.json")).objectForKey("menuBarPillColor"));
    EXPECT_TRUE(FileDefaults(dir.file("defaults.json")).boolForKey("other"));
}

TEST(FileDefaults, PicksUpAHandEditWhileRunning) {
    TempDir dir;
    const std::string path = dir.file("defaults.json");
    FileDefaults d(path);
    d.setInteger("shortcutKeyCode", 96);
    EXPECT_FALSE(d.boolForKey("debugLogging"));
    writeFile(path, R"({"shortcutKeyCode": 96, "debugLogging": true, "extra": "hello"})");
    EXPECT_TRUE(d.boolForKey("debugLogging"));
    d.setBool("didMigratePillColorV2", true);  // a later write keeps the hand-made keys
    FileDefaults again(path);
    EXPECT_EQ(*again.objectForKey("extra"), Value("hello"));
    EXPECT_TRUE(again.boolForKey("debugLogging"));
}

// However the file is changed, the next read sees it; each edit comes after
// reads that found nothing new (the store then only listens for changes).
TEST(FileDefaults, AHandEditIsSeenAtTheNextReadHoweverItIsMade) {
    namespace fs = std::filesystem;
    using Edit = std::function<void(const std::string& path, const TempDir& dir, const std::string& text)>;
    const struct Case {
        const char* what;
        Edit edit;
    } cases[] = {
        {"written in place",
         [](const std::string& path, const TempDir&, const std::string& text) { writeFile(path, text); }},
        {"renamed over the file",
         [](const std::string& path, const TempDir&, const std::string& text) {
             writeFile(path + ".new", text);
             fs::rename(path + ".new", path);
         }},
        {"replaced by a link to a file elsewhere",
         [](const std::string& path, const TempDir& dir, const std::string& text) {
             fs::create_directories(dir.file("elsewhere"));
             writeFile(dir.file("elsewhere/target.json"), text);
             fs::remove(path);
             fs::create_symlink(dir.file("elsewhere/target.json"), path);
         }},
        {"its folder removed and made again",
         [](const std::string& path, const TempDir&, const std::string& text) {
             const fs::path folder = fs::path(path).parent_path();
             fs::remove_all(folder);
             fs::create_directories(folder);
             writeFile(path, text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.file("config"));
        const std::string path = dir.file("config/defaults.json");
        writeFile(path, R"({"captureRate": 30})");
        FileDefaults d(path);
        EXPECT_EQ(d.integerForKey("captureRate"), 30);
        EXPECT_EQ(d.integerForKey("captureRate"), 30);
        c.edit(path, dir, R"({"captureRate": 45})");
        EXPECT_EQ(d.integerForKey("captureRate"), 45);
        EXPECT_EQ(d.integerForKey("captureRate"), 45);
        // And once more, the same way: a watch made again still sees it.
        c.edit(path, dir, R"({"captureRate": 50})");
        EXPECT_EQ(d.integerForKey("captureRate"), 50);
    }
    // Through a link, an edit of the target in its own folder is seen too.
    TempDir dir;
    fs::create_directories(dir.file("config"));
    fs::create_directories(dir.file("elsewhere"));
    writeFile(dir.file("elsewhere/target.json"), R"({"captureRate": 30})");
    fs::create_symlink(dir.file("elsewhere/target.json"), dir.file("config/defaults.json"));
    FileDefaults linked(dir.file("config/defaults.json"));
    EXPECT_EQ(linked.integerForKey("captureRate"), 30);
    EXPECT_EQ(linked.integerForKey("captureRate"), 30);
    writeFile(dir.file("elsewhere/target.json"), R"({"captureRate": 60})");
    EXPECT_EQ(linked.integerForKey("captureRate"), 60);
}

TEST(FileDefaults, CorruptFileIsKeptAsideNotOverwritten) {
    TempDir dir;
    const std::string path = dir.file("defaults.json");
    const std::string broken = "{\"shortcutKeyCode\": 96, oops";
    writeFile(path, broken);
    std::vector<std::string> reports;
    FileDefaults d(path, [&](const std::string& m) { reports.push_back(m); });
    EXPECT_FALSE(d.objectForKey("shortcutKeyCode"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("kept it as"), std::string::npos);

    std::string aside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("defaults.json.corrupt-")) aside = e.path().string();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(readFile(aside), broken);

    d.setBool("flag", true);  // a fresh file; the kept one is untouched
    EXPECT_EQ(readFile(aside), broken);
    EXPECT_TRUE(FileDefaults(path).boolForKey("flag"));
}

TEST(FileDefaults, TopLevelThatIsNotAnObjectCountsAsCorrupt) {
    TempDir dir;
    writeFile(dir.file("defaults.json"), "[1, 2]");
    int reports = 0;
    FileDefaults d(dir.file("defaults.json"), [&](const std::string&) { ++reports; });
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("defaults.json")));
}

TEST(FileDefaults, UnreadableFileIsNeverReplaced) {
    // Causes root meets too (CI runs as root, and chmod stops no root): a
    // failing read below the file code, and a folder where the file should be.
    TempDir dir;
    const std::string path = dir.file("defaults.json");
    writeFile(path, R"({"keep": 1})");
    {
        std::vector<std::string> problems;
        FileDefaults d(
            path, [&](const std::string& m) { problems.push_back(m); },
            [](int, char*, std::size_t) -> ssize_t {
                errno = EIO;
                return -1;
            });
        d.setBool("flag", true);
        EXPECT_EQ(d.boolForKey("flag"), true);  // kept in memory
        EXPECT_EQ(readFile(path), R"({"keep": 1})");
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems.front().find(std::strerror(EIO)), std::string::npos) << problems.front();
    }

    const std::string folder = dir.file("folder.json");
    std::filesystem::create_directory(folder);
    writeFile(folder + "/inside", "x");
    std::vector<std::string> problems;
    FileDefaults d(folder, [&](const std::string& m) { problems.push_back(m); });
    d.setBool("flag", true);
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the folder was moved or replaced";
    EXPECT_EQ(readFile(folder + "/inside"), "x");
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("is a directory"), std::string::npos) << problems.front();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos) << entry.path();
}

TEST(FileDefaults, StandardPathFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-cfg", 1);
    EXPECT_EQ(FileDefaults::standardPath(), "/tmp/xdg-cfg/loftwing/defaults.json");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
    EXPECT_EQ(FileDefaults::standardPath(), std::string(std::getenv("HOME")) + "/.config/loftwing/defaults.json");
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

namespace {

struct FileState {
    std::string text;
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileState&) const = default;
};
FileState stateOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return {readFile(path), st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileDefaults, WritesOnlyWhenAStoredValueChanges) {
    TempDir dir;
    const std::string path = dir.file("defaults.json");
    writeFile(path, "{ \"shortcutKeyCode\" : 96,\n\"captureRate\": 30.0, \"menuBarPillEnabled\": true,"
                    " \"KestrinRegisteredHotkeys\": {\"$base64\": \"W10=\"} }");
    const FileState before = stateOf(path);
    FileDefaults d(path);
    d.setInteger("shortcutKeyCode", 96);
    d.setDouble("captureRate", 30.0);
    d.setBool("menuBarPillEnabled", true);
    d.setObject("KestrinRegisteredHotkeys", Value(Data{'[', ']'}));  // published at every launch
    d.removeObjectForKey("menuBarPillColor");
    EXPECT_EQ(stateOf(path), before);

    d.setInteger("shortcutKeyCode", 97);
    EXPECT_NE(stateOf(path).text, before.text);
    EXPECT_EQ(FileDefaults(path).integerForKey("shortcutKeyCode"), 97);
}

TEST(FileDefaults, KeysItDoesNotOwnSurviveAWriteAsWrittenAndInOrder) {
    TempDir dir;
    const std::string path = dir.file("defaults.json");
    const std::vector<std::string> members = {
        R"("zeta": null)",
        R"("huge": 18446744073709551615)",
        R"("notData": {"$base64": "%%% not base64"})",
        R"("spelled": 1.10e0)",
        R"("nested": {"b" : [1, 2.50, null], "a":{}})",
        R"("esc\u0061ped": "\u00e9\n")",
        R"("shortcutKeyCode": 35)",
        R"("alpha": [true,false])",
    };
    std::string text = "{";
    for (const auto& m : members) text += (text.size() > 1 ? ",\n\t" : "") + m;
    writeFile(path, text + "}");

    FileDefaults d(path);
    EXPECT_FALSE(d.objectForKey("zeta"));  // a null reads as absent
    EXPECT_EQ(*d.objectForKey("notData"), Value(Dictionary{{"$base64", "%%% not base64"}}));
    d.setInteger("shortcutKeyCode", 96);
    d.setBool("didMigratePillColorV2", true);

    const std::string written = readFile(path);
    std::size_t at = 0;
    for (const auto& m : members) {
        const std::string expected = m == R"("shortcutKeyCode": 35)" ? R"("shortcutKeyCode": 96)" : m;
        const std::size_t found = written.find(expected);
        ASSERT_NE(found, std::string::npos) << expected << " in\n" << written;
        EXPECT_GE(found, at) << expected << " out of order in\n" << written;
        at = found;
    }
    EXPECT_GT(written.find(R"("didMigratePillColorV2": true)"), at) << "new keys go at the end";
    EXPECT_EQ(FileDefaults(path).integerForKey("shortcutKeyCode"), 96);
}

TEST(FileDefaults, ASymlinkedFileIsWrittenThroughToItsTarget) {
    TempDir dir;
    const std::string target = dir.file("dotfiles/loftwing.json");
    const std::string path = dir.file("config/loftwing/defaults.json");
    writeFile(target, R"({"keep": 1})");
    chmod(target.c_str(), 0640);
    std::filesystem::create_directories(dir.file("config/loftwing"));
    ASSERT_EQ(symlink("../../dotfiles/loftwing.json", path.c_str()), 0);

    FileDefaults d(path);
    EXPECT_EQ(d.integerForKey("keep"), 1);
    d.setBool("flag", true);

    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(FileDefaults(target).boolForKey("flag"));
    EXPECT_EQ(FileDefaults(target).integerForKey("keep"), 1);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The temporary file went beside the target and was renamed onto it.
    EXPECT_EQ(namesIn(dir.file("dotfiles")), std::vector<std::string>{"loftwing.json"});
    EXPECT_EQ(namesIn(dir.file("config/loftwing")), std::vector<std::string>{"defaults.json"});

    // A link to a file that does not exist yet creates it there.
    std::filesystem::remove(target);
    d.setBool("flag", false);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
}

TEST(FileDefaults, ALinkOutOfTheUsersReachIsLeftAloneWithOneMessage) {
    TempDir dir;
    const std::string target = dir.file("theirs/defaults.json");
    const std::string path = dir.file("defaults.json");
    const std::string original = R"({"shortcutKeyCode": 35})";
    writeFile(target, original);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);  // another user's file
    } else {
        chmod(dir.file("theirs").c_str(), 0500);  // a folder we may not write
    }
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

    std::vector<std::string> reports;
    FileDefaults d(path, [&](const std::string& m) { reports.push_back(m); });
    d.setInteger("shortcutKeyCode", 96);
    d.setBool("flag", true);
    chmod(dir.file("theirs").c_str(), 0700);

    EXPECT_EQ(readFile(target), original);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(d.integerForKey("shortcutKeyCode"), 96);  // kept in memory
    EXPECT_TRUE(d.boolForKey("flag"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("links to " + target), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(geteuid() == 0 ? "belongs to another user" : "not yours to write"), std::string::npos)
        << reports[0];
}

namespace {

// Runs work on a thread of its own and says whether it ended in time; a
// blocked open of a FIFO is released by opening the FIFO's other end.
bool endsInTime(const std::function<void()>& work, const std::string& fifoToRelease = {}) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    if (!fifoToRelease.empty()) close(open(fifoToRelease.c_str(), O_WRONLY | O_NONBLOCK));
    done.wait();
    return false;
}

}  // namespace

TEST(FileDefaults, AFileThatCannotBeParsedSaysWhatIsWrongAndIsKeptAside) {
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"40 000 levels of nesting", deeplyNestedJson(40000), "nested deeper than 64 levels"},
        {"a number beyond double", R"({"captureRate": 1e400})", "number out of range ('1e400')"},
        {"an array", "[1, 2]", "holds an array, not an object"},
        {"a string", R"("debugLogging")", "holds a string, not an object"},
        {"a missing colon", R"({"a" 1})", "line 1, column 6: syntax error"},
        {"bytes that are not UTF-8", "{\"a\": \"\xff\"}", "ill-formed UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("defaults.json");
        writeFile(path, c.text);
        std::vector<std::string> reports;
        FileDefaults d(path, [&](const std::string& m) { reports.push_back(m); });
        EXPECT_FALSE(d.objectForKey("deep"));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(c.says), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("kept it as"), std::string::npos) << reports[0];
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The limit leaves room for what people write by hand.
    TempDir dir;
    writeFile(dir.file("defaults.json"), deeplyNestedJson(63));
    EXPECT_TRUE(FileDefaults(dir.file("defaults.json")).objectForKey("deep"));
}

TEST(FileDefaults, WhatIsNotARegularFileOrIsTooLargeIsReportedAndNeverOpened) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* says;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, "is a directory"},
        {"a socket", [](const std::string& p) { ASSERT_TRUE(bindSocketAt(p)); }, "is a socket"},
        {"a link to a device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "is a device"},
        {"2 MiB of JSON",
         [](const std::string& p) { writeFile(p, R"({"a": ")" + std::string(2 << 20, 'x') + R"("})"); },
         "is larger than 1 MiB (2097161 bytes)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("case" + std::to_string(++n) + "/defaults.json");
        std::filesystem::create_directories(dir.file("case" + std::to_string(n)));
        c.make(path);
        struct stat before {};
        lstat(path.c_str(), &before);
        std::vector<std::string> reports;
        ASSERT_TRUE(endsInTime(
            [&] {
                FileDefaults d(path, [&](const std::string& m) { reports.push_back(m); });
                d.setBool("flag", true);
                EXPECT_TRUE(d.boolForKey("flag"));  // in memory
            },
            path));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(c.says), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("leaving it untouched"), std::string::npos) << reports[0];
        struct stat after {};
        lstat(path.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST(FileDefaults, AFifoThatAppearsWhileRunningDoesNotBlockTheReaders) {
    TempDir dir;
    const std::string path = dir.file("defaults.json");
    std::vector<std::string> reports;
    FileDefaults d(path, [&](const std::string& m) { reports.push_back(m); });
    d.setBool("debugLogging", true);
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ASSERT_TRUE(endsInTime(
        [&] {
            EXPECT_FALSE(d.boolForKey("debugLogging"));
            EXPECT_FALSE(d.boolForKey("debugLogging"));
        },
        path));
    ASSERT_EQ(reports.size(), 1u);  // said once, not at every read
    EXPECT_NE(reports[0].find("is a FIFO"), std::string::npos) << reports[0];
    EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);
}

TEST(FileDefaults, WithoutHomeTheHomeComesFromThePasswordDatabase) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    unsetenv("HOME");
    setenv("XDG_CONFIG_HOME", "config", 1);  // relative: ignored
    EXPECT_EQ(FileDefaults::standardPath(), std::string(entry->pw_dir) + "/.config/loftwing/defaults.json");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    if (oldConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

TEST(FileDefaults, ALargeHandEditIsReadWithoutMakingTheReaderWait) {
    TempDir dir;
    const std::string path = dir.file("defaults.json");
    FileDefaults d(path);
    d.setBool("debugLogging", false);
    const std::string padding(FileDefaults::kReadOnCallerSize, 'x');
    writeFile(path, R"({"debugLogging": true, "padding": ")" + padding + R"("})");

    EXPECT_FALSE(d.boolForKey("debugLogging")) << "the reader got what the store had, at once";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!d.boolForKey("debugLogging") && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_TRUE(d.boolForKey("debugLogging")) << "and the edit once it was read";

    // A change made while such an edit is being read is made to the edited file.
    writeFile(path, R"({"debugLogging": true, "handMade": 1, "padding": ")" + padding + R"("})");
    EXPECT_FALSE(d.objectForKey("handMade"));
    d.setInteger("shortcutKeyCode", 96);
    FileDefaults again(path);
    EXPECT_EQ(again.integerForKey("handMade"), 1);
    EXPECT_EQ(again.integerForKey("shortcutKeyCode"), 96);
}

TEST(FileDefaults, StaleTemporaryFilesOfKilledSavesGoAtTheStartAndNothingElse) {
    TempDir dir;
    TempDir elsewhere;
    const std::string path = dir.file("defaults.json");
    writeFile(path, "{\"captureRate\": 30}");
    // Left by saves killed before their rename: removed.
    const std::vector<std::string> stale = {"defaults.json.tmp-AbC123", "defaults.json.tmp-000000"};
    for (const std::string& name : stale) writeFile(dir.file(name), "{\"half");
    // Everything else stays: a save in progress (its file held locked), other
    // names, a link, a folder, a FIFO.
    const std::string held = dir.file("defaults.json.tmp-Held01");
    writeFile(held, "{");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const std::vector<std::string> others = {"defaults.json.tmp-abc",    "defaults.json.tmp-AbC1234",
                                             "other.json.tmp-AbC123",    "defaults.json.corrupt-20260101",
                                             "defaults.json.tmp-AbC12.", "xdefaults.json.tmp-AbC123"};
    for (const std::string& name : others) writeFile(dir.file(name), "x");
    const std::string target = elsewhere.file("precious.txt");
    writeFile(target, "precious");
    std::filesystem::create_symlink(target, dir.file("defaults.json.tmp-Link01"));
    std::filesystem::create_directory(dir.file("defaults.json.tmp-Fold01"));
    writeFile(dir.file("defaults.json.tmp-Fold01/inside"), "x");
    ASSERT_EQ(mkfifo(dir.file("defaults.json.tmp-Fifo01").c_str(), 0600), 0);

    FileDefaults d(path);
    EXPECT_EQ(d.integerForKey("captureRate"), 30);
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(held));
    for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("defaults.json.tmp-Link01")));
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_TRUE(std::filesystem::exists(dir.file("defaults.json.tmp-Fold01/inside")));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("defaults.json.tmp-Fifo01")));
    ::close(holder);

    // A save still writes, and leaves no temporary file of its own.
    d.setInteger("captureRate", 60);
    EXPECT_EQ(FileDefaults(path).integerForKey("captureRate"), 60);
    EXPECT_FALSE(std::filesystem::exists(held));  // no longer held: the start above took it
    std::size_t temporaries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        temporaries += e.path().filename().string().starts_with("defaults.json.tmp-") ? 1 : 0;
    EXPECT_EQ(temporaries, 6u);  // the three misnamed, the link, the folder and the FIFO
}
