// The KDE backend's window list, front window and activation on a real
// KWin: each case runs in a session of its own (tests/kde/kde-session,
// ctest -L kde) with native Wayland clients (GTK 3, Qt 6) and an XWayland
// one, started here and ended by pid. (foot 1.13 cannot run there: it
// divides by the output's physical size, which KWin's virtual output gives
// as -1 mm, and ends with SIGFPE.)
#include "backends/kde/capture/KdeScreencast.h"
#include "backends/kde/windows/KdePlasmaWindows.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/wayland/connection/WaylandConnection.h"
#include "backends/wayland/pipewire/PipeWireVideoStream.h"
#include "backends/wayland/screens/WaylandScreens.h"

#include "../wayland/WaylandWindowServices.h"
#include "KdeFakeInput.h"
#include "KdeScreenshot.h"
#include "KdeTestSupport.h"
#include "backends/kde/input/KdeEventPoster.h"
#include "backends/kde/panel/KdeFloatingSurface.h"
#include "backends/kde/windows/KdeAccessibleWindows.h"
#include "backends/linux/atspi/AccessibilityStatusSwitch.h"
#include "backends/linux/atspi/AtspiAccessibleInput.h"
#include "backends/linux/atspi/AtspiTree.h"
#include "backends/posix/ThreadSerialQueue.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace loftwing {
namespace {

class KdeWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("LOFTWING_KDE_SESSION"), nullptr) << "run inside tests/kde/kde-session";
        std::string error;
        connection_ = WaylandConnection::open("", error);
        ASSERT_TRUE(connection_) << error;
        windows_ = std::make_unique<KdePlasmaWindows>(*connection_, loop_);
        ASSERT_TRUE(windows_->available()) << windows_->problem();
        connection_->startDispatching();
        services_ = std::make_unique<WaylandWindowServices>(*windows_, loop_);
    }
    void TearDown() override {
        clients_.clear();
        services_.reset();
        windows_.reset();
        connection_.reset();
    }

    // Runs the loop until the condition holds; false when it did not in time
    // or the compositor went away.
    bool waitFor(const std::function<bool()>& condition) {
        return kdetest::waitFor([&] { return connection_->broken() || condition(); }) && !connection_->broken();
    }

    kdetest::Client& start(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {}) {
        clients_.push_back(std::make_unique<kdetest::Client>(std::move(argv), env));
        EXPECT_GT(clients_.back()->pid(), 0);
        return *clients_.back();
    }

    // What the list holds, for a failure's message.
    std::string listed() {
        std::string out;
        const auto list = services_->server.windowList(0, kNullWindowID);
        for (const WindowListEntry& e : *list)
            out += "\n  \"" + e.name.value_or("(no title)") + "\" pid " + std::to_string(e.ownerPID.value_or(0)) +
                   (e.bounds
                        ? " at " + std::to_string(e.bounds->origin.x) + "," + std::to_string(e.bounds->origin.y) + " " +
                              std::to_string(e.bounds->size.width) + "x" + std::to_string(e.bounds->size.height)
                        : std::string(" without bounds"));
        return out.empty() ? " nothing" : out;
    }

    // The entry titled so, in the whole list.
    std::optional<WindowListEntry> entryTitled(const std::string& title) {
        const auto list = services_->server.windowList(WindowListOption::ExcludeDesktopElements, kNullWindowID);
        for (const WindowListEntry& e : *list)
            if (e.name == title) return e;
        return std::nullopt;
    }

    // Until the window titled cover, of that process and active, stands over all of the one titled under.
    bool waitUntilCovered(const std::string& cover, pid_t coverPid, const std::string& under) {
        return waitFor([&] {
            auto over = entryTitled(cover);
            auto covered = entryTitled(under);
            auto front = services_->workspace.frontmostApplication();
            if (!over || !covered || !over->bounds || !covered->bounds || !front) return false;
            const Rect& a = *over->bounds;
            const Rect& b = *covered->bounds;
            return a.minX() <= b.minX() && a.minY() <= b.minY() && a.maxX() >= b.maxX() && a.maxY() >= b.maxY() &&
                   front->processIdentifier == coverPid;
        });
    }

    // A window's live pictures: KWin's stream of it and the PipeWire video of
    // that stream. Nothing, with the case failed, when either is refused.
    struct Live {
        std::unique_ptr<KdeWindowStream> stream;
        std::unique_ptr<PipeWireVideoStream> video;
        std::string ended;  // why KWin ended the stream, once it did
    };
    std::unique_ptr<Live> streamOf(KdeScreencast& screencast, WindowID number) {
        auto live = std::make_unique<Live>();
        const KdeWindow* window = windows_->windows().find(number);
        live->stream = window ? screencast.streamWindow(window->uuid) : nullptr;
        if (!live->stream) {
            ADD_FAILURE() << "no stream for window " << number;
            return nullptr;
        }
        std::optional<std::uint32_t> node;
        live->stream->onCreated = [&node](std::uint32_t n) { node = n; };
        live->stream->onEnded = [l = live.get()](const std::string& why) { l->ended = why; };
        if (!waitFor([&] { return node || !live->ended.empty(); }) || !node) {
            ADD_FAILURE() << "KWin made no stream: " << live->ended;
            return nullptr;
        }
        live->stream->onCreated = nullptr;
        std::string error;
        live->video = PipeWireVideoStream::connect(*node, error);
        if (!live->video) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return live;
    }

    QtMainLoop loop_;
    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<KdePlasmaWindows> windows_;
    std::unique_ptr<WaylandWindowServices> services_;
    std::vector<std::unique_ptr<kdetest::Client>> clients_;
};

