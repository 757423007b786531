// The floating copy end to end on a real display: the program's delegate
// with the real overlays on the X11 services, a real window pinned, covered,
// activated, resized and moved through its copy with the pointer (XTest),
// closed. What the copy shows is read from the screen.
#include "OverlayProgramTest.h"

#include "backends/x11/connection/XReply.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/overlay/WindowOverlay.h"
#include "loftwing/overlay/WindowOverlayFactory.h"
#include "platform/desktop/Application.h"

#include <X11/keysym.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace loftwing::desktop {
namespace {

class OverlayTest : public OverlayProgramTest {};

TEST_F(OverlayTest, ACoveredPinnedWindowShowsThroughItsCopyAndAClickOnTheCopyLeavesTheFocusAlone) {
    pinAndCover();
    // The xterm covers the right half of the target, yet every quadrant shows.
    EXPECT_TRUE(showsQuadrants(rect));
    EXPECT_TRUE(panelAbove(cover.window));
    EXPECT_EQ(session->activeWindow(), cover.window);
    saveScreenshot("overlay-covered");

    // A click on the picture goes to the target at the same point, and
    // nothing is activated.
    const long before = syntheticPresses();
    auto [x, y] = quadrant(1, 1);
    session->click(x, y);
    EXPECT_TRUE(waitFor([&] { return syntheticPresses() > before; }));
    const std::string at = "x=" + std::to_string(x - rect.x) + " y=" + std::to_string(y - rect.y) + " ";
    auto lines = fixtureEvents();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                                return l.find("button-press") != std::string::npos && l.find(at) != std::string::npos;
                            }))
        << "no press at " << at;
    // Any activation the click might have asked for has been answered.
    ASSERT_TRUE(settle(cover.window));
    EXPECT_EQ(session->activeWindow(), cover.window);
    // The window manager may restack the cover as it answers; the copy's
    // next reassertion puts it above again.
    program.delegate->tracker().reconcilePinnedWindowOrder();
    EXPECT_TRUE(panelAbove(cover.window));
}

TEST_F(OverlayTest, TheCopyStepsBehindWhenTheTargetIsActivatedAndComesBackWhenAnotherWindowIs) {
    pinAndCover();
    X11Panel* panel = panelOf(target.window);

    // A Super-click on the copy switches to the real window.
    ASSERT_TRUE(superClickSwitchesToTheRealWindow());
    // The window manager raises the real window over the copy at once; the
    // copy steps behind once the program sees the real window in front.
    EXPECT_TRUE(waitFor([&] { return panel->level() < 0 && !panelAbove(target.window); }));
    EXPECT_TRUE(panel->isMapped());  // behind, with its last picture
    // Its stream stopped: the capture lets the window go once it has lingered.
    EXPECT_TRUE(
        waitFor([&] { return !env->capture().isCapturing(target.window); }, X11CaptureService::lingerSeconds + 5));

    // Another window comes to the front: so does the copy.
    ASSERT_TRUE(focus(cover.window));
    EXPECT_TRUE(waitFor([&] { return program.copyInFront(target.window); }));
    EXPECT_TRUE(waitFor([&] { return panelAbove(cover.window); }));
    EXPECT_TRUE(waitFor([&] { return showsQuadrants(rect); }));
    EXPECT_GE(panel->level(), 0);

    // And the target activated the way a taskbar does it sends it behind again.
    session->requestActivate(target.window);
    EXPECT_TRUE(waitFor([&] { return logCount("overlay: sendBehind wid=") == 2; }));
    EXPECT_TRUE(waitFor([&] { return !panelAbove(target.window); }));
}

