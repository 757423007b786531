#pragma once

// The fixture of the floating copy's end-to-end tests on the program's path
// (X11Environment, AppDelegate, WindowOverlayFactory): the program launched
// in the test's process, a fixture window pinned and covered by an xterm,
// and what the tests read back from the screen and the server.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"
#include "ProgramInProcess.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/panel/X11Panel.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/overlay/WindowOverlay.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <fstream>

namespace loftwing::desktop {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

inline bool operator==(const XvfbSession::Rect& a, const XvfbSession::Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator==(const std::optional<XvfbSession::Rect>& a, const XvfbSession::Rect& b) { return a && *a == b; }

class OverlayProgramTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        program.launch(rt());
        ASSERT_TRUE(waitForLogMessage("Launched successfully"));
    }
    void TearDown() override {
        program.terminate();
        DesktopTest::TearDown();
    }

    xcb_connection_t* c() { return session->connection(); }

    std::shared_ptr<WindowOverlay> overlayOf(xcb_window_t pinned) {
        const auto& all = program.delegate->tracker().overlays();
        auto it = all.find(pinned);
        return it == all.end() ? nullptr : std::dynamic_pointer_cast<WindowOverlay>(it->second);
    }
    X11Panel* panelOf(xcb_window_t pinned) { return program.panelOf(pinned); }
    bool logHasPrefix(const std::string& prefix) {
        auto lines = logMessages();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    long logCount(const std::string& prefix) {
        auto lines = logMessages();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::string wid(xcb_window_t w) const { return std::to_string(w); }

    // The fixture at a known place (its four quadrants) and an xterm over
    // its right half; the fixture pinned, then the xterm focused, so the copy
    // comes up in front.
    void pinAndCover() {
        target = startFixture("Target", {"--geometry", "400x300+100+100"});
        ASSERT_NE(target.window, 0u);
        cover = startXterm("Cover");
        ASSERT_NE(cover.window, 0u);
        // The window manager focuses a new window as it maps it; let that
        // happen first, or it may take the focus back from the target.
        ASSERT_TRUE(focus(cover.window));
        ASSERT_TRUE(focusForeign(target.window));
        program.delegate->togglePinFrontmostWindow();
        ASSERT_TRUE(waitFor([&] { return program.delegate->tracker().isPinned(target.window); }));
        ASSERT_TRUE(focus(cover.window));
        ASSERT_TRUE(waitFor([&] { return logHasPrefix("overlay: first frame "); }));
        ASSERT_TRUE(waitFor([&] { return panelOf(target.window) && panelOf(target.window)->isMapped(); }));
        auto r = session->clientRect(target.window);
        ASSERT_TRUE(r);
        rect = *r;
        // The panel lies exactly over the client area.
        ASSERT_TRUE(waitFor([&] { return panelRect() == rect; }));
        ASSERT_TRUE(waitFor([&] { return session->pixel(quadrant(3, 3).first, quadrant(3, 3).second) == kYellow; }));
    }

    std::optional<XvfbSession::Rect> panelRect() { return geometryOf(c(), panelOf(target.window)->window()); }
    // A point of the target's client area in quarters of its size.
    std::pair<int, int> quadrant(int qx, int qy) const {
        return {rect.x + rect.width * qx / 4, rect.y + rect.height * qy / 4};
    }
    bool showsQuadrants(const XvfbSession::Rect& r) {
        auto at = [&](int qx, int qy) { return session->pixel(r.x + r.width * qx / 4, r.y + r.height * qy / 4); };
        return at(1, 1) == kRed && at(3, 1) == kGreen && at(1, 3) == kBlue && at(3, 3) == kYellow;
    }
    bool panelAbove(xcb_window_t client) {
        return stackIndex(c(), panelOf(target.window)->window()) > stackIndex(c(), session->topLevelOf(client));
    }
    // A click with Super held on the copy: the program switches to the real
    // window, and the window manager activates it.
    bool superClickSwitchesToTheRealWindow() {
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c());
        XReply<xcb_keycode_t> super(xcb_key_symbols_get_keycode(syms, XK_Super_L));
        const bool haveSuper = super && *super;
        if (haveSuper) {
            auto [x, y] = quadrant(1, 1);
            pointerTo(*session, x, y);
            keyDown(*session, *super, true);
            session->click(x, y);
            keyDown(*session, *super, false);
        }
        xcb_key_symbols_free(syms);
        return haveSuper && waitForLogMessage("overlay: switching to real window wid=" + wid(target.window)) &&
               waitFor([&] { return session->activeWindow() == target.window; });
    }
    void drag(int fromX, int fromY, int toX, int toY) {
        dragOnAnotherThread(session->display(), fromX, fromY, toX, toY, [this](double s) { pumpFor(s); });
    }
    void moveTarget(int x, int y) { moveResizeTarget((1u << 8) | (1u << 9), {x, y, 0, 0}); }
    void resizeTarget(int width, int height) { moveResizeTarget((1u << 10) | (1u << 11), {0, 0, width, height}); }
    // Asks the window manager to move or resize the target as a pager does
    // (_NET_MOVERESIZE_WINDOW): flags say which of x, y, width, height count.
    void moveResizeTarget(std::uint32_t flags, XvfbSession::Rect r) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = target.window;
        ev.type = session->atom("_NET_MOVERESIZE_WINDOW");
        ev.data.data32[0] = 1 /* north-west */ | flags | (2u << 12);
        ev.data.data32[1] = static_cast<std::uint32_t>(r.x);
        ev.data.data32[2] = static_cast<std::uint32_t>(r.y);
        ev.data.data32[3] = static_cast<std::uint32_t>(r.width);
        ev.data.data32[4] = static_cast<std::uint32_t>(r.height);
        xcb_send_event(c(), 0, session->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        syncConnection(c());
    }
    std::vector<std::string> fixtureEvents() {
        std::vector<std::string> out;
        std::ifstream in(fixtureLog("Target"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    long syntheticPresses() {
        auto lines = fixtureEvents();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("button-press") != std::string::npos && l.find("send-event=1") != std::string::npos;
        });
    }

    ProgramInProcess program;
    Client target, cover;
    XvfbSession::Rect rect;
};

}  // namespace loftwing::desktop
