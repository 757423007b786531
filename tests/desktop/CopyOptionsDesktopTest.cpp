// A copy's own options end to end on a real display: its opacity seen in
// the screen's pixels over a known background (a compositing manager blends
// it), the pointer passing through a click-through copy to the window
// beneath, the resize that keeps the window's proportions with Shift held,
// and the copy's menu on Super + right click.
#include "OverlayProgramTest.h"

#include "loftwing/commands/InstanceCommands.h"
#include "loftwing/pins/WindowDetector.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>

namespace loftwing::desktop {
namespace {

// One channel of a 0xRRGGBB pixel.
int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }

// Each channel of the pixel within `slack` of a blend: `alpha` of the copy's
// colour over the colour beneath.
bool blends(std::optional<std::uint32_t> pixel, std::uint32_t copy, std::uint32_t beneath, double alpha,
            int slack = 4) {
    if (!pixel) return false;
    for (int shift : {16, 8, 0}) {
        const double want = alpha * channel(copy, shift) + (1 - alpha) * channel(beneath, shift);
        if (std::abs(channel(*pixel, shift) - static_cast<int>(std::lround(want))) > slack) return false;
    }
    return true;
}

class CopyOptionsTest : public OverlayProgramTest {
protected:
    // A command of the running program, as another loftwing process sends it.
    std::string command(const std::string& request, const std::string& arguments) {
        auto table = InstanceCommands::table(program.delegate);
        return table.at(request)(arguments);
    }
    xcb_keycode_t keycode(xcb_keysym_t sym) {
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c());
        XReply<xcb_keycode_t> code(xcb_key_symbols_get_keycode(syms, sym));
        const xcb_keycode_t k = code ? *code : 0;
        xcb_key_symbols_free(syms);
        return k;
    }
    // Activates a window the target hides, as a taskbar does.
    bool activate(xcb_window_t window) {
        session->requestActivate(window);
        return waitFor([&] { return session->activeWindow() == window; }) && settle();
    }
    // The fixture "Target" at 400x300+100+100 and a second fixture under its
    // copy (the title and geometry given): the target pinned while in front,
    // then the other window activated, so the copy comes up over it.
    void pinOver(const std::string& beneathTitle, const std::string& beneathGeometry,
                 const std::function<void()>& beforePin = nullptr) {
        target = startFixture("Target", {"--geometry", "400x300+100+100"});
        cover = startFixture(beneathTitle, {"--geometry", beneathGeometry});
        ASSERT_NE(target.window, 0u);
        ASSERT_NE(cover.window, 0u);
        if (beforePin) beforePin();
        ASSERT_TRUE(activate(target.window));
        ASSERT_TRUE(waitFor([&] {
            auto front = WindowDetector::getFrontmostForeignWindow(rt());
            return front && front->windowID == target.window;
        }));
        program.delegate->togglePinFrontmostWindow();
        ASSERT_TRUE(waitFor([&] { return program.delegate->tracker().isPinned(target.window); }));
        ASSERT_TRUE(activate(cover.window));
        ASSERT_TRUE(waitFor([&] { return panelOf(target.window) && panelOf(target.window)->isMapped(); }));
        rect = *session->clientRect(target.window);
    }
    long pressesIn(const std::string& title, bool synthetic) {
        std::ifstream in(fixtureLog(title));
        long n = 0;
        const std::string sent = synthetic ? "send-event=1" : "send-event=0";
        for (std::string l; std::getline(in, l);)
            if (l.find("button-press") != std::string::npos && l.find(sent) != std::string::npos) ++n;
        return n;
    }
};

// With a compositing manager, whatever lies beneath the copy shows through it.
class CopyOpacityTest : public CopyOptionsTest {
protected:
    WindowManager windowManager() const override { return WindowManager::Xfwm4Compositor; }
};