TEST_F(KdeWindowsTest, ListsNativeAndXWaylandWindowsWithTheirOwnersAndPlaces) {
    struct Target {
        const char* what;
        std::string title;
        std::vector<std::string> argv;
        std::map<std::string, std::string> env;
    };
    const std::vector<Target> targets = {
        {"GTK 3, native",
         "kde gtk",
         {kdetest::fixture("lw_forward_gtk"), "--title", "kde gtk", "--geometry", "400x300+100+100"},
         {{"GDK_BACKEND", "wayland"}}},
        {"Qt 6, native",
         "kde qt",
         {kdetest::fixture("lw_forward_qt"), "--title", "kde qt", "--geometry", "420x320+200+150"},
         {{"QT_QPA_PLATFORM", "wayland"}}},
        {"X11 on XWayland",
         "kde x11",
         {kdetest::fixture("lw_fixture_client"), "--title", "kde x11", "--geometry", "300x200+50+60"},
         {{"GDK_BACKEND", "x11"}}},
    };
    std::map<std::string, pid_t> pids;
    for (const Target& t : targets) pids[t.title] = start(t.argv, t.env).pid();
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        ASSERT_TRUE(waitFor([&] {
            auto e = entryTitled(t.title);
            return e && e->bounds && e->bounds->size.width > 0 && e->ownerPID;
        })) << "no window titled \""
            << t.title << "\" in the list; it holds:" << listed();
        const WindowListEntry e = *entryTitled(t.title);
        EXPECT_EQ(e.ownerPID, pids[t.title]);
        EXPECT_EQ(e.layer, KdeWindowLayer::Normal);
        EXPECT_EQ(e.isOnscreen, true);
        ASSERT_TRUE(e.number);
        // The same entry when asked for by its number, and among its owner's.
        const auto one = services_->server.windowList(WindowListOption::IncludingWindow, *e.number);
        ASSERT_EQ(one->size(), 1u);
        EXPECT_EQ(one->front().name, t.title);
        const auto owned = services_->server.windowListOfOwner(WindowListOption::OnScreenOnly, pids[t.title]);
        ASSERT_EQ(owned->size(), 1u);
        EXPECT_EQ(owned->front().number, e.number);
    }
    // The X11 client asked for its place: XWayland windows are where X puts them.
    const WindowListEntry x11 = *entryTitled("kde x11");
    EXPECT_EQ(x11.bounds->size.width, 300);
    EXPECT_EQ(x11.bounds->size.height, 200);
}

