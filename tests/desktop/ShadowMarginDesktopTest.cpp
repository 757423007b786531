// Windows that draw their own shadow. Under a compositing window manager GTK 3
// draws a transparent shadow around a window with its own title bar and
// announces the margin in _GTK_FRAME_EXTENTS. The margin's arithmetic on its
// own, then a real GTK 3 window under xfwm4's compositor: its copy shows the
// window as it looks, with no black margin, and a click on the copy lands at
// the same point of the window as a click on the window itself.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"
#include "ProgramInProcess.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/panel/X11Panel.h"
#include "backends/x11/windows/X11ShadowMargin.h"
#include "loftwing/overlay/WindowOverlay.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace loftwing::desktop {
namespace {

TEST(X11ShadowMargin, FourCardinalsThatLeaveAVisibleAreaAreTheMarginAndFrameTheVisibleArea) {
    constexpr std::uint32_t kHuge = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::optional<std::vector<std::uint32_t>> items;
        int width, height;
        X11ShadowMargin margin;
    } cases[] = {
        {std::vector<std::uint32_t>{26, 26, 23, 29}, 452, 389, {26, 26, 23, 29}},
        {std::vector<std::uint32_t>{0, 0, 0, 0}, 452, 389, {}},
        // One pixel left over on each axis is still a window.
        {std::vector<std::uint32_t>{100, 99, 0, 49}, 200, 50, {100, 99, 0, 49}},
        // Nothing, or nothing left, is no margin at all.
        {std::nullopt, 452, 389, {}},
        {std::vector<std::uint32_t>{100, 100, 0, 0}, 200, 50, {}},
        {std::vector<std::uint32_t>{0, 0, 25, 25}, 200, 50, {}},
        {std::vector<std::uint32_t>{kHuge, kHuge, kHuge, kHuge}, 200, 50, {}},
        {std::vector<std::uint32_t>{1, 2, 3, 4}, 0, 0, {}},
        // Too few items; past the fourth, none counts.
        {std::vector<std::uint32_t>{26, 26, 23}, 452, 389, {}},
        {std::vector<std::uint32_t>{26, 26, 23, 29, 1}, 452, 389, {26, 26, 23, 29}},
    };
    for (const Case& c : cases) {
        const X11ShadowMargin m = X11ShadowMargin::fromItems(c.items, c.width, c.height);
        EXPECT_EQ(m, c.margin) << (c.items ? c.items->size() : 0) << " items, " << c.width << "x" << c.height << ": "
                               << m.left << " " << m.right << " " << m.top << " " << m.bottom;
    }

    const X11ShadowMargin m{26, 20, 23, 29};
    const Rect client(174, 177, 452, 389);
    EXPECT_EQ(m.visible(client), Rect(200, 200, 406, 337));
    EXPECT_EQ(m.around(m.visible(client)), client);
    EXPECT_EQ(X11ShadowMargin{}.visible(client), client);
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A display managed by xfwm4 with its compositor, the environment and the
// program on it. (xfwm4 started over openbox with --replace leaves
// _NET_CLIENT_LIST_STACKING empty: it must manage the display from the start.)
using Pixels = std::vector<std::uint8_t>;

// Whether the screen's pixel at byte i is the window's own (premultiplied)
// over what is behind it, to within 2 in each channel: nothing when it is,
// else what differs, at (x, y).
std::string pixelMismatch(const Pixels& screen, const Pixels& own, const Pixels& behind, std::size_t i, int x, int y) {
    for (int channel = 0; channel < 3; ++channel) {
        const int expected = own[i + channel] + (255 - own[i + 3]) * behind[i + channel] / 255;
        if (std::abs(screen[i + channel] - expected) <= 2) continue;
        std::ostringstream s;
        s << "at (" << x << ", " << y << ") the copy shows " << int(screen[i + 2]) << "," << int(screen[i + 1]) << ","
          << int(screen[i]) << ", the window " << int(own[i + 2]) << "," << int(own[i + 1]) << "," << int(own[i])
          << " alpha " << int(own[i + 3]) << " over " << int(behind[i + 2]) << "," << int(behind[i + 1]) << ","
          << int(behind[i]);
        return s.str();
    }
    return {};
}

// Along the edges of a w x h image: counts the black pixels of the screen
// in black and, while mismatch is empty, compares the screen's pixels with
// pixelMismatch, keeping the first difference in mismatch.
void compareEdges(const Pixels& screen, const Pixels& own, const Pixels& behind, int w, int h, std::string& mismatch,
                  int& black) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x != 0 && y != 0 && x != w - 1 && y != h - 1) continue;
            const std::size_t i = (std::size_t(y) * w + x) * 4;
            if (screen[i] < 0x20 && screen[i + 1] < 0x20 && screen[i + 2] < 0x20) ++black;
            if (mismatch.empty()) mismatch = pixelMismatch(screen, own, behind, i, x, y);
        }
    }
}

