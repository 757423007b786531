// The window cache under openbox: each kind of fact it keeps is changed
// behind its back, by other clients, and its answer is compared with a fresh
// read of the server at once, without waiting for it to catch up.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"

#include "backends/x11/windows/X11ClientWindow.h"
#include "backends/x11/windows/X11RootStack.h"
#include "backends/x11/windows/X11WindowCache.h"
#include "loftwing/pins/WindowDetector.h"
#include "platform/desktop/WindowListEntry.h"

#include <QAbstractEventDispatcher>
#include <poll.h>
#include <xcb/xcb_ewmh.h>

#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

namespace loftwing::desktop {
namespace {

// Everything the cache keeps of a window, as one line a failure can show.
std::string describe(const X11ClientWindow& w) {
    std::ostringstream out;
    out << "wid=" << w.id << " owner=" << w.owner.pid << " name=" << w.name.value_or("<none>")
        << " class=" << w.className.value_or("<none>") << " layer=" << w.layer << " desktopElement=" << w.desktopElement
        << " minimised=" << w.minimised << " viewable=" << w.viewable
        << " desktop=" << (w.desktop ? std::to_string(*w.desktop) : "<none>") << " shadow=" << w.shadow.left << ","
        << w.shadow.right << "," << w.shadow.top << "," << w.shadow.bottom << " bounds=" << w.bounds.x() << ","
        << w.bounds.y() << "," << w.bounds.width() << "x" << w.bounds.height();
    return out.str();
}

std::string describe(const std::vector<X11ClientWindow>& windows) {
    std::string out;
    for (const auto& w : windows) out += describe(w) + "\n";
    return out.empty() ? "<no window>" : out;
}

std::string describe(const XRootState& s) {
    std::ostringstream out;
    out << "stacking=";
    if (s.stacking)
        for (xcb_window_t w : *s.stacking) out << w << " ";
    else out << "<none> ";
    out << "active=" << (s.active ? std::to_string(*s.active) : "<none>")
        << " desktop=" << (s.currentDesktop ? std::to_string(*s.currentDesktop) : "<none>");
    return out.str();
}

class WindowCacheTest : public DesktopTest {
protected:
    X11WindowCache& cache() { return env->windowCache(); }
    XConnection& x() { return env->connection(); }

    // What the server says now, asked on the program's own connection past the cache.
    std::string freshWindow(xcb_window_t w) { return describe(X11ClientWindow::read(x(), {w})); }
    std::string cachedWindow(xcb_window_t w) { return describe(cache().read({w})); }
    std::string freshRoot() { return describe(x().rootState()); }
    std::string cachedRoot() { return describe(cache().rootState()); }