TEST_F(KdeWindowsTest, TheFrontWindowFollowsActivation) {
    const pid_t gtk =
        start({kdetest::fixture("lw_forward_gtk"), "--title", "kde first"}, {{"GDK_BACKEND", "wayland"}}).pid();
    ASSERT_TRUE(waitFor([&] {
        auto front = services_->workspace.frontmostApplication();
        return front && front->processIdentifier == gtk;
    })) << "the first window never became the front window";
    const pid_t qt =
        start({kdetest::fixture("lw_forward_qt"), "--title", "kde second"}, {{"QT_QPA_PLATFORM", "wayland"}}).pid();
    ASSERT_TRUE(waitFor([&] {
        auto front = services_->workspace.frontmostApplication();
        return front && front->processIdentifier == qt;
    })) << "the new window never became the front window";

    struct Step {
        const char* what;
        pid_t to;
    };
    for (const Step& step : {Step{"back to the first", gtk}, Step{"to the second again", qt}}) {
        SCOPED_TRACE(step.what);
        services_->notifications.activations.clear();
        ASSERT_TRUE(services_->workspace.activate(step.to, 0));
        ASSERT_TRUE(waitFor([&] {
            auto front = services_->workspace.frontmostApplication();
            return front && front->processIdentifier == step.to && !services_->notifications.activations.empty();
        })) << "the activated window did not come to the front";
        EXPECT_EQ(services_->notifications.activations, std::vector<ProcessID>{step.to});
        // In front in the list too: the first on-screen entry is its window.
        ASSERT_TRUE(waitFor([&] {
            auto list = services_->server.windowList(
                WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements, kNullWindowID);
            return !list->empty() && list->front().ownerPID == step.to;
        })) << "the activated window is not first in the stacking";
    }
}

TEST_F(KdeWindowsTest, TheScreensAreTheCompositorsOutputs) {
    // kde-session's KWin: one virtual output of 1280x720 at scale 1.
    WaylandScreens screens(*connection_);
    const std::vector<Screen> all = screens.screens();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].frame, Rect(0, 0, 1280, 720));
    EXPECT_DOUBLE_EQ(all[0].backingScaleFactor, 1.0);
    EXPECT_EQ(screens.primaryHeight(), 720);
    ASSERT_TRUE(screens.mainScreen());
    EXPECT_EQ(screens.mainScreen()->frame, all[0].frame);
}

TEST_F(KdeWindowsTest, AWindowThatClosesLeavesTheListAndItsEndIsAnnounced) {
    kdetest::Client& gtk = start({kdetest::fixture("lw_forward_gtk"), "--title", "kde closing"},
                                 {{"GDK_BACKEND", "wayland"}});
    const pid_t pid = gtk.pid();
    ASSERT_TRUE(waitFor([&] { return entryTitled("kde closing").has_value(); })) << "the list holds:" << listed();
    EXPECT_TRUE(services_->notifications.terminations.empty());
    gtk.end();
    ASSERT_TRUE(waitFor([&] { return !entryTitled("kde closing") && !services_->notifications.terminations.empty(); }))
        << "the window stayed listed, or its end was not announced";
    EXPECT_EQ(services_->notifications.terminations, std::vector<ProcessID>{pid});
    EXPECT_EQ(services_->workspace.runningApplication(pid), nullptr);
}

// The colour of a frame's pixel as 0xRRGGBB, whichever of the stream's layouts it has.
std::uint32_t rgbAt(const PipeWireFrame& f, int x, int y) {
    const std::uint8_t* p = f.data + static_cast<std::size_t>(y) * f.stride + static_cast<std::size_t>(x) * 4;
    const bool bgr = (f.fourcc & 0xff) == 'X' || (f.fourcc & 0xff) == 'A';  // XR24, AR24: B, G, R in memory
    const std::uint32_t r = bgr ? p[2] : p[0], g = p[1], b = bgr ? p[0] : p[2];
    return (r << 16) | (g << 8) | b;
}

