// Where the floating copy stands among other programs' windows: the
// placement rule on its own, then real windows of other clients under
// openbox, and stepping behind under Mutter, a compositing manager.
#include "OverlayProgramTest.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/windows/X11RootStack.h"
#include "loftwing/pins/WindowDetector.h"

namespace loftwing::desktop {
namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF, kCyan = 0x00FFFF;

// --- The placement rule on stacks written as letters, bottom to top: o an
// application window, a a window that stays above, h a hidden one, s the
// panel placed, p our other front panel.

using Role = X11RootStack::Role;
using Order = X11RootStack::Order;

std::vector<X11RootStack::Entry> stackOf(const std::string& letters) {
    std::vector<X11RootStack::Entry> out;
    for (char ch : letters) {
        const Role role = ch == 'o' ? Role::Ordinary : ch == 'a' ? Role::Above : ch == 'h' ? Role::Hidden : Role::Panel;
        out.push_back({static_cast<xcb_window_t>(ch), role});
    }
    return out;
}

// The stack after the moves, as the server would restack it.
std::string afterMoves(std::string letters, const std::vector<X11RootStack::Move>& moves) {
    for (const auto& m : moves) {
        const char w = static_cast<char>(m.window);
        letters.erase(letters.find(w), 1);
        if (m.sibling == XCB_WINDOW_NONE) {
            letters.push_back(w);
            continue;
        }
        const std::size_t at = letters.find(static_cast<char>(m.sibling));
        letters.insert(m.mode == XCB_STACK_MODE_ABOVE ? at + 1 : at, 1, w);
    }
    return letters;
}

struct PlacementCase {
    const char* before;
    Order order;
    const char* after;
};

TEST(CopyPlacement, PanelsStandInOneRunAboveTheTopmostApplicationWindowAndBelowWhatStaysAbove) {
    const PlacementCase cases[] = {
        {"osa", Order::Keep, "osa"},    // in place under a popup: nothing is sent
        {"oas", Order::Keep, "osa"},    // over a popup: beneath it
        {"so", Order::Keep, "os"},      // under a raised window: over it
        {"ohsa", Order::Keep, "ohsa"},  // hidden windows do not count
        {"aoas", Order::Keep, "aosa"},  // only what is over the topmost application window counts
        {"opsa", Order::Keep, "opsa"},  // our other panel beneath it in the run
        {"opas", Order::Keep, "opsa"},
        {"psoa", Order::Keep, "opsa"},  // both under a raised window: both go, in their order
        {"spoa", Order::Keep, "ospa"},
        {"oasp", Order::Keep, "ospa"},
        {"ospa", Order::Top, "opsa"},  // coming forward: over our other panels
        {"opsa", Order::Top, "opsa"},
        {"psoa", Order::Top, "opsa"},
        {"opsa", Order::Bottom, "ospa"},  // behind our other panels, still over the windows
        {"ospa", Order::Bottom, "ospa"},
        {"sa", Order::Keep, "sa"},  // no application window: below what stays above
        {"as", Order::Keep, "sa"},
        {"aps", Order::Keep, "psa"},
        {"s", Order::Keep, "s"},
    };
    for (const auto& c : cases) {
        const auto moves = X11RootStack::placeInFront(stackOf(c.before), 's', c.order);
        EXPECT_EQ(afterMoves(c.before, moves), c.after) << c.before << " order " << static_cast<int>(c.order);
        if (std::string(c.before) == c.after) {
            EXPECT_TRUE(moves.empty()) << c.before << " needs no request";
        }
    }
}

class StackingTest : public OverlayProgramTest {
protected:
    // Waits until the tracker has brought the copy of `pinned` to the front
    // this many times more, every 0.35 s.
    bool waitForReassertions(xcb_window_t pinned, long more) {
        const std::string line = "overlay: reasserting front order wid=" + wid(pinned);
        const long before = logCount(line);
        return waitFor([&] { return logCount(line) >= before + more; }, 20);
    }
    std::pair<int, int> middleOf(xcb_window_t w) {
        auto r = session->clientRect(w);
        return r ? std::pair{r->x + r->width / 2, r->y + r->height / 2} : std::pair{-1, -1};
    }
};

struct OtherWindow {
    const char* name;
    PlainWindow::Kind kind;
};
void PrintTo(const OtherWindow& w, std::ostream* os) { *os << w.name; }

class AnotherProgramsWindowTest : public StackingTest, public ::testing::WithParamInterface<OtherWindow> {};

// Another program's popup menu, dock or notification opened over the copy
// after it showed stays above it while the tracker reasserts the copy
// (six times: two seconds), and the copy stays above the window that covers
// its target.
TEST_P(AnotherProgramsWindowTest, StaysAboveTheCopyWhichStaysAboveItsCover) {
    pinAndCover();
    if (HasFatalFailure()) return;
    const xcb_window_t panel = panelOf(target.window)->window();
    PlainWindow other(*session, rect.x + 40, rect.y + 40, 120, 90, kMagenta, GetParam().name, GetParam().kind);
    ASSERT_TRUE(waitFor([&] { return session->isViewable(other.id); }));
    const auto [ox, oy] = middleOf(other.id);
    ASSERT_TRUE(waitFor([&, x = ox, y = oy] { return session->pixel(x, y) == kMagenta; }));

    ASSERT_TRUE(waitForReassertions(target.window, 6));
    EXPECT_GT(stackIndex(c(), session->topLevelOf(other.id)), stackIndex(c(), panel));
    EXPECT_EQ(session->pixel(ox, oy), kMagenta);
    EXPECT_TRUE(panelAbove(cover.window));
    // The quadrant under the xterm still shows through the copy.
    auto [yx, yy] = quadrant(3, 3);
    EXPECT_EQ(session->pixel(yx, yy), kYellow);
    saveScreenshot(std::string("stacking-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnotherProgramsWindowTest,
                         ::testing::Values(OtherWindow{"PopupMenu", PlainWindow::Kind::PopupMenu},
                                           OtherWindow{"Dock", PlainWindow::Kind::Dock},
                                           OtherWindow{"Notification", PlainWindow::Kind::Notification}),
                         [](const auto& test) { return std::string(test.param.name); });

// Two copies under another program's popup: the tracker's reassertions
// restack neither of them (no request at all), and they keep their order
// when a new window comes up over both.
TEST_F(StackingTest, TwoCopiesKeepTheirOrderAndAreNotRestackedWhileInPlace) {
    target = startFixture("Target", {"--geometry", "400x300+100+100"});
    Client second = startFixture("Second", {"--geometry", "400x300+300+250"});
    cover = startXterm("Cover");
    ASSERT_NE(second.window, 0u);
    ASSERT_NE(cover.window, 0u);
    ASSERT_TRUE(focus(cover.window));
    // The pin command toggles a single copy; the second one is pinned as the
    // tracker is asked to directly.
    for (xcb_window_t w : {target.window, second.window}) {
        ASSERT_TRUE(focusForeign(w));
        auto front = WindowDetector::getFrontmostForeignWindow(rt());
        ASSERT_TRUE(front && front->windowID == w);
        program.delegate->tracker().pin(*front);
        ASSERT_TRUE(waitFor([&] { return program.delegate->tracker().isPinned(w); }));
    }
    ASSERT_TRUE(focus(cover.window));
    ASSERT_TRUE(waitFor([&] { return panelOf(target.window) && panelOf(target.window)->isMapped(); }));
    ASSERT_TRUE(waitFor([&] { return panelOf(second.window) && panelOf(second.window)->isMapped(); }));
    const xcb_window_t a = panelOf(target.window)->window(), b = panelOf(second.window)->window();
    ASSERT_TRUE(waitFor([&] {
        return panelAbove(cover.window) && stackIndex(c(), b) > stackIndex(c(), session->topLevelOf(cover.window));
    }));
    ASSERT_TRUE(waitForReassertions(target.window, 2));
    const bool aBelowB = stackIndex(c(), a) < stackIndex(c(), b);

    PlainWindow popup(*session, 350, 280, 100, 80, kMagenta, "PopupMenu", PlainWindow::Kind::PopupMenu);
    ASSERT_TRUE(waitFor([&] { return session->isViewable(popup.id); }));
    // Each panel's stacking changes come to the harness as ConfigureNotify.
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t w : {a, b}) xcb_change_window_attributes(c(), w, XCB_CW_EVENT_MASK, &structure);
    syncConnection(c());
    while (XReply<xcb_generic_event_t> e{xcb_poll_for_event(c())}) continue;
    ASSERT_TRUE(waitForReassertions(target.window, 6));
    ASSERT_TRUE(waitForReassertions(second.window, 1));
    syncConnection(c());
    int restacks = 0;
    while (XReply<xcb_generic_event_t> e{xcb_poll_for_event(c())})
        if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) ++restacks;
    EXPECT_EQ(restacks, 0);
    EXPECT_GT(stackIndex(c(), popup.id), std::max(stackIndex(c(), a), stackIndex(c(), b)));
    EXPECT_EQ(stackIndex(c(), a) < stackIndex(c(), b), aBelowB);

    // A new window of another program comes up and is focused: both copies
    // stand over it, in the same order. (Not one of the harness's own: this
    // process is the program, and the copies step behind its own windows.)
    Client fresh = startFixture("Fresh", {"--geometry", "300x200+250+200"});
    ASSERT_NE(fresh.window, 0u);
    ASSERT_TRUE(focus(fresh.window));
    EXPECT_TRUE(waitFor([&] {
        const int top = stackIndex(c(), session->topLevelOf(fresh.window));
        return stackIndex(c(), a) > top && stackIndex(c(), b) > top;
    }));
    ASSERT_TRUE(waitForReassertions(target.window, 2));
    EXPECT_EQ(stackIndex(c(), a) < stackIndex(c(), b), aBelowB);
    EXPECT_GT(stackIndex(c(), popup.id), std::max(stackIndex(c(), a), stackIndex(c(), b)));
    saveScreenshot("stacking-two-copies");
}

class MutterOverlayTest : public OverlayProgramTest {
protected:
    WindowManager windowManager() const override { return WindowManager::Mutter; }
};

// Mutter paints override-redirect windows above every managed window, so a
// copy lowered beneath the real window would still be seen over it, with a
// picture that no longer changes.
TEST_F(MutterOverlayTest, AfterASuperClickTheCopyStepsBehindAndIsNoLongerSeen) {
    pinAndCover();
    if (HasFatalFailure()) return;
    X11Panel* panel = panelOf(target.window);
    ASSERT_TRUE(superClickSwitchesToTheRealWindow());
    EXPECT_TRUE(waitFor([&] { return !panel->isMapped(); }));
    EXPECT_TRUE(panel->isVisible());

    // The real window moves away; where it was, nothing of it shows any more.
    moveTarget(700, 600);
    ASSERT_TRUE(waitFor([&] {
        auto r = session->clientRect(target.window);
        return r && r->x != rect.x;
    }));
    const int oldX = rect.x + 20, oldY = rect.y + 20;  // red, and outside the xterm
    EXPECT_TRUE(waitFor([&] { return session->pixel(oldX, oldY) != kRed; }));
    saveScreenshot("mutter-behind");

    // Another window comes to the front: so does the copy, at the real window's new place.
    ASSERT_TRUE(focus(cover.window));
    EXPECT_TRUE(waitFor([&] { return panel->isMapped(); }));
    EXPECT_TRUE(waitFor([&] {
        auto r = session->clientRect(target.window);
        return r && showsQuadrants(*r);
    }));
    saveScreenshot("mutter-front-again");
}

}  // namespace
}  // namespace loftwing::desktop