TEST_F(OverlayTest, TheResizeGripResizesTheCopyNeverBelowTheMinimumAndTheCopyKeepsItsSizeWhenTheTargetMoves) {
    pinAndCover();
    const int right = rect.x + rect.width, bottom = rect.y + rect.height;

    // The grip shows while the pointer is near the corner: a darkened square over the yellow.
    const int gx = right - 20, gy = bottom - 20;
    pointerTo(*session, quadrant(2, 2).first, quadrant(2, 2).second);
    ASSERT_TRUE(settle());  // the copy has had the pointer's motion
    EXPECT_EQ(session->pixel(gx, gy), kYellow);
    pointerTo(*session, right - 10, bottom - 10);
    auto darkened = [&] {
        auto p = session->pixel(gx, gy);
        if (!p) return false;
        const std::uint32_t r = (*p >> 16) & 0xff, g = (*p >> 8) & 0xff, b = *p & 0xff;
        return r > 150 && r < 215 && g > 150 && g < 215 && b < 40;
    };
    EXPECT_TRUE(waitFor(darkened, 3));
    saveScreenshot("overlay-resize-grip");
    // While the grip shows, a new frame shows around it and under it: the
    // target turns its colours on, green comes to the bottom-right quarter.
    session->signal(target.pid, SIGHUP);
    EXPECT_TRUE(waitFor([&] { return session->pixel(quadrant(3, 3).first, quadrant(3, 3).second) == kGreen; }));
    EXPECT_TRUE(waitFor([&] {
        auto p = session->pixel(gx, gy);
        if (!p) return false;
        const std::uint32_t r = (*p >> 16) & 0xff, g = (*p >> 8) & 0xff, b = *p & 0xff;
        return r < 40 && g > 150 && g < 215 && b < 40;
    }));
    EXPECT_EQ(session->pixel(right - 40, bottom - 40), kGreen) << "beside the grip";
    // Three turns more bring the colours back (one signal at a time: they do not queue).
    for (std::uint32_t colour : {kRed, kBlue, kYellow}) {
        session->signal(target.pid, SIGHUP);
        ASSERT_TRUE(waitFor([&] { return session->pixel(quadrant(3, 3).first, quadrant(3, 3).second) == colour; }));
    }

    drag(right - 6, bottom - 6, right + 94, bottom + 54);
    EXPECT_TRUE(waitFor([&] {
        return panelRect() == XvfbSession::Rect{rect.x, rect.y, rect.width + 100, rect.height + 60};
    }));
    EXPECT_TRUE(waitFor([&] {
        return showsQuadrants(XvfbSession::Rect{rect.x, rect.y, rect.width + 100, rect.height + 60});
    }));

    // Towards the top-left, it stops at 320 × 220 and its top-left corner stays.
    drag(right + 94, bottom + 54, rect.x + 5, rect.y + 5);
    const XvfbSession::Rect smallest{rect.x, rect.y, 320, 220};
    EXPECT_TRUE(waitFor([&] { return panelRect() == smallest; }));
    EXPECT_TRUE(waitFor([&] { return showsQuadrants(smallest); }));

    // The target moves: the copy follows with its top-left corner and keeps its size.
    moveTarget(300, 400);
    XvfbSession::Rect moved{};
    ASSERT_TRUE(waitFor([&] {
        auto r = session->clientRect(target.window);
        if (!r || r->x == rect.x) return false;
        moved = *r;
        return true;
    }));
    EXPECT_TRUE(waitFor([&] { return panelRect() == XvfbSession::Rect{moved.x, moved.y, 320, 220}; }));
    EXPECT_EQ(moved.width, rect.width);  // the real window kept its size
    saveScreenshot("overlay-resized");
}

TEST_F(OverlayTest, TheMoveGripMovesTheCopyWhichThenStaysWhereTheUserPutIt) {
    pinAndCover();
    const int bottom = rect.y + rect.height;
    drag(rect.x + 6, bottom - 6, rect.x + 156, bottom + 74);
    const XvfbSession::Rect placed{rect.x + 150, rect.y + 80, rect.width, rect.height};
    EXPECT_TRUE(waitFor([&] { return panelRect() == placed; }));
    ASSERT_TRUE(settle());  // the release is handled

    // The drag is over: a click on the copy goes to the target again.
    const long before = syntheticPresses();
    session->click(placed.x + placed.width / 4, placed.y + placed.height / 4);
    EXPECT_TRUE(waitFor([&] { return syntheticPresses() > before; }));
    EXPECT_FALSE(logHasPrefix("overlay: switching to real window"));
    EXPECT_EQ(session->activeWindow(), cover.window);

    moveTarget(500, 500);
    ASSERT_TRUE(waitFor([&] {
        auto r = session->clientRect(target.window);
        return r && r->x != rect.x;
    }));
    // Two frame syncs (run now rather than waited for) leave the copy where it was put.
    overlayOf(target.window)->syncFrameWithTarget();
    overlayOf(target.window)->syncFrameWithTarget();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(panelRect() == placed);
}

