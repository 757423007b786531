// Running applications, their notifications, activation and window-level
// accessibility on a real display.
#include "DesktopTest.h"

#include "backends/linux/session/LinuxProcess.h"
#include "loftwing/pins/WindowLevelManager.h"

#include <algorithm>
#include <csignal>

namespace loftwing::desktop {
namespace {

class WorkspaceTest : public DesktopTest {
protected:
    struct Seen {
        std::string name;
        ProcessID pid;
        std::optional<std::string> appName;
    };
    void observe() {
        for (const char* name :
             {WorkspaceNotification::DidActivateApplication, WorkspaceNotification::DidTerminateApplication}) {
            observers.push_back(rt().workspace.notificationCenter().addObserver(name, [this](const Notification& n) {
                auto running = applicationFrom(n);
                ASSERT_TRUE(running) << n.name << " without a running application";
                seen.push_back({n.name, running->processIdentifier, running->localizedName});
            }));
        }
    }
    std::vector<NotificationCenter::Token> observers;
    std::optional<Seen> lastOf(const char* name) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->name == name) return *it;
        return std::nullopt;
    }
    std::vector<ProcessID> pidsOf(const char* name) const {
        std::vector<ProcessID> out;
        for (const auto& s : seen)
            if (s.name == name) out.push_back(s.pid);
        return out;
    }
    std::optional<Value> copy(const AXElementRef& e, const char* attribute, AXError expected = AXErr::Success) {
        std::optional<Value> v;
        EXPECT_EQ(rt().accessibility.copyAttributeValue(e, attribute, v), expected) << attribute;
        return v;
    }
    // Whether reading the attribute gives this error and no value: for
    // answers that change when the program has learnt of a change.
    bool answers(const AXElementRef& e, const char* attribute, AXError expected) {
        std::optional<Value> v;
        return rt().accessibility.copyAttributeValue(e, attribute, v) == expected && !v;
    }
    AXElementRef windowElement(ProcessID pid, xcb_window_t w) {
        auto windows = copy(rt().accessibility.createApplication(pid), AXAttr::Windows);
        if (!windows) return nullptr;
        const auto elements = windows->arrayOfObjects<AXUIElement>();
        if (!elements) return nullptr;
        for (const auto& e : *elements) {
            auto frame = AXRead::frame(rt().accessibility, e);
            auto rect = session->clientRect(w);
            if (frame && rect && frame->x() == rect->x && frame->y() == rect->y) return e;
        }
        return nullptr;
    }

    std::vector<Seen> seen;
};

TEST_F(WorkspaceTest, TheFrontmostApplicationIsTheActiveWindowsOwnerNamedByItsClass) {
    struct Case {
        const char* title;
        std::vector<std::string> args;
        std::optional<std::string> name;  // nothing: the process's command name
    };
    const Case cases[] = {
        {"Classed", {"--class", "Custom Class"}, "Custom Class"},
        {"Classless", {"--class", ""}, std::nullopt},
    };
    const Client term = startXterm("Named by class");
    ASSERT_TRUE(focus(term.window));
    auto front = rt().workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, term.pid);
    EXPECT_EQ(front->localizedName, std::optional<std::string>("XTerm"));

    for (const auto& c : cases) {
        const Client client = startFixture(c.title, c.args);
        ASSERT_TRUE(focus(client.window)) << c.title;
        front = rt().workspace.frontmostApplication();
        ASSERT_TRUE(front) << c.title;
        EXPECT_EQ(front->processIdentifier, client.pid);
        // The command name is cut to 15 bytes by the kernel.
        const std::string expected = c.name.value_or("lw_fixture_clie");
        EXPECT_EQ(front->localizedName, std::optional<std::string>(expected)) << c.title;
        auto running = rt().workspace.runningApplication(client.pid);
        ASSERT_TRUE(running);
        EXPECT_EQ(running->localizedName, std::optional<std::string>(expected)) << c.title;
    }

    // Nothing active: no frontmost application.
    session->click(1270, 1015);
    ASSERT_TRUE(waitFor([&] { return session->activeWindow() == XCB_WINDOW_NONE; }));
    EXPECT_EQ(rt().workspace.frontmostApplication(), nullptr);
    // A process that has ended is no running application, once the process
    // watch has seen it end: its thread wakes a moment after the process went.
    session->end(term.pid);
    EXPECT_TRUE(waitFor([&] { return rt().workspace.runningApplication(term.pid) == nullptr; }));
}

