// The GNOME backend's window list, window server and workspace, fed by hand
// with what the shell extension would tell.
#include "backends/gnome/windows/GnomeWindowList.h"
#include "backends/gnome/windows/GnomeWindowSource.h"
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

GnomeWindow window(WindowID id, ProcessID pid, std::uint32_t stacking, std::string title = "w") {
    GnomeWindow w;
    w.id = id;
    w.pid = pid;
    w.stacking = stacking;
    w.title = std::move(title);
    w.frame = {10.0 * id, 20, 300, 200};
    w.buffer = {10.0 * id - 26, -3, 352, 252};
    return w;
}

TEST(GnomeWindowList, OrdersTheWindowsFrontToBackByTheirStacking) {
    struct Case {
        const char* what;
        std::vector<GnomeWindow> told;
        std::vector<WindowID> frontToBack;
    };
    const std::vector<Case> cases = {
        {"told bottom to top", {window(1, 100, 0), window(2, 200, 1), window(3, 300, 2)}, {3, 2, 1}},
        {"told in any order", {window(2, 200, 5), window(3, 300, 0), window(1, 100, 9)}, {1, 2, 3}},
        {"a window told twice is listed once", {window(1, 100, 0), window(2, 200, 1), window(1, 100, 7)}, {2, 1}},
        {"a window without a number is left out", {window(0, 100, 3), window(2, 200, 1)}, {2}},
        {"nothing told", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GnomeWindowList list;
        list.replace(c.told);
        EXPECT_EQ(numbers(list.entries(0, std::nullopt)), c.frontToBack);
    }
}

TEST(GnomeWindowList, EntriesCarryTheFrameTheLayerAndWhyAWindowIsNotOnScreen) {
    GnomeWindowList list;
    GnomeWindow editor = window(1, 100, 5, "Editor");
    editor.focused = true;
    GnomeWindow minimised = window(2, 100, 4, "Hidden");
    minimised.minimized = true;
    GnomeWindow elsewhere = window(3, 200, 3, "Elsewhere");
    elsewhere.onActiveWorkspace = false;
    GnomeWindow above = window(4, 200, 6, "Above");
    above.above = true;
    GnomeWindow dock = window(5, 300, 1, "Dock");
    dock.skipTaskbar = true;
    list.replace({editor, minimised, elsewhere, above, dock});

    const WindowListEntry e = GnomeWindowList::entryFor(*list.find(1));
    EXPECT_EQ(e.number, 1u);
    EXPECT_EQ(e.ownerPID, 100);
    EXPECT_EQ(e.name, "Editor");
    EXPECT_EQ(e.bounds, editor.frame);  // the frame, not the buffer with its shadow
    EXPECT_EQ(e.layer, GnomeWindowLayer::Normal);
    EXPECT_EQ(e.isOnscreen, true);
    EXPECT_EQ(GnomeWindowList::entryFor(*list.find(2)).offscreenCause, WindowOffscreenCause::Minimised);
    EXPECT_EQ(GnomeWindowList::entryFor(*list.find(3)).offscreenCause, WindowOffscreenCause::OnAnotherDesktop);
    EXPECT_EQ(GnomeWindowList::entryFor(*list.find(4)).layer, GnomeWindowLayer::Floating);
    EXPECT_EQ(GnomeWindowList::entryFor(*list.find(5)).layer, GnomeWindowLayer::Dock);

    EXPECT_EQ(numbers(list.entries(0, std::nullopt)), (std::vector<WindowID>{4, 1, 2, 3, 5}));
    EXPECT_EQ(numbers(list.entries(WindowListOption::OnScreenOnly, std::nullopt)), (std::vector<WindowID>{4, 1, 5}));
    EXPECT_EQ(numbers(list.entries(WindowListOption::ExcludeDesktopElements, std::nullopt)),
              (std::vector<WindowID>{4, 1, 2, 3}));
    EXPECT_EQ(numbers(list.entries(0, 200)), (std::vector<WindowID>{4, 3}));
    ASSERT_NE(list.focusedWindow(), nullptr);
    EXPECT_EQ(list.focusedWindow()->id, 1u);
    // The process's front window on screen before a hidden one in front of it.
    GnomeWindow hiddenInFront = window(6, 300, 9, "Hidden in front");
    hiddenInFront.minimized = true;
    list.replace({dock, hiddenInFront});
    EXPECT_EQ(list.frontWindowOf(300)->id, 5u);
    EXPECT_EQ(list.focusedWindow(), nullptr);
}

// The shell extension as a test drives it.
class FakeSource : public FakeWindowSource<GnomeWindowSource, GnomeWindowList> {
public:
    explicit FakeSource(VirtualMainLoop& loop) : FakeWindowSource(loop), loop_(loop) {}
    // Tells the new windows on the loop, as the extension's signal is.
    void tell(std::vector<GnomeWindow> windows) {
        list.replace(std::move(windows));
        changed();
        loop_.runUntilIdle();
    }

private:
    VirtualMainLoop& loop_;
};

TEST(GnomeWorkspace, TheFrontmostApplicationFollowsTheKeyboardAndEachNewOwnerIsAnnounced) {
    VirtualMainLoop loop;
    FakeSource source(loop);
    const ProcessID self = ::getpid();
    const ProcessID parent = ::getppid();
    std::vector<ProcessID> activated;
    {
        WaylandWorkspace workspace(source, loop, nullptr, 1);
        auto token = workspace.notificationCenter().addObserver(
            WorkspaceNotification::DidActivateApplication, [&](const Notification& n) {
                auto app = applicationFrom(n);
                activated.push_back(app ? app->processIdentifier : -1);
            });
        EXPECT_EQ(workspace.frontmostApplication(), nullptr);

        GnomeWindow mine = window(1, self, 1);
        GnomeWindow theirs = window(2, parent, 0);
        mine.focused = true;
        source.tell({mine, theirs});
        ASSERT_NE(workspace.frontmostApplication(), nullptr);
        EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, self);
        EXPECT_TRUE(workspace.frontmostApplication()->localizedName);

        // The Overview: no window has the keyboard, nothing is posted, none is frontmost.
        mine.focused = false;
        source.tell({mine, theirs});
        EXPECT_EQ(workspace.frontmostApplication(), nullptr);
        // The same owner again: nothing new; another owner: one notification.
        mine.focused = true;
        source.tell({mine, theirs});
        mine.focused = false;
        theirs.focused = true;
        source.tell({mine, theirs});
        EXPECT_EQ(activated, (std::vector<ProcessID>{self, parent}));

        EXPECT_TRUE(workspace.activate(self, 0));
        EXPECT_FALSE(workspace.activate(424242, 0));
        EXPECT_EQ(source.activated, (std::vector<WindowID>{1}));
    }
    EXPECT_EQ(source.observers(), 0u);
}