class CompositedShadowTest : public DesktopTest {
protected:
    WindowManager windowManager() const override { return WindowManager::None; }
    bool wantsEnvironment() const override { return false; }

    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        // xfwm4 reads its settings through xfconf, which needs a session bus:
        // one of the test's own.
        const auto address = session->startSessionBus();
        ASSERT_TRUE(address) << "the session bus did not start (see " << dir << "/dbus-daemon.log)";
        ASSERT_GT(session->launch({"xfwm4", "--compositor=on", "--sm-client-disable"}, "xfwm4",
                                  {"DBUS_SESSION_BUS_ADDRESS=" + *address, "NO_AT_BRIDGE=1"}),
                  0);
        // Ready once it announces itself as the program needs and composites.
        std::unique_ptr<XConnection> x;
        std::string problem;
        ASSERT_TRUE(waitFor(
            [&] {
                if (!compositing()) return false;
                x = X11Environment::openDisplay("", problem);
                return x != nullptr;
            },
            20))
            << "xfwm4 did not start its compositor (see " << dir << "/xfwm4.log): " << problem;
        env = std::make_unique<X11Environment>(std::move(x));
        program.launch(rt());
        ASSERT_TRUE(waitForLogMessage("Launched successfully"));
    }
    void TearDown() override {
        program.terminate();
        DesktopTest::TearDown();
    }

    // A compositing manager holds the screen's _NET_WM_CM_S0 selection.
    bool compositing() {
        xcb_connection_t* c = session->connection();
        XReply<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, session->atom("_NET_WM_CM_S0")), nullptr));
        return r && r->owner != XCB_WINDOW_NONE;
    }
    std::vector<std::uint32_t> frameExtents(xcb_window_t w) {
        xcb_connection_t* c = session->connection();
        XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, session->atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr));
        std::vector<std::uint32_t> out;
        if (r && r->format == 32) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
            out.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
        }
        return out;
    }

    struct GtkWindow {
        pid_t pid = -1;
        xcb_window_t window = XCB_WINDOW_NONE;
        std::vector<std::uint32_t> extents;  // left, right, top, bottom
        Rect visible;                        // root coordinates
    };
    // The GTK 3 client with its own title bar (GTK_CSD), once it announced
    // its shadow margin; with no session bus to reach and no accessibility.
    GtkWindow startGtk(const std::string& log) {
        GtkWindow g;
        g.pid = session->launch({XvfbSession::fixture("lw_forward_gtk"), "--title", "Shadowed GTK", "--log", log,
                                 "--geometry", "400x300+200+200"},
                                "lw_forward_gtk",
                                {"GTK_CSD=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/no-session-bus",
                                 "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory"});
        EXPECT_TRUE(waitFor([&] {
            auto windows = g.pid < 0 ? std::vector<xcb_window_t>{} : session->clientsOf(g.pid);
            if (windows.empty()) return false;
            g.window = windows.front();
            g.extents = frameExtents(g.window);
            return g.extents.size() == 4 && g.extents[0] > 0 && g.extents[2] > 0;
        })) << "the GTK client drew no shadow margin";
        if (auto r = session->clientRect(g.window); r && g.extents.size() == 4)
            g.visible = Rect(r->x + g.extents[0], r->y + g.extents[2], r->width - g.extents[0] - g.extents[1],
                             r->height - g.extents[2] - g.extents[3]);
        return g;
    }

    // The pixels of a drawable's rectangle, 4 bytes each (blue, green, red, and alpha or padding).
    std::vector<std::uint8_t> image(xcb_drawable_t d, int x, int y, int width, int height) {
        return imageOf(session->connection(), d, x, y, width, height);
    }

    ProgramInProcess program;
};