bool covers(const Rect& over, const Rect& under) {
    return over.minX() <= under.minX() && over.minY() <= under.minY() && over.maxX() >= under.maxX() &&
           over.maxY() >= under.maxY();
}

TEST_F(KdeWindowsTest, ACoveredWindowsStreamShowsItsPixelsAndFollowsItsChanges) {
    KdeScreencast screencast(*connection_);
    ASSERT_TRUE(screencast.available()) << screencast.problem();
    // The X11 client's four quadrants: red, green / blue, yellow.
    kdetest::Client& target = start(
        {kdetest::fixture("lw_fixture_client"), "--title", "kde captured", "--geometry", "300x200+50+60"});
    ASSERT_TRUE(waitFor([&] { return entryTitled("kde captured").has_value(); })) << "the list holds:" << listed();
    // A native window over all of it.
    start({kdetest::fixture("lw_forward_gtk"), "--title", "kde cover", "--geometry", "1200x700+0+0"},
          {{"GDK_BACKEND", "wayland"}});
    ASSERT_TRUE(waitFor([&] {
        auto cover = entryTitled("kde cover");
        auto captured = entryTitled("kde captured");
        auto front = services_->server.windowList(WindowListOption::OnScreenOnly, kNullWindowID);
        return cover && captured && cover->bounds && captured->bounds && covers(*cover->bounds, *captured->bounds) &&
               !front->empty() && front->front().name == "kde cover";
    })) << "the cover never stood over the window; the list holds:"
        << listed();

    std::unique_ptr<Live> live = streamOf(screencast, *entryTitled("kde captured")->number);
    ASSERT_TRUE(live);
    PipeWireVideoStream* video = live->video.get();
    std::string stopped;
    video->onStopped = [&](const std::string& why) { stopped = why; };
    struct Seen {
        int width = 0, height = 0;
        std::uint32_t topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
        bool sharedMemory = false;
    };
    std::vector<Seen> frames;
    video->onFrame = [&](const PipeWireFrame& f) {
        const int w = f.width, h = f.height;
        frames.push_back({w, h, rgbAt(f, w / 4, h / 4), rgbAt(f, 3 * w / 4, h / 4), rgbAt(f, w / 4, 3 * h / 4),
                          rgbAt(f, 3 * w / 4, 3 * h / 4), f.fd >= 0});
    };
    ASSERT_TRUE(waitFor([&] { return !frames.empty() || !stopped.empty(); })) << "no frame came";
    ASSERT_FALSE(frames.empty()) << stopped;
    const Seen first = frames.back();
    EXPECT_EQ(first.width, 300);
    EXPECT_EQ(first.height, 200);
    EXPECT_EQ(first.topLeft, 0xff0000u);
    EXPECT_EQ(first.topRight, 0x00ff00u);
    EXPECT_EQ(first.bottomLeft, 0x0000ffu);
    EXPECT_EQ(first.bottomRight, 0xffff00u);
    // Handed over in the buffer's own shared memory, as KWin filled it.
    EXPECT_TRUE(first.sharedMemory);

    // Covered still, the window changes: every colour one quadrant on, clockwise.
    ASSERT_EQ(::kill(target.pid(), SIGHUP), 0);
    ASSERT_TRUE(waitFor([&] { return !frames.empty() && frames.back().topLeft == 0x0000ffu; }))
        << "the stream did not follow the window's change";
    EXPECT_EQ(frames.back().topRight, 0xff0000u);
    EXPECT_EQ(frames.back().bottomRight, 0x00ff00u);
    EXPECT_EQ(frames.back().bottomLeft, 0xffff00u);

    // The window closes: the stream ends, and says so once.
    target.end();
    ASSERT_TRUE(waitFor([&] { return !live->ended.empty() || !stopped.empty(); })) << "the stream outlived its window";
}

