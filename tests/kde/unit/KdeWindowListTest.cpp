// The KDE backend's window list and workspace, fed by hand with what the
// compositor's window management would tell.
#include "backends/kde/windows/KdeWindowList.h"
#include "backends/kde/windows/KdeWindowSource.h"
#include "backends/sim/VirtualMainLoop.h"
#include "backends/wayland/windows/WaylandWindowServer.h"
#include "backends/wayland/windows/WaylandWorkspace.h"

// The shared Wayland services' test helpers.
#include "../../wayland/FakeWindowSource.h"
#include "../../wayland/WaylandWindowServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace loftwing {
namespace {

KdeWindow& addReady(KdeWindowList& list, WindowID id, ProcessID pid, std::string title, Rect geometry,
                    std::uint32_t state = 0) {
    KdeWindow& w = list.add(id, "uuid-" + std::to_string(id));
    w.pid = pid;
    w.title = std::move(title);
    w.geometry = geometry;
    w.state = state;
    w.ready = true;
    return w;
}

TEST(KdeWindowList, ListsReadyWindowsFrontToBackByTheStackingAndTheNewestUnstackedInFront) {
    struct Case {
        const char* what;
        std::vector<std::string> stackingBottomToTop;
        std::vector<WindowID> frontToBack;
    };
    const std::vector<Case> cases = {
        {"no stacking yet: the newest first", {}, {3, 2, 1}},
        {"stacked bottom to top", {"uuid-1", "uuid-3", "uuid-2"}, {2, 3, 1}},
        {"one not stacked yet stands in front", {"uuid-2", "uuid-1"}, {3, 1, 2}},
        {"unknown and repeated uuids are skipped", {"uuid-9", "uuid-1", "uuid-2", "uuid-1", "uuid-3"}, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KdeWindowList list;
        addReady(list, 1, 100, "one", {0, 0, 10, 10});
        addReady(list, 2, 200, "two", {0, 0, 10, 10});
        addReady(list, 3, 300, "three", {0, 0, 10, 10});
        list.add(4, "uuid-4");  // announced, its initial state not arrived: not listed
        list.setStacking(c.stackingBottomToTop);
        EXPECT_EQ(numbers(list.entries(0, std::nullopt)), c.frontToBack);
    }
}

TEST(KdeWindowList, EntriesCarryTheWindowsFieldsAndWhyTheyAreNotOnScreen) {
    KdeWindowList list;
    addReady(list, 1, 100, "Editor", {10, 20, 640, 480}, KdeWindowState::Active);
    KdeWindow& minimised = addReady(list, 2, 100, "Hidden", {0, 0, 300, 200}, KdeWindowState::Minimized);
    KdeWindow& elsewhere = addReady(list, 3, 200, "Elsewhere", {5, 5, 100, 100});
    elsewhere.desktops = {"desktop-b"};
    KdeWindow& everywhere = addReady(list, 4, 200, "Everywhere", {5, 5, 100, 100}, KdeWindowState::OnAllDesktops);
    everywhere.desktops = {"desktop-b"};
    addReady(list, 5, 300, "Panel", {0, 690, 1280, 30}, KdeWindowState::SkipTaskbar | KdeWindowState::SkipSwitcher);
    list.setStacking({"uuid-5", "uuid-4", "uuid-3", "uuid-2", "uuid-1"});
    list.setCurrentDesktop("desktop-a");

    const WindowListEntry editor = list.entryFor(*list.find(1));
    EXPECT_EQ(editor.number, 1u);
    EXPECT_EQ(editor.ownerPID, 100);
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.layer, KdeWindowLayer::Normal);
    ASSERT_TRUE(editor.bounds);
    EXPECT_EQ(*editor.bounds, (Rect{10, 20, 640, 480}));
    EXPECT_EQ(editor.isOnscreen, true);
    EXPECT_FALSE(editor.offscreenCause);

    EXPECT_EQ(list.entryFor(minimised).offscreenCause, WindowOffscreenCause::Minimised);
    EXPECT_EQ(list.entryFor(elsewhere).offscreenCause, WindowOffscreenCause::OnAnotherDesktop);
    EXPECT_EQ(list.entryFor(everywhere).isOnscreen, true);
    EXPECT_EQ(list.entryFor(*list.find(5)).layer, KdeWindowLayer::Dock);

    EXPECT_EQ(numbers(list.entries(0, std::nullopt)), (std::vector<WindowID>{1, 2, 3, 4, 5}));
    EXPECT_EQ(
        numbers(list.entries(WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, std::nullopt)),
        (std::vector<WindowID>{1, 4}));
    EXPECT_EQ(numbers(list.entries(WindowListOption::ExcludeDesktopElements, 100)), (std::vector<WindowID>{1, 2}));
    // Without the current desktop known, no window is judged to be on another.
    list.setCurrentDesktop(std::nullopt);
    EXPECT_EQ(list.entryFor(elsewhere).isOnscreen, true);
}

TEST(KdeWindowList, TheActiveWindowAndAnOwnersFrontWindow) {
    KdeWindowList list;
    addReady(list, 1, 100, "back", {0, 0, 10, 10});
    addReady(list, 2, 100, "minimised front", {0, 0, 10, 10}, KdeWindowState::Minimized);
    addReady(list, 3, 200, "other", {0, 0, 10, 10});
    list.setStacking({"uuid-1", "uuid-3", "uuid-2"});
    EXPECT_EQ(list.activeWindow(), nullptr);
    list.find(3)->state = KdeWindowState::Active;
    ASSERT_NE(list.activeWindow(), nullptr);
    EXPECT_EQ(list.activeWindow()->id, 3u);
    // On screen first, then the frontmost hidden one.
    ASSERT_NE(list.frontWindowOf(100), nullptr);
    EXPECT_EQ(list.frontWindowOf(100)->id, 1u);
    list.remove(1);
    EXPECT_EQ(list.frontWindowOf(100)->id, 2u);
    EXPECT_EQ(list.frontWindowOf(999), nullptr);
    EXPECT_TRUE(list.hasWindowsOf(100));
    list.remove(2);
    EXPECT_FALSE(list.hasWindowsOf(100));
}

// The compositor's window management as a test drives it.
using FakeSource = FakeWindowSource<KdeWindowSource, KdeWindowList>;

struct Posted {
    std::string name;
    ProcessID pid;
};

TEST(KdeWorkspace, FrontmostApplicationActivationAndTheNotifications) {
    VirtualMainLoop loop;
    FakeSource source(loop);
    // Real processes of this test: the test itself and its parent.
    const ProcessID self = ::getpid();
    const ProcessID parent = ::getppid();
    std::vector<Posted> posted;
    {
        WaylandWorkspace workspace(source, loop, nullptr, 1);
        auto token = workspace.notificationCenter().addObserver(
            WorkspaceNotification::DidActivateApplication, [&](const Notification& n) {
                auto app = applicationFrom(n);
                posted.push_back({n.name, app ? app->processIdentifier : -1});
            });
        EXPECT_EQ(workspace.frontmostApplication(), nullptr);

        addReady(source.list, 1, self, "mine", {0, 0, 10, 10}, KdeWindowState::Active);
        addReady(source.list, 2, parent, "theirs", {0, 0, 10, 10});
        source.list.setStacking({"uuid-2", "uuid-1"});
        source.changed();
        loop.runUntilIdle();
        ASSERT_NE(workspace.frontmostApplication(), nullptr);
        EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, self);
        EXPECT_TRUE(workspace.frontmostApplication()->localizedName);

        // No active window for a moment: nothing is posted, and none is frontmost.
        source.list.find(1)->state = 0;
        source.changed();
        loop.runUntilIdle();
        EXPECT_EQ(workspace.frontmostApplication(), nullptr);
        // The same owner again: nothing new; another owner: one notification.
        source.list.find(1)->state = KdeWindowState::Active;
        source.changed();
        loop.runUntilIdle();
        source.list.find(1)->state = 0;
        source.list.find(2)->state = KdeWindowState::Active;
        source.changed();
        loop.runUntilIdle();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].pid, self);
        EXPECT_EQ(posted[1].pid, parent);

        EXPECT_TRUE(workspace.activate(self, 0));
        EXPECT_FALSE(workspace.activate(424242, 0));
        EXPECT_EQ(source.activated, (std::vector<WindowID>{1}));
        EXPECT_NE(workspace.runningApplication(self), nullptr);
    }
    EXPECT_EQ(source.observers(), 0u);
}