TEST(GnomeWorkspace, AnOwnerThatEndedIsAnnouncedOnceWhenItsLastWindowGoes) {
    VirtualMainLoop loop;
    FakeSource source(loop);
    const ProcessID child = endedProcess();
    ASSERT_GT(child, 0);

    WaylandWorkspace workspace(source, loop, nullptr, 1);
    WorkspaceNotificationLog notifications(workspace);
    const GnomeWindow alive = window(2, ::getpid(), 0);
    source.tell({window(1, child, 1), alive});
    EXPECT_TRUE(notifications.terminations.empty());  // its window is still listed
    source.tell({alive});
    source.tell({alive});
    EXPECT_EQ(notifications.terminations, (std::vector<ProcessID>{child}));
}

TEST(GnomeWindowServer, AnswersTheListsFromTheShellsWindows) {
    VirtualMainLoop loop;
    FakeSource source(loop);
    GnomeWindow hidden = window(8, 200, 0);
    hidden.minimized = true;
    source.list.replace({window(7, 100, 1), hidden});
    WaylandWindowServer server(source);

    EXPECT_EQ(numbers(*server.windowList(0, kNullWindowID)), (std::vector<WindowID>{7, 8}));
    EXPECT_EQ(numbers(*server.windowList(WindowListOption::OnScreenOnly, kNullWindowID)), (std::vector<WindowID>{7}));
    EXPECT_EQ(numbers(*server.windowList(WindowListOption::IncludingWindow, 8)), (std::vector<WindowID>{8}));
    EXPECT_TRUE(server.windowList(WindowListOption::IncludingWindow, 99)->empty());
    EXPECT_EQ(numbers(*server.windowListOfOwner(WindowListOption::IncludingWindow, 200)), (std::vector<WindowID>{8}));
    EXPECT_EQ(WindowListEntry::readList(server.copyWindowInfo(0, kNullWindowID)), server.windowList(0, kNullWindowID));
    EXPECT_EQ(server.windowLevelForKey(WindowLevelKey::Floating), GnomeWindowLayer::Floating);
}

}  // namespace
}  // namespace loftwing