TEST_F(WorkspaceTest, ActivationIsAnnouncedWhenTheActiveWindowChangesOwner) {
    observe();
    startFixture("First one", {"--second-title", "First two", "--geometry", "300x200+50+50"});
    const xcb_window_t one = windowNamed("First one");
    const xcb_window_t two = windowNamed("First two");
    const Client other = startFixture("Other", {"--geometry", "300x200+700+500"});
    const auto firstPid = static_cast<ProcessID>(*session->windowPid(one));

    // Starting the clients activated them too; begin from the other one.
    ASSERT_TRUE(focus(other.window));
    // The activations of the start have all been announced by then.
    ASSERT_TRUE(settle(other.window));
    seen.clear();

    // The workspace reads the active window when it hears of a change, so
    // each step waits until it has been heard.
    auto activations = [&] { return pidsOf(WorkspaceNotification::DidActivateApplication); };
    ASSERT_TRUE(focus(one));
    EXPECT_TRUE(waitFor([&] { return activations().size() == 1; }));
    ASSERT_TRUE(focus(other.window));
    EXPECT_TRUE(waitFor([&] { return activations().size() == 2; }));
    ASSERT_TRUE(focus(two));
    EXPECT_TRUE(waitFor([&] { return activations().size() == 3; }));
    ASSERT_TRUE(focus(one));  // the same application: nothing to announce
    // Nothing active for a while, then the same application: nothing either.
    session->click(1270, 1015);
    ASSERT_TRUE(waitFor([&] { return session->activeWindow() == XCB_WINDOW_NONE; }));
    ASSERT_TRUE(settle());  // the workspace has seen the moment without an active window
    ASSERT_TRUE(focus(two));
    ASSERT_TRUE(settle(two));
    EXPECT_EQ(activations(), (std::vector<ProcessID>{firstPid, other.pid, firstPid}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().appName, std::optional<std::string>("LwFixture"));
}

TEST_F(WorkspaceTest, TerminationIsAnnouncedOnceWhenTheProcessHasEnded) {
    observe();
    startFixture("Killed", {"--second-title", "Killed too"});
    const xcb_window_t killed = windowNamed("Killed");
    const auto killedPid = static_cast<pid_t>(*session->windowPid(killed));
    const Client term = startXterm("Exits");
    startFixture("Closes a window", {"--second-title", "Keeps running"});
    const xcb_window_t closes = windowNamed("Closes a window");
    ASSERT_NE(killed, 0u);
    ASSERT_NE(term.window, 0u);
    ASSERT_NE(closes, 0u);

    // Killed, and left unreaped: a zombie has ended.
    session->signal(killedPid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return pidsOf(WorkspaceNotification::DidTerminateApplication).size() == 1; }, 30));
    EXPECT_EQ(pidsOf(WorkspaceNotification::DidTerminateApplication).front(), killedPid);
    EXPECT_EQ(lastOf(WorkspaceNotification::DidTerminateApplication)->appName, std::optional<std::string>("LwFixture"));

    // The xterm's shell exits when told to, as a person would type it.
    ASSERT_TRUE(focus(term.window));
    session->typeText("exit\n");
    ASSERT_TRUE(waitFor([&] { return pidsOf(WorkspaceNotification::DidTerminateApplication).size() == 2; }, 30));
    EXPECT_EQ(pidsOf(WorkspaceNotification::DidTerminateApplication).back(), term.pid);
    EXPECT_EQ(lastOf(WorkspaceNotification::DidTerminateApplication)->appName, std::optional<std::string>("XTerm"));

    // A closed window of a process that keeps running announces nothing.
    session->requestClose(closes);
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(closes); }));
    // The workspace checks for ended processes when the client list changes:
    // it has seen the change once the window manager has listed the window no
    // longer and the workspace has handled the events up to then.
    ASSERT_TRUE(waitFor([&] {
        auto l = session->clientListStacking();
        return std::find(l.begin(), l.end(), closes) == l.end();
    }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(pidsOf(WorkspaceNotification::DidTerminateApplication).size(), 2u);
}

// A process's end can be seen before the server has destroyed its windows,
// and a client may leave its windows behind on purpose: while the list still
// names an ended owner's windows, later list changes do not announce it again.
TEST_F(WorkspaceTest, AnOwnerWhoseWindowsOutliveItIsAnnouncedOnce) {
    observe();
    const Client outlives = startFixture("Outlives", {"--outlive"});
    session->signal(outlives.pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !pidsOf(WorkspaceNotification::DidTerminateApplication).empty(); }));
    ASSERT_TRUE(session->isViewable(outlives.window));

    const Client later = startFixture("Later");  // changes the client list
    ASSERT_TRUE(settle(later.window));
    EXPECT_EQ(pidsOf(WorkspaceNotification::DidTerminateApplication), (std::vector<ProcessID>{outlives.pid}));
}

TEST_F(WorkspaceTest, ActivateFocusesTheApplicationsFrontmostWindow) {
    const Client a = startFixture("Activate A", {"--geometry", "300x200+50+50"});
    const Client b = startFixture("Activate B", {"--geometry", "300x200+600+500"});
    ASSERT_TRUE(focus(a.window));
    EXPECT_TRUE(rt().workspace.activate(b.pid, 0));
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == b.window; }));

    // A minimised window comes back when its application is activated.
    session->requestMinimise(a.window);
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(a.window); }));
    EXPECT_TRUE(rt().workspace.activate(a.pid, 0));
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == a.window && session->isViewable(a.window); }));

    EXPECT_FALSE(rt().workspace.activate(999999, 0));
}