TEST(KdeWorkspace, AnOwnerThatEndedIsAnnouncedOnceWhenItsLastWindowGoes) {
    VirtualMainLoop loop;
    FakeSource source(loop);
    const ProcessID child = endedProcess();
    ASSERT_GT(child, 0);

    WaylandWorkspace workspace(source, loop, nullptr, 1);
    WorkspaceNotificationLog notifications(workspace);
    addReady(source.list, 1, child, "gone", {0, 0, 10, 10});
    addReady(source.list, 2, ::getpid(), "alive", {0, 0, 10, 10});
    source.changed();
    loop.runUntilIdle();
    EXPECT_TRUE(notifications.terminations.empty());  // its window is still listed
    source.list.remove(1);
    source.changed();
    loop.runUntilIdle();
    source.changed();
    loop.runUntilIdle();
    EXPECT_EQ(notifications.terminations, (std::vector<ProcessID>{child}));
}

TEST(KdeWindowServer, AnswersTheListsFromThePlasmaWindows) {
    VirtualMainLoop loop;
    FakeSource source(loop);
    addReady(source.list, 7, 100, "seven", {1, 2, 3, 4});
    addReady(source.list, 8, 200, "eight", {5, 6, 7, 8}, KdeWindowState::Minimized);
    source.list.add(9, "uuid-9");
    source.list.setStacking({"uuid-8", "uuid-7"});
    WaylandWindowServer server(source);

    EXPECT_EQ(numbers(*server.windowList(WindowListOption::ExcludeDesktopElements, kNullWindowID)),
              (std::vector<WindowID>{7, 8}));
    EXPECT_EQ(numbers(*server.windowList(WindowListOption::OnScreenOnly, kNullWindowID)), (std::vector<WindowID>{7}));
    EXPECT_EQ(numbers(*server.windowList(WindowListOption::IncludingWindow, 8)), (std::vector<WindowID>{8}));
    EXPECT_TRUE(server.windowList(WindowListOption::IncludingWindow, 9)->empty());  // not ready
    EXPECT_TRUE(server.windowList(WindowListOption::IncludingWindow, 99)->empty());
    EXPECT_EQ(numbers(*server.windowListOfOwner(WindowListOption::IncludingWindow, 200)), (std::vector<WindowID>{8}));
    // The dictionaries read back as the same entries.
    EXPECT_EQ(WindowListEntry::readList(server.copyWindowInfo(0, kNullWindowID)), server.windowList(0, kNullWindowID));
    EXPECT_EQ(server.windowLevelForKey(WindowLevelKey::Normal), KdeWindowLayer::Normal);
}

}  // namespace
}  // namespace loftwing
