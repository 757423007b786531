// The in-window accessibility tree through AT-SPI, against real GTK 3 and
// Qt 6 applications on a display and session bus of the test's own.
//
// libatspi connects to one accessibility bus per process and cannot start
// over, so the display and the bus belong to the whole suite; each test
// starts and ends its own clients. ctest runs every case in a process of its
// own anyway.
#include "XvfbSession.h"
#include "backends/linux/atspi/AtspiElement.h"
#include "backends/linux/atspi/AtspiTree.h"
#include "backends/posix/ThreadSerialQueue.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

namespace loftwing::desktop {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An environment variable to set for the suite and put back afterwards.
struct SavedVariable {
    std::string name;
    std::optional<std::string> value;
    explicit SavedVariable(std::string n) : name(std::move(n)) {
        if (const char* v = getenv(name.c_str())) value = v;
    }
    void restore() const {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// The suite's desktop: Xvfb with openbox, and a private session bus on which
// the first AT-SPI client starts the accessibility bus by itself (the
// launcher puts its address on the root window).
struct SharedDesktop {
    std::string dir;
    std::unique_ptr<XvfbSession> session;
    std::vector<SavedVariable> saved;
    std::string problem;

    bool start() {
        char pattern[] = "/tmp/lw-atspi-XXXXXX";
        if (!mkdtemp(pattern)) return fail("cannot make a temporary folder");
        dir = pattern;
        const std::string runtime = dir + "/runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        for (const char* v :
             {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS", "QT_NO_GLIB"})
            saved.emplace_back(v);
        AtspiTree::prepareProcessEnvironment();
        unsetenv("AT_SPI_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        session = std::make_unique<XvfbSession>(dir);
        if (!session->start()) return fail(session->problem());
        setenv("DISPLAY", session->display().c_str(), 1);

        // The bus daemon runs as a child of the session, so it ends with the
        // test process whatever happens.
        const auto address = session->startSessionBus();
        if (!address) return fail("the session bus did not start (see " + dir + "/dbus-daemon.log)");
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        return true;
    }

    bool fail(std::string why) {
        problem = std::move(why);
        return false;
    }

    // Clients, the bus (the accessibility bus and its registry end with it),
    // the window manager, the server: the reverse of the order started.
    void stop() {
        session.reset();
        for (const auto& v : saved) v.restore();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

SharedDesktop* desktop = nullptr;

// Attribute access on the tree, the way the accessibility scroller reads it.
struct Ax {
    AtspiTree& tree;

    AXError copy(const AXElementRef& e, const std::string& attribute, std::optional<Value>& v) {
        return tree.copyAttributeValue(e, attribute, v);
    }
    std::optional<Value> value(const AXElementRef& e, const std::string& attribute) {
        std::optional<Value> v;
        return copy(e, attribute, v) == AXErr::Success ? v : std::nullopt;
    }
    std::optional<std::string> string(const AXElementRef& e, const std::string& attribute) {
        auto v = value(e, attribute);
        return v && v->stringValue() ? std::optional<std::string>(*v->stringValue()) : std::nullopt;
    }
    std::optional<double> number(const AXElementRef& e, const std::string& attribute) {
        auto v = value(e, attribute);
        return v && v->kind() == Value::Kind::Double ? v->numberValue() : std::nullopt;
    }
    AXElementRef element(const AXElementRef& e, const std::string& attribute) {
        auto v = value(e, attribute);
        return v ? v->objectAs<AXUIElement>() : nullptr;
    }
    std::optional<Rect> frame(const AXElementRef& e) {
        auto p = value(e, AXAttr::Position);
        auto s = value(e, AXAttr::Size);
        if (!p || !s || !p->pointValue() || !s->sizeValue()) return std::nullopt;
        return Rect(*p->pointValue(), *s->sizeValue());
    }

    struct Walk {
        std::vector<AXElementRef> scrollAreas;
        std::optional<Rect> firstTextArea;  // the first text on screen, depth first
    };
    // Depth first to depth 11 below the frame, as the scroller searches.
    void walk(const AXElementRef& e, int depth, Walk& out) {
        if (depth > 11) return;
        auto role = string(e, AXAttr::Role);
        if (role == kAXScrollAreaRole) out.scrollAreas.push_back(e);
        if (role == "AXTextArea" && !out.firstTextArea) {
            auto f = frame(e);
            if (f && f->x() != INT_MIN && !f->isEmpty()) out.firstTextArea = f;
        }
        auto children = value(e, AXAttr::Children);
        auto list = children ? children->arrayOfObjects<AXUIElement>() : std::nullopt;
        if (!list) return;
        for (const auto& c : *list) walk(c, depth + 1, out);
    }
};

struct Target {
    pid_t pid = -1;
    xcb_window_t window = XCB_WINDOW_NONE;
    Rect clientFrame;
    std::string title;
    std::string log;  // the client's output
};

// Which client a case runs, and where its text view's centre is.
struct Client {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::string title;
    bool ownScrollLog = false;    // prints "scroll <value> <min> <max>"
    std::size_t scrollViews = 0;  // how many views scroll, when the text is long
};

// Two views of one long text, one above the other.
Client gtkLongText() { return {"gtk-textview", {"gtk3-demo", "--run=textview"}, {}, "Multiple Views", false, 2}; }
Client gtkShortText() { return {"gtk-hypertext", {"gtk3-demo", "--run=hypertext"}, {}, "Hypertext", false, 1}; }
Client qtText(const std::string& title, int lines) {
    return {"qt-" + std::to_string(lines),
            {XvfbSession::fixture("lw_atspi_qt_text"), title, std::to_string(lines)},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
            title,
            true,
            1};
}

// The last scroll position the Qt fixture printed: value, minimum, maximum.
std::optional<std::array<int, 3>> lastScrollLine(const std::string& log) {
    std::istringstream in(readFile(log));
    std::optional<std::array<int, 3>> last;
    for (std::string line; std::getline(in, line);) {
        std::array<int, 3> v{};
        if (std::sscanf(line.c_str(), "scroll %d %d %d", &v[0], &v[1], &v[2]) == 3) last = v;
    }
    return last;
}

class AtspiDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop = new SharedDesktop;
        if (!desktop->start()) std::fprintf(stderr, "AT-SPI desktop: %s\n", desktop->problem.c_str());
    }
    static void TearDownTestSuite() {
        desktop->stop();
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(desktop->problem.empty()) << desktop->problem; }
    void TearDown() override {
        for (pid_t pid : started_) {
            desktop->session->signal(pid, SIGCONT);
            desktop->session->end(pid);
        }
    }

    XvfbSession& session() { return *desktop->session; }

    Target start(const Client& c) {
        Target t;
        t.title = c.title;
        t.log = desktop->dir + "/" + c.name + ".log";
        t.pid = session().launch(c.argv, c.name, c.environment);
        if (t.pid < 0) return t;
        started_.push_back(t.pid);
        XvfbSession::waitUntil(
            [&] {
                for (xcb_window_t w : session().clientsOf(t.pid))
                    if (session().windowName(w) == c.title) t.window = w;
                return t.window != XCB_WINDOW_NONE;
            },
            20);
        if (auto r = session().clientRect(t.window)) t.clientFrame = Rect(r->x, r->y, r->width, r->height);
        return t;
    }

    // The AT-SPI frame once the application has registered with the bus.
    AXElementRef waitForFrame(AtspiTree& tree, const Target& t) {
        AXElementRef frame;
        XvfbSession::waitUntil(
            [&] {
                frame = tree.findWindow(t.pid, t.clientFrame, t.title);
                // Each try asks the bus; a tenth of a second between tries spares it.
                if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return frame != nullptr;
            },
            20);
        return frame;
    }

    struct Scrollable {
        AXElementRef area;
        Rect areaFrame;
        AXElementRef bar;
        Point textCentre;
        std::size_t areasInWindow = 0;
    };
    // The innermost scroll area under the text view's centre and its bar.
    Scrollable scrollableUnderText(Ax& ax, const AXElementRef& frame, const Client& c, const Target& t) {
        Scrollable s;
        Ax::Walk walk;
        ax.walk(frame, 1, walk);
        s.areasInWindow = walk.scrollAreas.size();
        // Qt's text view fills the window; GTK's is the first text on screen.
        if (c.ownScrollLog) s.textCentre = {t.clientFrame.midX(), t.clientFrame.midY()};
        else if (walk.firstTextArea) s.textCentre = {walk.firstTextArea->midX(), walk.firstTextArea->midY()};
        else return s;
        for (const auto& area : walk.scrollAreas) {
            auto f = ax.frame(area);
            if (!f || !f->contains(s.textCentre)) continue;
            if (!s.area || f->width() * f->height() < s.areaFrame.width() * s.areaFrame.height()) {
                s.area = area;
                s.areaFrame = *f;
            }
        }
        if (s.area) s.bar = ax.element(s.area, AXAttr::VerticalScrollBar);
        return s;
    }

    std::vector<pid_t> started_;
};

// ---------------------------------------------------------------------------

TEST_F(AtspiDesktopTest, ScrollsEachToolkitsTextThroughItsVerticalBarWithoutActivatingIt) {
    for (const Client& c : {gtkLongText(), qtText("Testo lungo", 400)}) {
        SCOPED_TRACE(c.name);
        Target t = start(c);
        ASSERT_NE(t.window, XCB_WINDOW_NONE);
        AtspiTree tree;
        ASSERT_TRUE(tree.available());
        Ax ax{tree};
        AXElementRef frame = waitForFrame(tree, t);
        ASSERT_TRUE(frame) << "no AT-SPI frame for " << t.title;
        EXPECT_TRUE(AtspiTree::isTreeElement(frame));
        EXPECT_EQ(ax.string(frame, AXAttr::Role), "AXWindow");
        EXPECT_EQ(ax.string(frame, AXAttr::Title), t.title);

        Scrollable s = scrollableUnderText(ax, frame, c, t);
        ASSERT_TRUE(s.area) << "no scroll area holds the text's centre";
        EXPECT_EQ(s.areasInWindow, c.scrollViews);
        EXPECT_TRUE(t.clientFrame.contains(s.areaFrame.origin));
        ASSERT_TRUE(s.bar) << "the scroll area has no vertical bar";
        EXPECT_EQ(ax.string(s.bar, AXAttr::Role), "AXScrollBar");
        EXPECT_EQ(ax.number(s.bar, AXAttr::MinValue), 0.0);
        EXPECT_EQ(ax.number(s.bar, AXAttr::MaxValue), 1.0);
        auto before = ax.number(s.bar, AXAttr::Value);
        ASSERT_TRUE(before);
        EXPECT_GE(*before, 0.0);
        EXPECT_LE(*before, 0.01);  // both start at the top
        bool settable = false;
        EXPECT_EQ(tree.isAttributeSettable(s.bar, AXAttr::Value, settable), AXErr::Success);
        EXPECT_TRUE(settable);
        EXPECT_EQ(tree.isAttributeSettable(s.area, AXAttr::Value, settable), AXErr::Success);
        EXPECT_FALSE(settable);

        const xcb_window_t active = session().activeWindow();
        for (double target : {0.5, 1.0, 0.5}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(tree.setAttributeValue(s.bar, AXAttr::Value, Value(target)), AXErr::Success);
            EXPECT_TRUE(XvfbSession::waitUntil(
                [&] {
                    auto v = ax.number(s.bar, AXAttr::Value);
                    return v && std::fabs(*v - target) < 0.01;
                },
                3))
                << "read back " << ax.number(s.bar, AXAttr::Value).value_or(-1);
            if (c.ownScrollLog) {
                EXPECT_TRUE(XvfbSession::waitUntil(
                    [&] {
                        auto line = lastScrollLine(t.log);
                        return line && (*line)[2] > 0 &&
                               std::abs((*line)[0] - static_cast<int>(std::lround(target * (*line)[2]))) <= 1;
                    },
                    3))
                    << readFile(t.log);
            }
        }
        EXPECT_EQ(session().activeWindow(), active) << "scrolling activated a window";

        // What is not served, and what is not a number.
        std::optional<Value> v;
        EXPECT_EQ(ax.copy(s.bar, AXAttr::FocusedWindow, v), AXErr::AttributeUnsupported);
        EXPECT_FALSE(v);
        EXPECT_EQ(ax.copy(s.bar, AXAttr::VerticalScrollBar, v), AXErr::AttributeUnsupported);
        EXPECT_EQ(ax.copy(s.area, AXAttr::Value, v), AXErr::AttributeUnsupported);
        EXPECT_EQ(tree.setAttributeValue(s.bar, AXAttr::Value, Value("0.5")), AXErr::IllegalArgument);
        EXPECT_EQ(tree.setAttributeValue(s.bar, AXAttr::Title, Value("x")), AXErr::AttributeUnsupported);
        EXPECT_EQ(tree.performAction(s.bar, kAXRaiseAction), AXErr::ActionUnsupported);
        EXPECT_EQ(tree.setMessagingTimeout(s.bar, 0.25f), AXErr::Success);

        // Another process, or the same process with neither the frame nor the
        // title of a window of it, has no frame.
        EXPECT_FALSE(tree.findWindow(getpid(), t.clientFrame, t.title));
        EXPECT_FALSE(tree.findWindow(t.pid, Rect(1100, 900, 50, 50), "Nessuna finestra"));
    }
}

TEST_F(AtspiDesktopTest, TextThatFitsOffersNoVerticalBar) {
    // GTK keeps the pane and hides its bars (1 x 1 at INT_MIN, not showing);
    // Qt hides the bar, so nothing hosts a showing bar.
    for (const Client& c : {gtkShortText(), qtText("Testo breve", 3)}) {
        SCOPED_TRACE(c.name);
        Target t = start(c);
        ASSERT_NE(t.window, XCB_WINDOW_NONE);
        AtspiTree tree;
        Ax ax{tree};
        AXElementRef frame = waitForFrame(tree, t);
        ASSERT_TRUE(frame);
        Ax::Walk walk;
        ax.walk(frame, 1, walk);
        for (const auto& area : walk.scrollAreas) {
            std::optional<Value> bar;
            EXPECT_EQ(ax.copy(area, AXAttr::VerticalScrollBar, bar), AXErr::NoValue);
            EXPECT_FALSE(bar);
        }
        if (c.ownScrollLog) EXPECT_TRUE(walk.scrollAreas.empty());
        else EXPECT_FALSE(walk.scrollAreas.empty());
    }
}

TEST_F(AtspiDesktopTest, PanesOfHiddenNotebookPagesAreNotScrollAreas) {
    // The demo's main window: a notebook with "Info" showing and the source
    // files on hidden pages, each in a scroll pane with a scrollable bar.
    Target t = start({"gtk-main", {"gtk3-demo"}, {}, "Application Class", false, 0});
    ASSERT_NE(t.window, XCB_WINDOW_NONE);
    AtspiTree tree;
    Ax ax{tree};
    AXElementRef frame = waitForFrame(tree, t);
    ASSERT_TRUE(frame);
    int hiddenPanes = 0;
    std::function<void(const AXElementRef&, int)> visit = [&](const AXElementRef& e, int depth) {
        if (depth > 11) return;
        auto role = ax.string(e, AXAttr::Role);
        if (role == "AXScrollPane") ++hiddenPanes;
        if (role == kAXScrollAreaRole) {
            auto f = ax.frame(e);
            ASSERT_TRUE(f);
            EXPECT_NE(f->x(), INT_MIN) << "a scroll area that is not on screen";
        }
        auto children = ax.value(e, AXAttr::Children);
        if (auto list = children ? children->arrayOfObjects<AXUIElement>() : std::nullopt)
            for (const auto& c : *list) visit(c, depth + 1);
    };
    visit(frame, 1);
    EXPECT_GE(hiddenPanes, 3);
}

TEST_F(AtspiDesktopTest, HungApplicationAnswersWithAnErrorWithinAboutASecond) {
    for (const Client& c : {gtkLongText(), qtText("Testo fermo", 400)}) {
        SCOPED_TRACE(c.name);
        Target t = start(c);
        ASSERT_NE(t.window, XCB_WINDOW_NONE);
        AtspiTree tree;
        Ax ax{tree};
        AXElementRef frame = waitForFrame(tree, t);
        ASSERT_TRUE(frame);
        Scrollable s = scrollableUnderText(ax, frame, c, t);
        ASSERT_TRUE(s.bar);
        ASSERT_TRUE(ax.number(s.bar, AXAttr::Value));
        auto* barElement = dynamic_cast<const AtspiElement*>(s.bar.get());
        ASSERT_TRUE(barElement);
        AtspiValue* rawBar = atspi_accessible_get_value_iface(barElement->accessible());
        ASSERT_TRUE(rawBar);

        session().signal(t.pid, SIGSTOP);
        // A write that runs out of time inside libatspi trips a check in
        // libdbus, which ends the process unless the environment was prepared.
        atspi_set_timeout(AtspiTree::kDefaultTimeoutMs, 0);
        GError* error = nullptr;
        atspi_value_set_current_value(rawBar, 10, &error);
        g_clear_error(&error);
        g_object_unref(rawBar);

        const std::vector<std::pair<std::string, std::function<AXError()>>> calls = {
            {"read the value",
             [&] {
                 std::optional<Value> v;
                 return ax.copy(s.bar, AXAttr::Value, v);
             }},
            {"write the value", [&] { return tree.setAttributeValue(s.bar, AXAttr::Value, Value(0.5)); }},
            {"read the children",
             [&] {
                 std::optional<Value> v;
                 return ax.copy(s.area, AXAttr::Children, v);
             }},
            {"read the role",
             [&] {
                 std::optional<Value> v;
                 return ax.copy(s.area, AXAttr::Role, v);
             }},
            {"read the bar",
             [&] {
                 std::optional<Value> v;
                 return ax.copy(s.area, AXAttr::VerticalScrollBar, v);
             }},
            {"read the frame",
             [&] {
                 std::optional<Value> v;
                 return ax.copy(s.area, AXAttr::Size, v);
             }},
            {"ask whether settable",
             [&] {
                 bool b;
                 return tree.isAttributeSettable(s.bar, AXAttr::Value, b);
             }},
        };
        for (const auto& [what, call] : calls) {
            const auto started = Clock::now();
            EXPECT_EQ(call(), AXErr::CannotComplete) << what;
            EXPECT_LT(secondsSince(started), 1.5) << what;
        }
        const auto started = Clock::now();
        EXPECT_FALSE(tree.findWindow(t.pid, t.clientFrame, t.title));
        EXPECT_LT(secondsSince(started), 1.5) << "find the window";

        // Once it runs again it answers again.
        session().signal(t.pid, SIGCONT);
        EXPECT_TRUE(XvfbSession::waitUntil([&] { return ax.number(s.bar, AXAttr::Value).has_value(); }, 5));
    }
}

TEST_F(AtspiDesktopTest, ApplicationThatExitedAnswersWithAnError) {
    for (const Client& c : {gtkLongText(), qtText("Testo chiuso", 400)}) {
        SCOPED_TRACE(c.name);
        Target t = start(c);
        ASSERT_NE(t.window, XCB_WINDOW_NONE);
        AtspiTree tree;
        Ax ax{tree};
        AXElementRef frame = waitForFrame(tree, t);
        ASSERT_TRUE(frame);
        Scrollable s = scrollableUnderText(ax, frame, c, t);
        ASSERT_TRUE(s.bar);
        ASSERT_TRUE(session().end(t.pid));
        // The bus tells of the application's end a moment after the process.
        ASSERT_TRUE(XvfbSession::waitUntil(
            [&] {
                std::optional<Value> v;
                return ax.copy(frame, AXAttr::Role, v) == AXErr::CannotComplete;
            },
            10));

        for (const auto& e : {frame, s.area, s.bar}) {
            for (const char* attribute : {AXAttr::Role, AXAttr::Children, AXAttr::Title, AXAttr::Position}) {
                std::optional<Value> v;
                EXPECT_EQ(ax.copy(e, attribute, v), AXErr::CannotComplete) << attribute;
                EXPECT_FALSE(v);
            }
        }
        std::optional<Value> v;
        EXPECT_EQ(ax.copy(s.bar, AXAttr::Value, v), AXErr::CannotComplete);
        EXPECT_EQ(ax.copy(s.area, AXAttr::VerticalScrollBar, v), AXErr::CannotComplete);
        bool settable = true;
        EXPECT_EQ(tree.isAttributeSettable(s.bar, AXAttr::Value, settable), AXErr::CannotComplete);
        EXPECT_FALSE(settable);
        EXPECT_EQ(tree.setAttributeValue(s.bar, AXAttr::Value, Value(0.5)), AXErr::CannotComplete);
        EXPECT_FALSE(tree.findWindow(t.pid, t.clientFrame, t.title));
    }
}

TEST_F(AtspiDesktopTest, BelongsToTheThreadThatFirstUsesIt) {
    Client c = qtText("Testo in coda", 400);
    Target t = start(c);
    ASSERT_NE(t.window, XCB_WINDOW_NONE);
    ThreadSerialQueue queue("loftwingapp.floating.axprobe");
    auto tree = std::make_shared<AtspiTree>();
    auto onQueue = [&](auto work) {
        std::promise<decltype(work())> done;
        auto result = done.get_future();
        queue.async([&] { done.set_value(work()); });
        return result.get();
    };

    Scrollable s = onQueue([&] {
        Ax ax{*tree};
        AXElementRef frame = waitForFrame(*tree, t);
        return frame ? scrollableUnderText(ax, frame, c, t) : Scrollable{};
    });
    ASSERT_TRUE(s.bar);

    // Any other thread is refused, without touching libatspi.
    std::optional<Value> v;
    EXPECT_EQ(tree->copyAttributeValue(s.bar, AXAttr::Value, v), AXErr::CannotComplete);
    EXPECT_EQ(tree->setAttributeValue(s.bar, AXAttr::Value, Value(0.5)), AXErr::CannotComplete);
    EXPECT_FALSE(tree->findWindow(t.pid, t.clientFrame, t.title));
    EXPECT_FALSE(tree->available());

    // Elements dropped here are released on the queue's next call.
    AXElementRef bar = s.bar;
    s = Scrollable{};
    EXPECT_EQ(onQueue([&] { return tree->setAttributeValue(bar, AXAttr::Value, Value(0.5)); }), AXErr::Success);
    EXPECT_TRUE(onQueue([&] {
        Ax ax{*tree};
        return XvfbSession::waitUntil(
            [&] {
                auto value = ax.number(bar, AXAttr::Value);
                return value && std::fabs(*value - 0.5) < 0.01;
            },
            3);
    }));
    bar.reset();
    onQueue([&] { return tree->available(); });
    tree.reset();
}

}  // namespace
}  // namespace loftwing::desktop
