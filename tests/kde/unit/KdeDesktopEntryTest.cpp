// Which desktop entry KWin reads for a program, and what it lacks.
#include "backends/kde/permissions/KdeDesktopEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace loftwing {
namespace {

class Folders {
public:
    Folders() {
        char name[] = "/tmp/loftwing-kde-entries-XXXXXX";
        root_ = ::mkdtemp(name);
    }
    ~Folders() { std::filesystem::remove_all(root_); }
    std::string folder(const std::string& name) const { return root_ + "/" + name; }
    void write(const std::string& folderName, const std::string& file, const std::string& text) const {
        const std::filesystem::path p = std::filesystem::path(folder(folderName)) / "applications" / file;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

private:
    std::string root_;
};

constexpr const char* kProgram = "/opt/loftwing/bin/loftwing";

TEST(KdeDesktopEntry, FindsTheFirstEntryNamingTheProgramAndWhatItLacks) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;  // "folder/file", text
        std::optional<std::string> found;                          // the file found, below the root
        std::vector<std::string> missing;
    };
    const std::string both = "X-KDE-Wayland-Interfaces=org_kde_plasma_window_management, zkde_screencast_unstable_v1\n";
    const std::vector<Case> cases = {
        {"an entry listing both",
         {{"home/io.github.loftwing.Loftwing.desktop",
           "[Desktop Entry]\nExec=" + std::string(kProgram) + " %u\n" + both}},
         "home/applications/io.github.loftwing.Loftwing.desktop",
         {}},
        {"an entry listing one, with a quoted Exec",
         {{"home/a.desktop", "[Desktop Entry]\nExec=\"" + std::string(kProgram) +
                                 "\"\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n"}},
         "home/applications/a.desktop",
         {"zkde_screencast_unstable_v1"}},
        {"an entry of the program at another path",
         {{"home/a.desktop", "[Desktop Entry]\nExec=/usr/bin/loftwing\n" + both}},
         std::nullopt,
         {"org_kde_plasma_window_management", "zkde_screencast_unstable_v1"}},
        {"the user's folder first, even when it lists less",
         {{"system/kde/a.desktop", "[Desktop Entry]\nExec=" + std::string(kProgram) + "\n" + both},
          {"home/b.desktop", "[Desktop Entry]\nExec=" + std::string(kProgram) + "\n"}},
         "home/applications/b.desktop",
         {"org_kde_plasma_window_management", "zkde_screencast_unstable_v1"}},
        {"keys of another group do not count; a subfolder is searched",
         {{"system/kde/a.desktop", "[Desktop Action x]\nExec=" + std::string(kProgram) + "\n" + both +
                                       "[Desktop Entry]\nExec=" + std::string(kProgram) + "\n"}},
         "system/applications/kde/a.desktop",
         {"org_kde_plasma_window_management", "zkde_screencast_unstable_v1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folders folders;
        for (const auto& [where, text] : c.entries) {
            const auto slash = where.find('/');
            folders.write(where.substr(0, slash), where.substr(slash + 1), text);
        }
        const auto entry = KdeDesktopEntry::find(kProgram, {folders.folder("home"), folders.folder("system")});
        ASSERT_EQ(entry.has_value(), c.found.has_value());
        if (entry) {
            EXPECT_EQ(entry->path, folders.folder(*c.found));
        }
        EXPECT_EQ(KdeDesktopEntry::missing(entry), c.missing);
        const std::string problem = KdeDesktopEntry::problem(kProgram, entry);
        EXPECT_EQ(problem.empty(), c.missing.empty()) << problem;
    }
}

TEST(KdeDesktopEntry, TheSentenceNamesTheFix) {
    EXPECT_EQ(KdeDesktopEntry::problem(kProgram, std::nullopt),
              "no desktop entry names /opt/loftwing/bin/loftwing in its Exec, so KWin offers it none of "
              "org_kde_plasma_window_management,zkde_screencast_unstable_v1; install Loftwing's desktop entry, or "
              "write one with Exec=/opt/loftwing/bin/loftwing and "
              "X-KDE-Wayland-Interfaces=org_kde_plasma_window_management,zkde_screencast_unstable_v1");
    const KdeDesktopEntry::Found partial{"/usr/share/applications/x.desktop", {"org_kde_plasma_window_management"}};
    EXPECT_EQ(KdeDesktopEntry::problem(kProgram, partial),
              "the desktop entry /usr/share/applications/x.desktop does not list zkde_screencast_unstable_v1 in "
              "X-KDE-Wayland-Interfaces, so KWin does not offer them; add them there");
}

}  // namespace
}  // namespace loftwing