    // Waits without running the event loop, so the events reach the cache
    // only through its own draining before it answers.
    static bool waitUnpumped(const std::function<bool()>& cond) { return XvfbSession::waitUntil(cond, 30); }
    // The cache and a fresh read agree; the window manager may still be at
    // work when they are first compared, so they are compared until they do.
    ::testing::AssertionResult agree(const std::function<std::string()>& cached,
                                     const std::function<std::string()>& fresh) {
        std::string c, f;
        if (waitUnpumped([&] {
                c = cached();
                f = fresh();
                return c == f;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "cached: " << c << "\nfresh:  " << f;
    }
    ::testing::AssertionResult agreeOn(xcb_window_t w) {
        auto result = agree([&] { return cachedWindow(w); }, [&] { return freshWindow(w); });
        if (!result) return result;
        return agree([&] { return cachedRoot(); }, [&] { return freshRoot(); });
    }

    // Makes a change behind the cache's back and waits until the server
    // shows it; the cache must then agree, with the change's events handled
    // only when it answers.
    void expectFollows(xcb_window_t w, const std::string& what, const std::function<void()>& change) {
        ASSERT_TRUE(agreeOn(w)) << what << ": before the change";
        const std::string before = freshWindow(w);
        change();
        ASSERT_TRUE(waitUnpumped([&] { return freshWindow(w) != before; })) << what << ": the change never showed";
        EXPECT_TRUE(agreeOn(w)) << what;
    }

    void setText(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
        xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, w, property, type, 8,
                            static_cast<std::uint32_t>(text.size()), text.data());
        syncConnection(session->connection());
    }
    void setAtoms(xcb_window_t w, const char* property, const std::vector<xcb_atom_t>& atoms) {
        xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, w, session->atom(property), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
        syncConnection(session->connection());
    }
};

TEST_F(WindowCacheTest, AStillDesktopIsAnsweredWithoutAskingTheServerAgain) {
    const Client a = startFixture("Still A", {"--geometry", "300x200+100+100"});
    const Client b = startFixture("Still B", {"--geometry", "200x150+600+300"});
    ASSERT_TRUE(settle(b.window));
    const std::vector<xcb_window_t> both{a.window, b.window};
    const std::string first = describe(cache().read(both)), root = cachedRoot();
    EXPECT_EQ(first, describe(X11ClientWindow::read(x(), both)));
    const auto reads = cache().readsSent();
    const auto generation = cache().stackGeneration();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(describe(cache().read(both)), first);
        EXPECT_EQ(cachedRoot(), root);
        EXPECT_EQ(cache().stackGeneration(), generation);
    }
    EXPECT_EQ(cache().readsSent(), reads) << "a desktop where nothing changed was read again";

    // One window changes: only it is read again, in one batch.
    setText(a.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Still A renamed");
    ASSERT_TRUE(waitUnpumped([&] { return freshWindow(a.window).find("Still A renamed") != std::string::npos; }));
    EXPECT_EQ(describe(cache().read(both)), describe(X11ClientWindow::read(x(), both)));
    EXPECT_EQ(cache().readsSent(), reads + 1);
}

TEST_F(WindowCacheTest, EachKindOfChangeReadsAsTheServerSaysOnceItsEventIsHandled) {
    const Client a = startFixture("Changing", {"--geometry", "300x200+100+100"});
    const Client other = startFixture("Other", {"--geometry", "200x150+700+500"});
    ASSERT_TRUE(settle(other.window));
    const xcb_ewmh_connection_t* e = x().ewmh();
    const std::string id = std::to_string(a.window);

    expectFollows(a.window, "moved by the window manager", [&] {
        ASSERT_TRUE(session->xdotool({"windowmove", id, "240", "180"}));
    });
    expectFollows(a.window, "resized", [&] { ASSERT_TRUE(session->xdotool({"windowsize", id, "420", "260"})); });
    expectFollows(a.window, "renamed (WM_NAME)",
                  [&] { setText(a.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Changing, renamed"); });
    expectFollows(a.window, "renamed (_NET_WM_NAME)",
                  [&] { setText(a.window, e->_NET_WM_NAME, e->UTF8_STRING, "Changing ✓"); });
    expectFollows(a.window, "another class", [&] {
        const char cls[] = "instance\0OtherClass";
        xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, a.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, sizeof cls, cls);
        syncConnection(session->connection());
    });
    expectFollows(a.window, "another window type",
                  [&] { setAtoms(a.window, "_NET_WM_WINDOW_TYPE", {e->_NET_WM_WINDOW_TYPE_UTILITY}); });
    expectFollows(a.window, "a shadow margin", [&] { setShadowMargin(*session, a.window, {10, 20, 30, 40}); });
    expectFollows(a.window, "on another desktop", [&] { session->requestDesktop(a.window, 1); });
    expectFollows(a.window, "back on the first desktop", [&] { session->requestDesktop(a.window, 0); });
    expectFollows(a.window, "minimised", [&] { session->requestMinimise(a.window); });
    expectFollows(a.window, "restored", [&] { session->requestActivate(a.window); });
    expectFollows(a.window, "withdrawn by its program", [&] { session->signal(a.pid, SIGUSR1); });
    expectFollows(a.window, "mapped again", [&] { session->signal(a.pid, SIGUSR2); });

    // The desktop itself: another current desktop, another active window.
    auto cached = [&] { return cachedRoot(); };
    auto fresh = [&] { return freshRoot(); };
    const std::string root = freshRoot();
    ASSERT_TRUE(session->xdotool({"set_desktop", "1"}));
    ASSERT_TRUE(waitUnpumped([&] { return freshRoot() != root; }));
    EXPECT_TRUE(agree(cached, fresh)) << "another current desktop";
    ASSERT_TRUE(session->xdotool({"set_desktop", "0"}));
    // (The active window and the stacking may differ from before.)
    ASSERT_TRUE(waitUnpumped([&] { return x().rootState().currentDesktop == std::optional<std::uint32_t>(0); }));
    EXPECT_TRUE(agree(cached, fresh)) << "back on the first desktop";
    const std::string beforeFocus = freshRoot();
    session->requestActivate(other.window);
    ASSERT_TRUE(waitUnpumped([&] { return freshRoot() != beforeFocus; }));
    EXPECT_TRUE(agree(cached, fresh)) << "another active window";

    // Closed: gone from the cache as from the server.
    session->requestClose(a.window);
    ASSERT_TRUE(waitUnpumped([&] { return X11ClientWindow::read(x(), {a.window}).empty(); }));
    EXPECT_TRUE(cache().read({a.window}).empty()) << cachedWindow(a.window);
    EXPECT_TRUE(agree(cached, fresh)) << "the client lists without the closed window";
}

// The root's child that holds the window (its frame under a window manager).
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t w) {
    for (int depth = 0; depth < 16; ++depth) {
        XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        if (tree->parent == tree->root) return w;
        w = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

TEST_F(WindowCacheTest, ANewWindowManagerFramesTheWindowsAnewAndTheNewFramesAreFollowed) {
    const Client a = startFixture("Reframed", {"--geometry", "300x200+100+100"});
    ASSERT_TRUE(settle(a.window));
    ASSERT_TRUE(agreeOn(a.window));
    const xcb_window_t oldFrame = topLevelOf(session->connection(), a.window);
    ASSERT_NE(oldFrame, XCB_WINDOW_NONE);
    ASSERT_NE(oldFrame, a.window) << "openbox framed no window";

    // Another window manager takes over: it takes every client out of the
    // old frames and puts it into frames of its own.
    ASSERT_GT(session->launch({"openbox", "--replace", "--sm-disable"}, "openbox-replacing"), 0);
    ASSERT_TRUE(waitUnpumped([&] {
        const xcb_window_t now = topLevelOf(session->connection(), a.window);
        return now != XCB_WINDOW_NONE && now != oldFrame && now != a.window;
    }));
    EXPECT_TRUE(agreeOn(a.window)) << "in its new frame";
    // The new frames are watched: what the window manager does to them shows.
    expectFollows(a.window, "moved in its new frame", [&] {
        ASSERT_TRUE(session->xdotool({"windowmove", std::to_string(a.window), "420", "260"}));
    });
    expectFollows(a.window, "withdrawn from its new frame", [&] { session->signal(a.pid, SIGUSR1); });
    expectFollows(a.window, "framed again", [&] { session->signal(a.pid, SIGUSR2); });
    expectFollows(a.window, "minimised in its new frame", [&] { session->requestMinimise(a.window); });
}

TEST_F(WindowCacheTest, TheStackIsReadAgainOnlyWhenItChanged) {
    const Client a = startFixture("Stack A", {"--geometry", "300x200+100+100"});
    const Client b = startFixture("Stack B", {"--geometry", "300x200+150+150"});
    ASSERT_TRUE(settle(b.window));
    X11RootStack cached(x()), fresh(x());
    cached.setWindowCache(&cache());
    auto none = [](xcb_window_t) { return std::optional<X11RootStack::Role>(); };
    auto describeStack = [](const std::vector<X11RootStack::Entry>& stack) {
        std::string out;
        for (const auto& e : stack) out += std::to_string(e.window) + ":" + std::to_string(int(e.role)) + " ";
        return out;
    };
    EXPECT_EQ(describeStack(cached.read(none)), describeStack(fresh.read(none)));
    const auto generation = cache().stackGeneration();
    EXPECT_EQ(describeStack(cached.read(none)), describeStack(fresh.read(none)));
    EXPECT_EQ(cache().stackGeneration(), generation) << "reading the stack changed it";

    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"another window raised", [&] { session->requestActivate(a.window); }},
        {"a window of type dock",
         [&] { setAtoms(b.window, "_NET_WM_WINDOW_TYPE", {x().ewmh()->_NET_WM_WINDOW_TYPE_DOCK}); }},
        {"a window withdrawn", [&] { session->signal(b.pid, SIGUSR1); }},
        {"a window mapped", [&] { session->signal(b.pid, SIGUSR2); }},
    };
    for (const Change& c : changes) {
        const std::string before = describeStack(fresh.read(none));
        c.make();
        ASSERT_TRUE(waitUnpumped([&] { return describeStack(fresh.read(none)) != before; })) << c.what;
        EXPECT_TRUE(
            agree([&] { return describeStack(cached.read(none)); }, [&] { return describeStack(fresh.read(none)); }))
            << c.what;
    }
}

// The requests the program's connection sent while f ran.
int requestsDuring(xcb_connection_t* c, const std::function<void()>& f) {
    const unsigned before = xcb_no_operation(c).sequence;
    f();
    return static_cast<int>(xcb_no_operation(c).sequence - before) - 1;
}

TEST_F(WindowCacheTest, TheTimersQuestionsSendNoRequestWhileNothingChanges) {
    const Client pinned = startFixture("Pinned still", {"--geometry", "300x200+100+100"});
    const Client front = startFixture("In front", {"--geometry", "300x200+500+300"});
    ASSERT_TRUE(focusForeign(front.window));
    // What the reconciliation, the frame sync and the prune ask, as they ask it.
    auto ask = [&] {
        std::string out;
        if (auto f = WindowDetector::getFrontmostForeignWindow(rt()))
            out += std::to_string(f->windowID) + " '" + f->windowTitle + "' of " + f->ownerName;
        out += " on screen:" + std::to_string(WindowDetector::allOnScreenWindowIDs(rt()).size());
        if (auto entries = rt().windowServer.windowList(WindowListOption::IncludingWindow, pinned.window))
            if (!entries->empty() && entries->front().bounds)
                out += " pinned at " + std::to_string(entries->front().bounds->x());
        return out;
    };
    const std::string first = ask();
    ASSERT_EQ(first.rfind(std::to_string(front.window) + " 'In front' of LwFixture", 0), 0u) << first;
    xcb_connection_t* c = x().connection();
    std::string again;
    EXPECT_EQ(requestsDuring(c,
                             [&] {
                                 for (int i = 0; i < 3; ++i) again = ask();
                             }),
              0);
    EXPECT_EQ(again, first);

    // A change is read, and answered as it is.
    setText(front.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Renamed in front");
    ASSERT_TRUE(waitUnpumped([&] { return freshWindow(front.window).find("Renamed in front") != std::string::npos; }));
    EXPECT_GT(requestsDuring(c, [&] { again = ask(); }), 0);
    EXPECT_EQ(again.rfind(std::to_string(front.window) + " 'Renamed in front'", 0), 0u) << again;
}

TEST_F(WindowCacheTest, OffTheMainThreadTheServerIsAskedAfresh) {
    const Client a = startFixture("Threads", {"--geometry", "300x200+100+100"});
    ASSERT_TRUE(settle(a.window));
    const std::string before = cachedWindow(a.window);
    ASSERT_EQ(before, freshWindow(a.window));
    const auto reads = cache().readsSent();
    const auto at = session->clientRect(a.window);
    ASSERT_TRUE(at);
    ASSERT_TRUE(session->xdotool({"windowmove", std::to_string(a.window), "400", "300"}));
    // Waited for without running the loop: the move's event stays unhandled.
    ASSERT_TRUE(waitUnpumped([&] {
        auto now = session->clientRect(a.window);
        return now && now->x != at->x;
    }));
    // Another thread cannot drain the main thread's events, so it must not
    // be given what the cache holds.
    std::string elsewhere;
    std::thread([&] { elsewhere = describe(cache().read({a.window})); }).join();
    EXPECT_NE(elsewhere, before);
    EXPECT_EQ(elsewhere, freshWindow(a.window));
    EXPECT_EQ(cache().readsSent(), reads);
}

TEST_F(WindowCacheTest, AfterInvalidatingEverythingIsReadAgain) {
    const Client a = startFixture("Forgotten", {"--geometry", "300x200+100+100"});
    ASSERT_TRUE(settle(a.window));
    const std::string first = cachedWindow(a.window);
    cachedRoot();
    const auto reads = cache().readsSent();
    const auto generation = cache().stackGeneration();
    cache().invalidate();
    EXPECT_EQ(cachedWindow(a.window), first);
    EXPECT_EQ(cachedRoot(), freshRoot());
    EXPECT_GT(cache().readsSent(), reads + 1);
    EXPECT_NE(cache().stackGeneration(), generation);
    // Watched again: a later change is still seen.
    expectFollows(a.window, "moved after the cache forgot it", [&] {
        ASSERT_TRUE(session->xdotool({"windowmove", std::to_string(a.window), "500", "200"}));
    });
}

// Under Qt's own dispatcher, as the program runs (without GLib's), a timer's
// tick leaves the socket unread: each wake hands out the readable sockets
// before the timers that are due, so an event the socket held when the loop
// woke has reached the cache through the pump's notifier by the tick.
class WindowCacheUnderQtDispatcherTest : public WindowCacheTest {
protected:
    void SetUp() override {
        setenv("QT_NO_GLIB", "1", 1);  // NOLINT(concurrency-mt-unsafe): before any thread of the test
        WindowCacheTest::SetUp();
    }
};

TEST_F(WindowCacheUnderQtDispatcherTest, ATimersTickSeesWhatTheSocketHeldWhenTheLoopWoke) {
    ASSERT_TRUE(QAbstractEventDispatcher::instance()->inherits("QEventDispatcherUNIX"));
    const Client a = startFixture("Before", {"--geometry", "300x200+100+100"});
    ASSERT_TRUE(settle(a.window));
    ASSERT_NE(cachedWindow(a.window).find("name=Before"), std::string::npos);
    setText(a.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "After");
    // The change's event waits in the program's socket, unread.
    pollfd readable{xcb_get_file_descriptor(x().connection()), POLLIN, 0};
    ASSERT_TRUE(waitUnpumped([&] { return ::poll(&readable, 1, 0) > 0; }));
    std::optional<std::string> seen;
    rt().mainLoop.after(0, [&] { seen = cachedWindow(a.window); });
    ASSERT_TRUE(waitFor([&] { return seen.has_value(); }));
    EXPECT_NE(seen->find("name=After"), std::string::npos) << *seen;
}

}  // namespace
}  // namespace loftwing::desktop