TEST_F(CopyOpacityTest, AtSixtyPercentTheCopyBlendsWithTheWindowBeneathAndStaysLiveAndUsable) {
    // The target, and over it a second fixture on the same place with its
    // colours turned once: beneath the copy, each quadrant has another colour.
    pinOver("Cover", "400x300+100+100", [&] {
        session->signal(cover.pid, SIGHUP);  // red, green, yellow, blue go one quadrant on
    });
    if (HasFatalFailure()) return;
    ASSERT_EQ(session->clientRect(cover.window), rect) << "the cover must lie exactly over the target";
    const auto tl = quadrant(1, 1), br = quadrant(3, 3);
    // Fully opaque first: the copy's own colours.
    ASSERT_TRUE(waitFor([&] { return session->pixel(tl.first, tl.second) == kRed; }));
    ASSERT_TRUE(waitFor([&] { return session->pixel(br.first, br.second) == kYellow; }));

    EXPECT_EQ(command("opacity", "60").substr(0, 3), "ok ");
    EXPECT_DOUBLE_EQ(panelOf(target.window)->alpha(), 0.6);
    // Red over the cover's blue, yellow over its green.
    EXPECT_TRUE(waitFor([&] { return blends(session->pixel(tl.first, tl.second), kRed, kBlue, 0.6); }))
        << std::hex << session->pixel(tl.first, tl.second).value_or(0);
    EXPECT_TRUE(blends(session->pixel(br.first, br.second), kYellow, kGreen, 0.6))
        << std::hex << session->pixel(br.first, br.second).value_or(0);
    saveScreenshot("copy-opacity-60");

    // Live: the target turns its colours twice, the copy follows (yellow now
    // top-left, over the cover's blue).
    session->signal(target.pid, SIGHUP);
    ASSERT_TRUE(waitFor([&] { return blends(session->pixel(tl.first, tl.second), kBlue, kBlue, 0.6); }));
    session->signal(target.pid, SIGHUP);
    EXPECT_TRUE(waitFor([&] { return blends(session->pixel(tl.first, tl.second), kYellow, kBlue, 0.6); }))
        << std::hex << session->pixel(tl.first, tl.second).value_or(0);

    // Usable: a click on the copy reaches the target, none the cover.
    const long targetBefore = pressesIn("Target", true), coverBefore = pressesIn("Cover", false);
    session->click(tl.first, tl.second);
    EXPECT_TRUE(waitFor([&] { return pressesIn("Target", true) > targetBefore; }));
    EXPECT_EQ(pressesIn("Cover", false), coverBefore);

    // Back to whole: the copy's own colours again.
    EXPECT_EQ(command("opacity", "100").substr(0, 3), "ok ");
    EXPECT_TRUE(waitFor([&] { return session->pixel(tl.first, tl.second) == kYellow; }));
}

TEST_F(CopyOptionsTest, AClickThroughCopyLetsTheClickReachTheWindowBeneathUntilTheTrayMenuTurnsItOff) {
    // Beneath the copy's right half.
    pinOver("Beneath", "200x300+300+100");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return showsQuadrants(rect); }));
    const auto beneath = *session->clientRect(cover.window);
    const int x = quadrant(3, 1).first, y = quadrant(3, 1).second;
    ASSERT_GT(x, beneath.x);
    ASSERT_LT(x, beneath.x + beneath.width);

    EXPECT_EQ(command("click-through", "on").substr(0, 3), "ok ");
    EXPECT_TRUE(panelOf(target.window)->ignoresMouseEvents());
    // The mark: the top-left corner of the picture darkened.
    EXPECT_TRUE(waitFor([&] {
        const auto p = session->pixel(rect.x + 14, rect.y + 14);
        return p && channel(*p, 16) > 150 && channel(*p, 16) < 215 && channel(*p, 8) < 40;
    }));
    saveScreenshot("copy-click-through");
    // Still shown, still live, over the window beneath.
    EXPECT_TRUE(showsQuadrants(rect));

    const long targetBefore = pressesIn("Target", true), beneathBefore = pressesIn("Beneath", false);
    session->click(x, y);
    EXPECT_TRUE(waitFor([&] { return pressesIn("Beneath", false) > beneathBefore; }));
    EXPECT_TRUE(settle());
    EXPECT_EQ(pressesIn("Target", true), targetBefore);

    // The tray menu gives the copy its clicks back.
    char row[256];
    std::snprintf(row, sizeof row, "Riattiva i clic su \u00ab%s\u00bb",
                  program.delegate->tracker().pinnedWindows().front().displayLabel().c_str());
    ASSERT_TRUE(program.statusBar.shown());
    ASSERT_TRUE(program.statusBar.shown()->choose(row));
    EXPECT_FALSE(panelOf(target.window)->ignoresMouseEvents());
    // The click that went through may have had the window manager raise the
    // window beneath over the copy; the copy's next reassertion puts it above.
    ASSERT_TRUE(waitFor([&] { return panelAbove(cover.window); }));
    const long beneathAfter = pressesIn("Beneath", false);
    session->click(x, y);
    EXPECT_TRUE(waitFor([&] { return pressesIn("Target", true) > targetBefore; }));
    EXPECT_TRUE(settle());
    EXPECT_EQ(pressesIn("Beneath", false), beneathAfter);
}