// The four quadrants' colours of a picture, at their centres.
std::vector<QRgb> quadrants(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<QRgb> out;
    for (const auto& [x, y] : {std::pair{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}})
        out.push_back(image.pixel(x, y) & 0xffffffu);
    return out;
}

TEST_F(KdeWindowsTest, ACopyStandsOverItsCoveredWindowTakesClicksWithoutTheKeyboardAndStepsAside) {
    KdeScreencast screencast(*connection_);
    KdeFloatingSurface copy(*connection_);
    ASSERT_TRUE(screencast.available()) << screencast.problem();
    ASSERT_TRUE(copy.available()) << copy.problem();
    KdeFakeInput person;
    ASSERT_TRUE(person.ready()) << person.problem();

    kdetest::Client& target = start(
        {kdetest::fixture("lw_fixture_client"), "--title", "kde pinned", "--geometry", "300x200+50+60"});
    ASSERT_TRUE(waitFor([&] { return entryTitled("kde pinned").has_value(); })) << "the list holds:" << listed();
    const pid_t cover = start({kdetest::fixture("lw_forward_gtk"), "--title", "kde cover", "--geometry",
                               "1200x700+0+0"},
                              {{"GDK_BACKEND", "wayland"}})
                            .pid();
    ASSERT_TRUE(waitUntilCovered("kde cover", cover, "kde pinned"))
        << "the cover never stood over the window; the list holds:" << listed();
    const Rect place = *entryTitled("kde pinned")->bounds;
    const std::vector<QRgb> realColours = {0xff0000u, 0x00ff00u, 0x0000ffu, 0xffff00u};

    auto shot = [&](const char* name) {
        QString why;
        QImage image = kdetest::captureArea(
            static_cast<int>(place.x()), static_cast<int>(place.y()), static_cast<int>(place.width()),
            static_cast<int>(place.height()), [&] { person.nudge(); }, why);
        EXPECT_FALSE(image.isNull()) << why.toStdString();
        if (!image.isNull()) kdetest::keep(image, name);
        return image;
    };
    // Covered: none of the window's colours shows at its place.
    const QImage before = shot("copy-0-covered");
    ASSERT_FALSE(before.isNull());
    EXPECT_NE(quadrants(before), realColours);

    // The copy: the window's stream on the floating surface, at the window's place.
    std::unique_ptr<Live> live = streamOf(screencast, *entryTitled("kde pinned")->number);
    ASSERT_TRUE(live);
    PipeWireVideoStream* video = live->video.get();
    copy.setPosition(place.origin);
    video->onFrame = [&](const PipeWireFrame& f) { copy.show(f); };
    ASSERT_TRUE(waitFor([&] { return copy.mapped(); })) << "the copy never showed a frame";

    QImage over;
    ASSERT_TRUE(waitFor([&] {
        over = shot("copy-1-over-the-cover");
        return !over.isNull() && quadrants(over) == realColours;
    })) << "the window's colours never showed at its place";
    // One copy of the pixels per frame shown.
    EXPECT_EQ(copy.pixelCopies(), video->framesReceived());
    // The whole workspace, for a person to look at.
    {
        QString why;
        QImage desk = kdetest::captureArea(
            0, 0, 1280, 720, [&] { person.nudge(); }, why);
        if (!desk.isNull()) kdetest::keep(desk, "copy-2-workspace");
    }

    // A click on the copy reaches the copy, at the point of the window
    // clicked; the front window keeps the keyboard.
    std::optional<Point> clicked;
    copy.onPointerButton = [&](Point at, std::uint32_t button, bool pressed) {
        if (pressed && button == 0x110) clicked = at;
    };
    person.click(place.x() + 40, place.y() + 30);
    ASSERT_TRUE(waitFor([&] { return clicked.has_value(); })) << "the copy never saw the click";
    EXPECT_NEAR(clicked->x, 40, 1);
    EXPECT_NEAR(clicked->y, 30, 1);
    connection_->roundtrip();
    QCoreApplication::processEvents();
    ASSERT_NE(services_->workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(services_->workspace.frontmostApplication()->processIdentifier, cover);

    // Stepping aside: hidden, the place shows the cover again.
    copy.hide();
    ASSERT_TRUE(waitFor([&] {
        QImage image = shot("copy-3-hidden");
        return !image.isNull() && quadrants(image) == quadrants(before);
    })) << "the hidden copy stayed on screen";

    // Shown again with the window's next picture (every colour one quadrant on).
    ASSERT_EQ(::kill(target.pid(), SIGHUP), 0);
    const std::vector<QRgb> turned = {0x0000ffu, 0xff0000u, 0xffff00u, 0x00ff00u};
    ASSERT_TRUE(waitFor([&] {
        QImage image = shot("copy-4-shown-again");
        return !image.isNull() && quadrants(image) == turned;
    })) << "the copy did not come back with the new picture";
    target.end();
}

class Lines : public DiagnosticLog {
public:
    bool isEnabled() const override { return true; }
    std::string all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

protected:
    // From the accessibility queue as well as the main thread.
    void write(const std::string& line) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += line + "\n";
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The copy's accessibility route of the cases: the tree, its queue, the
// windows' frames and the input on them, with a log the cases read.
struct AccessibleRoute {
    AccessibleRoute(KdeWindowSource& windows, MainLoop& loop)
        : frames(windows),
          input(
              log, loop, [this]() -> SerialQueue& { return queue; }, frames) {
        frames.setInWindowTree(&tree);
    }
    // Asks on the queue, again and again, until the window's frame shows in
    // the tree (a program joins the accessibility bus a moment after its
    // window shows); false when it did not in time.
    bool frameShows(const std::function<bool(const std::function<bool()>&)>& waitFor, ProcessID pid, WindowID number) {
        lookup = 0;
        return waitFor([&] {
            int idle = 0;
            if (lookup.compare_exchange_strong(idle, 1))
                queue.async([this, pid, number] { lookup = frames.inWindowFrame(pid, number) ? 2 : 0; });
            return lookup == 2;
        });
    }

    Lines log;
    AccessibilityStatusSwitch accessibilityOn{log};
    // The tree is used on the accessibility queue only (the first thread to use it owns it).
    AtspiTree tree;
    // A lookup on the queue: 0 none asked, 1 asked, 2 found; made before the queue, so it outlives its tasks.
    std::atomic<int> lookup{0};
    ThreadSerialQueue queue{"kde accessibility"};
    KdeAccessibleWindows frames;
    AtspiAccessibleInput input;
};

TEST_F(KdeWindowsTest, AClickOnTheCopyPressesTheCoveredWindowsButtonThroughAccessibility) {
    AccessibleRoute route(*windows_, loop_);
    Lines& log = route.log;
    KdeAccessibleWindows& frames = route.frames;
    AtspiAccessibleInput& input = route.input;
    KdeScreencast screencast(*connection_);
    KdeFloatingSurface copy(*connection_);
    KdeFakeInput person;
    ASSERT_TRUE(screencast.available() && copy.available() && person.ready());

    // GTK 3 on Wayland: its "Click me" button takes the top 60 pixels.
    const std::string clicks = std::string(std::getenv("LOFTWING_KDE_SESSION")) + "/gtk-clicks.log";
    const pid_t gtk = start({kdetest::fixture("lw_forward_gtk"), "--title", "kde accessible", "--log", clicks,
                             "--geometry", "400x300+0+0"},
                            {{"GDK_BACKEND", "wayland"}})
                          .pid();
    ASSERT_TRUE(waitFor([&] { return entryTitled("kde accessible").has_value(); })) << "the list holds:" << listed();
    const pid_t cover = start({kdetest::fixture("lw_forward_qt"), "--title", "kde cover", "--geometry", "1200x700+0+0"},
                              {{"QT_QPA_PLATFORM", "wayland"}})
                            .pid();
    ASSERT_TRUE(waitUntilCovered("kde cover", cover, "kde accessible"))
        << "the cover never stood over the window; the list holds:" << listed();
    const WindowListEntry pinned = *entryTitled("kde accessible");
    const Rect place = *pinned.bounds;
    auto wait = [this](const std::function<bool()>& condition) { return waitFor(condition); };
    ASSERT_TRUE(route.frameShows(wait, gtk, *pinned.number))
        << "the window's frame never showed in the accessibility tree";

    std::unique_ptr<Live> live = streamOf(screencast, *pinned.number);
    ASSERT_TRUE(live);
    PipeWireVideoStream* video = live->video.get();
    copy.setPosition(place.origin);
    video->onFrame = [&](const PipeWireFrame& f) { copy.show(f); };
    ASSERT_TRUE(waitFor([&] { return copy.mapped(); }));

    // The copy's point is the window's: it stands at the window's place at its size.
    copy.onPointerButton = [&](Point at, std::uint32_t button, bool pressed) {
        if (!pressed || button != 0x110) return;
        const Point screen{place.x() + at.x, place.y() + at.y};
        if (auto surface = frames.surfacePoint(*pinned.number, screen)) input.press(gtk, *pinned.number, *surface);
    };
    person.click(place.x() + place.width() / 2, place.y() + 30);
    ASSERT_TRUE(waitFor([&] { return contents(clicks).find("clicked") != std::string::npos; }))
        << "the covered button was not pressed; the log says:\n"
        << log.all();
    // The route's line follows once the action was done.
    EXPECT_TRUE(waitFor([&] { return log.all().find("axinput: click at") != std::string::npos; })) << log.all();
    // The front window kept the keyboard.
    connection_->roundtrip();
    QCoreApplication::processEvents();
    ASSERT_NE(services_->workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(services_->workspace.frontmostApplication()->processIdentifier, cover);
}

// The last "scroll <value> ..." line of the scroll fixture's output.
std::optional<int> lastScroll(const std::string& output) {
    const auto at = output.rfind("scroll ");
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(output.c_str() + at + 7);
}

TEST_F(KdeWindowsTest, TheEventPosterClicksAndScrollsCoveredNativeWindowsThroughAccessibility) {
    AccessibleRoute route(*windows_, loop_);
    Lines& log = route.log;
    KdeEventPoster poster(loop_, log, route.frames, route.input);

    // GTK 3 on Wayland: a button on the top 60 pixels, and a long list to scroll.
    const std::string session = std::getenv("LOFTWING_KDE_SESSION");
    const std::string clicks = session + "/gtk-poster-clicks.log", scrolls = session + "/gtk-poster-scrolls.log";
    const pid_t gtk = start({kdetest::fixture("lw_forward_gtk"), "--title", "kde posted", "--log", clicks, "--geometry",
                             "400x300+0+0"},
                            {{"GDK_BACKEND", "wayland"}})
                          .pid();
    const pid_t list = start({"sh", "-c", "exec \"$0\" list > \"$1\"", kdetest::fixture("lw_scroll_gtk"), scrolls},
                             {{"GDK_BACKEND", "wayland"}})
                           .pid();
    ASSERT_TRUE(waitFor([&] { return entryTitled("kde posted") && entryTitled("lw_scroll_gtk list"); }))
        << "the list holds:" << listed();
    const pid_t cover = start({kdetest::fixture("lw_forward_qt"), "--title", "kde cover", "--geometry", "1200x700+0+0"},
                              {{"QT_QPA_PLATFORM", "wayland"}})
                            .pid();
    ASSERT_TRUE(waitUntilCovered("kde cover", cover, "kde posted"));
    ASSERT_TRUE(waitUntilCovered("kde cover", cover, "lw_scroll_gtk list"));
    const WindowListEntry button = *entryTitled("kde posted"), scrolled = *entryTitled("lw_scroll_gtk list");
    auto wait = [this](const std::function<bool()>& condition) { return waitFor(condition); };
    for (const auto& [pid, entry] : {std::pair{gtk, button}, {list, scrolled}})
        ASSERT_TRUE(route.frameShows(wait, pid, *entry.number))
            << "a window's frame never showed in the accessibility tree";

    // A click, as the core posts it: a press and a release at the point of
    // the screen (the compositor's coordinates) where the copy shows it.
    auto source = poster.createEventSource(EventSourceState::CombinedSession);
    auto post = [&](pid_t pid, const WindowListEntry& entry, std::optional<SyntheticEvent> e) {
        ASSERT_TRUE(e.has_value());
        e->setIntegerValueField(EventField::TargetWindowNumber, *entry.number);
        poster.postToPid(pid, *e);
    };
    const Point onButton{button.bounds->x() + button.bounds->width() / 2, button.bounds->y() + 30};
    post(gtk, button, poster.createMouseEvent(source, EventType::LeftMouseDown, onButton, MouseButton::Left));
    post(gtk, button, poster.createMouseEvent(source, EventType::LeftMouseUp, onButton, MouseButton::Left));
    ASSERT_TRUE(waitFor([&] { return contents(clicks).find("clicked") != std::string::npos; }))
        << "the covered button was not pressed; the log says:\n"
        << log.all();
    EXPECT_NE(log.all().find("input route: wid=" + std::to_string(*button.number) + " pid=" + std::to_string(gtk)),
              std::string::npos)
        << log.all();

    // Three lines of the wheel down, at a point of the list: the scroll route
    // gets the pixels and the point of the window's surface, and by default
    // looks for the element under it in the program's tree.
    ASSERT_TRUE(waitFor([&] { return lastScroll(contents(scrolls)).has_value(); })) << "the list never said its place";
    auto wheel = [&](Point at, std::int32_t lines) {
        auto e = poster.createScrollWheelEvent(source, ScrollUnit::Line, 2, lines, 0, 0);
        ASSERT_TRUE(e.has_value());
        e->setLocation(at);
        post(list, scrolled, e);
    };
    const Point inList{scrolled.bounds->x() + 100, scrolled.bounds->y() + 150};
    ASSERT_TRUE(scrolled.bounds->x() != 0 || scrolled.bounds->y() != 0)
        << "the list stands at the origin, where a screen point is its surface point";
    wheel(inList, -3);
    const std::string lookedUp = "axinput: scroll at 100,150 in wid=" + std::to_string(*scrolled.number);
    ASSERT_TRUE(waitFor([&] { return log.all().find(lookedUp) != std::string::npos; }))
        << "the wheel never reached the list's tree at its surface point; the log says:\n"
        << log.all();
    struct Routed {
        ProcessID pid;
        WindowID window;
        double dx, dy;
        Point at;
    };
    std::vector<Routed> routed;
    poster.setAccessibilityScroll([&](ProcessID pid, WindowID window, double dx, double dy, Point at) {
        routed.push_back({pid, window, dx, dy, at});
    });
    wheel(inList, -3);
    wheel({inList.x + 10, inList.y}, 2);
    ASSERT_EQ(routed.size(), 2u);
    EXPECT_EQ(routed[0].pid, list);
    EXPECT_EQ(routed[0].window, *scrolled.number);
    EXPECT_EQ(routed[0].dy, -3 * KdeEventPoster::kPointsPerLine);
    EXPECT_EQ(routed[0].dx, 0);
    EXPECT_EQ(routed[0].at, (Point{100, 150}));
    EXPECT_EQ(routed[1].dy, 2 * KdeEventPoster::kPointsPerLine);
    EXPECT_EQ(routed[1].at, (Point{110, 150}));
    // The route's line is said once per window.
    const std::string all = log.all();
    const std::string line = "input route: wid=" + std::to_string(*button.number);
    EXPECT_EQ(all.find(line), all.rfind(line)) << all;
    // The front window kept the keyboard throughout.
    connection_->roundtrip();
    QCoreApplication::processEvents();
    ASSERT_NE(services_->workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(services_->workspace.frontmostApplication()->processIdentifier, cover);
}

}  // namespace
}  // namespace loftwing