TEST_F(OverlayTest, AfterScreenChangesTheCopyStaysOnItsTargetOrWhereTheUserPutItAndClicksStillReachTheTarget) {
    pinAndCover();
    long announced = 0;
    const auto announcements = rt().defaultCenter.addObserver(ApplicationNotification::DidChangeScreenParameters,
                                                              [&](const Notification&) { ++announced; });
    auto reassertions = [&] { return logCount("overlay: reasserting front order wid=" + wid(target.window)); };
    // A screen change, announced, and the copy reasserted by the tracker after it.
    auto changeScreen = [&](int width, int height) {
        const long announcedBefore = announced;
        ASSERT_TRUE(session->changeScreen(width, height)) << session->problem();
        ASSERT_TRUE(waitFor([&] { return announced > announcedBefore; }));
        const long reassertedBefore = reassertions();
        ASSERT_TRUE(waitFor([&] { return reassertions() > reassertedBefore; }));
    };
    // The panel's frame in screen coordinates, which count from the bottom of
    // the primary screen: the root-window rectangle turned over at its height.
    auto screenFrameOf = [&](const XvfbSession::Rect& r, int primaryHeight) {
        return Rect(r.x, primaryHeight - r.y - r.height, r.width, r.height);
    };

    // Smaller: the copy is still exactly over its target.
    ASSERT_NO_FATAL_FAILURE(changeScreen(1024, 768));
    EXPECT_TRUE(panelRect() == rect);
    EXPECT_EQ(panelOf(target.window)->frame(), screenFrameOf(rect, 768));

    // Moved by the user, then the full size again: it keeps its place on the
    // screen, and a click on it reaches the same point of the target.
    const int bottom = rect.y + rect.height;
    drag(rect.x + 6, bottom - 6, rect.x + 156, bottom + 74);
    const XvfbSession::Rect placed{rect.x + 150, rect.y + 80, rect.width, rect.height};
    ASSERT_TRUE(waitFor([&] { return panelRect() == placed; }));
    ASSERT_NO_FATAL_FAILURE(changeScreen(1280, 1024));
    EXPECT_TRUE(panelRect() == placed);
    EXPECT_EQ(panelOf(target.window)->frame(), screenFrameOf(placed, 1024));

    const long before = syntheticPresses();
    session->click(placed.x + placed.width / 4, placed.y + placed.height / 4);
    ASSERT_TRUE(waitFor([&] { return syntheticPresses() > before; }));
    std::string press;
    for (const std::string& line : fixtureEvents())
        if (line.find("button-press") != std::string::npos && line.find("send-event=1") != std::string::npos)
            press = line;
    const std::string at = "x=" + std::to_string(rect.width / 4) + " y=" + std::to_string(rect.height / 4) + " ";
    EXPECT_NE(press.find(at), std::string::npos) << press;
}

TEST_F(OverlayTest, ClosingTheTargetRemovesItsCopy) {
    pinAndCover();
    const xcb_window_t panelWindow = panelOf(target.window)->window();
    session->requestClose(target.window);
    EXPECT_TRUE(waitForLogMessage("overlay: hideOverlay wid=" + wid(target.window), 5));
    EXPECT_TRUE(waitFor([&] { return !session->isViewable(panelWindow); }));
    EXPECT_FALSE(program.delegate->tracker().isPinned(target.window));
}

TEST_F(OverlayTest, TheCopyStandsOverAFullScreenWindow) {
    pinAndCover();
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = cover.window;
    ev.type = session->atom("_NET_WM_STATE");
    ev.data.data32[0] = 1;  // add
    ev.data.data32[1] = session->atom("_NET_WM_STATE_FULLSCREEN");
    ev.data.data32[3] = 2;
    xcb_send_event(c(), 0, session->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    syncConnection(c());
    ASSERT_TRUE(waitFor([&] {
        auto r = session->clientRect(cover.window);
        return r && r->width == 1280 && r->height == 1024;
    }));
    EXPECT_EQ(session->activeWindow(), cover.window);
    // Once the window manager has dealt with the full-screen window, the
    // tracker's reassertions (two of them run now) keep the copy above it.
    ASSERT_TRUE(settle(cover.window));
    program.delegate->tracker().reconcilePinnedWindowOrder();
    program.delegate->tracker().reconcilePinnedWindowOrder();
    EXPECT_TRUE(panelAbove(cover.window));
    EXPECT_TRUE(waitFor([&] { return showsQuadrants(rect); }));  // repainted once exposed
    saveScreenshot("overlay-over-full-screen");
}

TEST_F(OverlayTest, WithoutAllDesktopsTheCopyStaysOnItsDesktopAndWithThemItFollows) {
    pinAndCover();
    X11Panel* panel = panelOf(target.window);
    auto switchTo = [&](std::uint32_t desktop) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = session->root();
        ev.type = session->atom("_NET_CURRENT_DESKTOP");
        ev.data.data32[0] = desktop;
        xcb_send_event(c(), 0, session->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        syncConnection(c());
    };
    switchTo(1);
    EXPECT_TRUE(waitFor([&] { return !session->isViewable(panel->window()); }));
    EXPECT_TRUE(panel->isVisible());
    switchTo(0);
    EXPECT_TRUE(waitFor([&] { return session->isViewable(panel->window()); }));

    // The settings switch it on: the copy follows to every desktop.
    rt().defaults.setObject(PreferenceKey::pinToAllSpaces, Value(true));
    overlayOf(target.window)->applyCollectionBehavior();
    switchTo(2);
    // The window manager has switched, and the copy has heard of it.
    ASSERT_TRUE(waitFor([&] {
        XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c(),
            xcb_get_property(c(), 0, session->root(), session->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        return r && xcb_get_property_value_length(r.get()) == 4 &&
               *static_cast<std::uint32_t*>(xcb_get_property_value(r.get())) == 2;
    }));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(session->isViewable(panel->window()));
    EXPECT_TRUE(panel->collectionBehavior() & CollectionBehavior::CanJoinAllSpaces);
}

}  // namespace
}  // namespace loftwing::desktop
