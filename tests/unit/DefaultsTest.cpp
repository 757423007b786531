#include "TempDir.h"
#include "platform/FileDefaults.h"
#include "platform/MemoryDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <vector>
#include <optional>
#include <filesystem>
#include <cstring>
#include <cerrno>

using namespace loftwing;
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
            [](const std::string&) -> std::optional<std::string> {
                errno = EIO;
                return std::nullopt;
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
    EXPECT_NE(problems.front().find(std::strerror(EISDIR)), std::string::npos) << problems.front();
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