TEST_F(CopyOptionsTest, WithShiftHeldTheResizeGripKeepsTheWindowsProportions) {
    pinAndCover();
    const int right = rect.x + rect.width, bottom = rect.y + rect.height;
    const xcb_keycode_t shift = keycode(XK_Shift_L);
    ASSERT_NE(shift, 0);

    // Without Shift: stretched to where the pointer goes.
    drag(right - 6, bottom - 6, right + 94, bottom + 4);
    ASSERT_TRUE(waitFor([&] {
        return panelRect() == XvfbSession::Rect{rect.x, rect.y, rect.width + 100, rect.height + 10};
    }));
    // With Shift: the pointer asks for more width than height; the height
    // follows the window's proportions.
    const auto now = *panelRect();
    keyDown(*session, shift, true);
    drag(now.x + now.width - 6, now.y + now.height - 6, now.x + now.width + 94, now.y + now.height - 6);
    keyDown(*session, shift, false);
    const int width = now.width + 100, height = (width * rect.height + rect.width / 2) / rect.width;
    EXPECT_TRUE(waitFor([&] {
        const auto r = panelRect();
        return r && r->x == rect.x && r->y == rect.y && r->width == width && std::abs(r->height - height) <= 1;
    })) << panelRect()->width
        << " x " << panelRect()->height;
    EXPECT_TRUE(waitFor([&] { return showsQuadrants(*panelRect()); }));
    saveScreenshot("copy-kept-proportions");
}

TEST_F(CopyOptionsTest, SuperAndARightClickOpenTheCopysMenu) {
    pinAndCover();
    const xcb_keycode_t super = keycode(XK_Super_L);
    ASSERT_NE(super, 0);
    const long before = syntheticPresses();
    const int x = quadrant(1, 1).first, y = quadrant(1, 1).second;
    pointerTo(*session, x, y);
    keyDown(*session, super, true);
    buttonDown(*session, 3);
    buttonUp(*session, 3);
    keyDown(*session, super, false);
    X11Panel* panel = panelOf(target.window);
    EXPECT_TRUE(waitFor([&] { return panel->contextMenu() && panel->contextMenu()->isVisible(); }));
    // The menu is painted where the click was, over the copy's red.
    EXPECT_TRUE(waitFor([&] {
        const auto p = session->pixel(x + 30, y + 10);
        return p && *p != kRed;
    }));
    saveScreenshot("copy-menu");
    // The click went to the menu, not to the window.
    EXPECT_EQ(syntheticPresses(), before);
    panel->contextMenu()->close();
    EXPECT_TRUE(waitFor([&] { return !panel->contextMenu()->isVisible(); }));
}

}  // namespace
}  // namespace loftwing::desktop
