// Launch at login as the XDG autostart entry, on real files: no display needed.
#include "../unit/TempDir.h"
#include "backends/linux/session/XdgAutostartEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace loftwing;

namespace {

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct Autostart : ::testing::Test {
    test::TempDir dir;
    std::string config = dir.path() + "/config";
    std::string saved;
    bool hadConfig = false;
    void SetUp() override {
        if (const char* c = std::getenv("XDG_CONFIG_HOME")) {
            hadConfig = true;
            saved = c;
        }
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        if (hadConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    std::vector<std::string> folderEntries() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(config + "/autostart"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(Autostart, SwitchingOnWritesTheEntryAndOffRemovesOnlyIt) {
    XdgAutostartEntry entry("io.example.App", "App", "/opt/app/bin/app");
    EXPECT_EQ(entry.path(), config + "/autostart/io.example.App.desktop");
    EXPECT_FALSE(entry.isEnabled());
    std::string error;
    ASSERT_TRUE(entry.registerItem(error)) << error;  // the missing folders are made
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(read(entry.path()), "[Desktop Entry]\nType=Application\nName=App\nExec=/opt/app/bin/app\n"
                                  "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    write(config + "/autostart/other.desktop", "[Desktop Entry]\nExec=other\n");
    ASSERT_TRUE(entry.unregisterItem(error)) << error;
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"other.desktop"}));
    EXPECT_TRUE(entry.unregisterItem(error));  // already off
}

TEST_F(Autostart, AnEntryThatSaysHiddenOrDisabledIsOff) {
    XdgAutostartEntry entry("io.example.App", "App", "/opt/app");
    std::filesystem::create_directories(config + "/autostart");
    struct Case {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=/opt/app\n", true},
        {"[Desktop Entry]\nExec=/opt/app\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nExec=/opt/app\n[Desktop Action x]\nHidden=true\n", true},  // another group's key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(entry.path(), c.text);
        EXPECT_EQ(entry.isEnabled(), c.enabled);
    }
    // Switching a hidden entry on replaces it with ours.
    std::string error;
    ASSERT_TRUE(entry.registerItem(error));
    EXPECT_TRUE(entry.isEnabled());
}

TEST_F(Autostart, AnEntryThatCannotBeWrittenLeavesNothingHalfWritten) {
    XdgAutostartEntry entry("io.example.App", "App", "/opt/app");
    std::filesystem::create_directories(config + "/autostart");
    std::string error;
    // The rename fails (a folder holds the entry's name), also for root:
    // the temporary file goes again.
    std::filesystem::create_directory(entry.path());
    EXPECT_FALSE(entry.registerItem(error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"io.example.App.desktop"}));
    std::filesystem::remove(entry.path());
    if (::geteuid() != 0) {  // root writes into read-only folders
        ::chmod((config + "/autostart").c_str(), 0500);
        EXPECT_FALSE(entry.registerItem(error));
        EXPECT_FALSE(entry.isEnabled());
        EXPECT_TRUE(folderEntries().empty());
        ::chmod((config + "/autostart").c_str(), 0700);
    }
}

TEST_F(Autostart, AFileInPlaceOfTheFolderIsReportedAndKept) {
    XdgAutostartEntry entry("io.example.App", "App", "/opt/app");
    std::filesystem::create_directories(config);
    write(config + "/autostart", "not a folder");
    std::string error;
    EXPECT_FALSE(entry.registerItem(error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    EXPECT_EQ(read(config + "/autostart"), "not a folder");
    EXPECT_FALSE(entry.isEnabled());
}

TEST(AutostartExec, PathsWithReservedCharactersAreQuotedAndEscaped) {
    EXPECT_EQ(XdgAutostartEntry::execValue("/usr/bin/loftwing"), "/usr/bin/loftwing");
    EXPECT_EQ(XdgAutostartEntry::execValue("/home/a b/loftwing"), "\"/home/a b/loftwing\"");
    // $ takes a backslash inside the quotes, and the value doubles it.
    EXPECT_EQ(XdgAutostartEntry::execValue("/x/$y"), "\"/x/\\\\$y\"");
}