TEST_F(WorkspaceTest, WindowElementsAnswerFromTheWindowManager) {
    startFixture("AX front", {"--second-title", "AX back", "--geometry", "320x240+100+120"});
    const xcb_window_t front = windowNamed("AX front");
    const xcb_window_t back = windowNamed("AX back");
    const auto pid = static_cast<ProcessID>(*session->windowPid(front));
    const Client other = startXterm("AX other");
    Accessibility& ax = rt().accessibility;
    auto appElement = ax.createApplication(pid);

    ASSERT_TRUE(focus(front));
    auto windows = copy(appElement, AXAttr::Windows);
    ASSERT_TRUE(windows);
    auto list = windows->arrayOfObjects<AXUIElement>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(AXRead::string(ax, list->at(0), AXAttr::Title), std::optional<std::string>("AX front"));
    EXPECT_EQ(AXRead::string(ax, list->at(1), AXAttr::Title), std::optional<std::string>("AX back"));

    auto focused = AXRead::element(ax, appElement, AXAttr::FocusedWindow);
    ASSERT_TRUE(focused);
    EXPECT_EQ(AXRead::string(ax, focused, AXAttr::Title), std::optional<std::string>("AX front"));
    auto frame = AXRead::frame(ax, focused);
    auto rect = session->clientRect(front);
    ASSERT_TRUE(frame && rect);
    EXPECT_EQ(*frame, Rect(rect->x, rect->y, rect->width, rect->height));
    EXPECT_EQ(frame->size, (Size{320, 240}));

    copy(focused, AXAttr::VerticalScrollBar, AXErr::AttributeUnsupported);
    bool settable = true;
    EXPECT_EQ(ax.isAttributeSettable(focused, AXAttr::Position, settable), AXErr::Success);
    EXPECT_FALSE(settable);
    EXPECT_EQ(ax.setMessagingTimeout(focused, 0.5f), AXErr::Success);

    // Another application active: this one has no focused window.
    ASSERT_TRUE(focus(other.window));
    copy(appElement, AXAttr::FocusedWindow, AXErr::NoValue);

    // Raising the back window restacks it above every other; focus stays.
    auto backElement = windowElement(pid, back);
    ASSERT_TRUE(backElement);
    EXPECT_EQ(ax.performAction(backElement, kAXRaiseAction), AXErr::Success);
    EXPECT_TRUE(waitFor([&] {
        auto l = session->clientListStacking();
        return !l.empty() && l.back() == back;
    }));
    EXPECT_EQ(session->activeWindow(), other.window);

    // Gone between two requests: the element is invalid; the ended application cannot answer.
    session->requestClose(back);
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(back); }));
    EXPECT_TRUE(waitFor([&] { return answers(backElement, AXAttr::Title, AXErr::InvalidUIElement); }));
    EXPECT_EQ(ax.performAction(backElement, kAXRaiseAction), AXErr::InvalidUIElement);
    // The process watch tells of the end from its own thread, which wakes a
    // moment after the process has gone.
    session->end(pid);
    EXPECT_TRUE(waitFor([&] { return answers(appElement, AXAttr::Windows, AXErr::CannotComplete); }));
}

TEST_F(WorkspaceTest, RaiseWindowRaisesAndActivatesTheRealWindow) {
    const Client target = startFixture("Raise me", {"--geometry", "300x200+100+100"});
    const Client cover = startFixture("Cover", {"--geometry", "500x400+50+50"});
    ASSERT_TRUE(focus(cover.window));
    WindowLevelManager::raiseWindow(rt(), target.pid, target.window, true);
    EXPECT_TRUE(waitForLogMessage("raiseWindow: AXRaise wid=" + std::to_string(target.window) +
                                  " pid=" + std::to_string(target.pid) + " result=0"));
    EXPECT_TRUE(waitForLogMessage("raiseWindow: activated app 'LwFixture'"));
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == target.window; }));
    EXPECT_EQ(session->clientListStacking().back(), target.window);
}

TEST_F(WorkspaceTest, ScreensComeFromTheDisplay) {
    auto all = rt().screens.screens();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().frame, Rect(0, 0, 1280, 1024));
    EXPECT_EQ(all.front().backingScaleFactor, 1.0);
    EXPECT_EQ(rt().screens.primaryHeight(), 1024);
    session->movePointer(640, 512);
    auto main = rt().screens.mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->frame, Rect(0, 0, 1280, 1024));
}

}  // namespace
}  // namespace loftwing::desktop