TEST_F(CompositedShadowTest, TheCopyOfAGtkWindowShowsNoShadowMarginAndAClickOnItLandsWhereOnTheWindow) {
    // The cover first, shown before the GTK window maps above it. (xfwm4
    // sets _NET_CLIENT_LIST_STACKING only once it manages a second window,
    // so the cover is found in it only then.)
    ASSERT_GT(session->launch({XvfbSession::fixture("lw_fixture_client"), "--title", "Cover", "--log",
                               fixtureLog("Cover"), "--geometry", "480x400+160+150"},
                              "fixture-Cover"),
              0);
    ASSERT_TRUE(waitFor([&] {
        const auto lines = readLines(fixtureLog("Cover"));
        return std::find(lines.begin(), lines.end(), "w1 expose") != lines.end();
    })) << "the cover was never shown";
    const std::string log = dir + "/gtk.events";
    const GtkWindow g = startGtk(log);
    ASSERT_NE(g.window, 0u);
    ASSERT_FALSE(HasFailure());
    const Client cover{-1, windowNamed("Cover")};
    ASSERT_NE(cover.window, 0u);
    const int width = static_cast<int>(g.visible.width()), height = static_cast<int>(g.visible.height());
    ASSERT_TRUE(Rect(160, 150, 480, 400).contains(g.visible.origin) &&
                Rect(160, 150, 480, 400).contains({g.visible.maxX() - 1, g.visible.maxY() - 1}))
        << "the cover does not cover the GTK window";

    // Where GTK puts a point of its drawing area, learnt from a real click on
    // the window while nothing covers it.
    const int pointX = static_cast<int>(g.visible.x()) + 100;
    const int pointY = static_cast<int>(g.visible.maxY()) - 60;
    session->click(pointX, pointY);
    std::string press;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& line : readLines(log))
            if (line.rfind("press button=1 ", 0) == 0) press = line;
        return !press.empty();
    })) << "the GTK client took no real click";

    ASSERT_TRUE(focusForeign(g.window));
    program.delegate->togglePinFrontmostWindow();
    ASSERT_TRUE(program.delegate->tracker().isPinned(g.window));
    ASSERT_TRUE(focus(cover.window));
    ASSERT_TRUE(waitFor([&] { return program.copyInFront(g.window); })) << "the copy did not come to the front";

    // The copy lies over the visible window, margin excluded.
    const X11Panel* panel = program.panelOf(g.window);
    ASSERT_NE(panel, nullptr);
    const auto placed = geometryOf(session->connection(), panel->window());
    ASSERT_TRUE(placed);
    EXPECT_EQ(Rect(placed->x, placed->y, placed->width, placed->height), g.visible)
        << "the copy is " << placed->width << "x" << placed->height << "+" << placed->x << "+" << placed->y
        << ", the visible window " << width << "x" << height << "+" << g.visible.x() << "+" << g.visible.y();

    // Along every edge of the copy the screen shows the window's own pixels
    // there over what is behind the copy, the cover: the window's pixels are
    // premultiplied, and what it leaves transparent (the title bar's rounded
    // corners) shows the cover. No black, which is what the margin was.
    const auto coverRect = session->clientRect(cover.window);
    ASSERT_TRUE(coverRect);
    std::string mismatch;
    int black = 0;
    const auto edgesMatch = [&] {
        const int w = placed->width, h = placed->height;
        const auto screen = image(session->root(), placed->x, placed->y, w, h);
        const auto own = image(g.window, int(g.extents[0]), int(g.extents[2]), width, height);
        const auto behind = image(cover.window, placed->x - coverRect->x, placed->y - coverRect->y, w, h);
        const std::size_t bytes = std::size_t(w) * h * 4;
        if (screen.size() != bytes || behind.size() != bytes) return false;
        black = 0;
        mismatch = w == width && h == height && own.size() == bytes ? ""
                                                                    : "the copy and the visible window differ in size";
        compareEdges(screen, own, behind, w, h, mismatch, black);
        return mismatch.empty();
    };
    EXPECT_TRUE(waitFor(edgesMatch, 5)) << mismatch;
    EXPECT_EQ(black, 0) << "black pixels along the copy's edges";
    saveScreenshot("gtk-shadow-copy");

    // A click on the copy reaches the same point of the window, and the
    // window stays behind the cover.
    session->click(pointX, pointY);
    EXPECT_TRUE(waitFor([&] {
        const auto lines = readLines(log);
        return std::count(lines.begin(), lines.end(), press) == 2;
    })) << "expected a second \""
        << press << "\"";
    EXPECT_EQ(session->activeWindow(), cover.window);
    EXPECT_TRUE(program.copyInFront(g.window));
}

}  // namespace
}  // namespace loftwing::desktop
