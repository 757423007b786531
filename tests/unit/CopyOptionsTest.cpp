// A floating copy's own options on the simulated desktop: its opacity, the
// pointer passing through it, the resize that keeps its window's
// proportions, the place and size it is put back to, and the copy's own
// menu that sets them.
#include "OverlayFixture.h"
#include "ScopedLanguage.h"
#include "loftwing/overlay/OverlayMenu.h"

#include <algorithm>

using namespace loftwing;
using loftwing::test::OverlayFixture;
using E = loftwing::EventType;

namespace {

struct CopyOptions : OverlayFixture {
    // Resizes through the resize grip by (dx, dy) on the screen, with the
    // modifiers held.
    void dragResizeGrip(double dx, double dy, std::uint64_t flags = 0) {
        const Rect f = panel->frame();
        const Point start{f.maxX() - 10, f.minY() + 10};
        panel->deliver(event(E::MouseMoved, start.x - f.x(), start.y - f.y()));
        panel->postAtScreen(event(E::LeftMouseDown, 0, 0, flags), start);
        panel->postAtScreen(event(E::LeftMouseDragged, 0, 0, flags), {start.x + dx, start.y + dy});
        panel->postAtScreen(event(E::LeftMouseUp, 0, 0, flags), {start.x + dx, start.y + dy});
        panel->pump();
    }
    // Opens the copy's menu with Super + right click at the copy's centre.
    Menu& openMenu() {
        const Size s = panel->frame().size;
        panel->deliver(event(E::RightMouseDown, s.width / 2, s.height / 2, ModifierFlag::Command));
        panel->deliver(event(E::RightMouseUp, s.width / 2, s.height / 2, ModifierFlag::Command));
        EXPECT_TRUE(panel->contextMenu);
        return *panel->contextMenu;
    }
    // The row of that title, or none.
    static const MenuItem* rowTitled(const Menu& menu, const std::string& title) {
        const auto it = std::find_if(menu.items.begin(), menu.items.end(),
                                     [&](const MenuItem& i) { return i.title == title; });
        return it == menu.items.end() ? nullptr : &*it;
    }
    static bool choose(const Menu& menu, const std::string& title) {
        for (std::size_t i = 0; i < menu.items.size(); ++i)
            if (menu.items[i].title == title) return menu.perform(i);
        return false;
    }
    std::vector<std::string> titles(const Menu& menu) {
        std::vector<std::string> out;
        for (const MenuItem& i : menu.items) out.push_back(i.isSeparator ? "-" : i.title);
        return out;
    }
};

TEST_F(CopyOptions, TheValuesTakenAndTheirChangesPosted) {
    OverlayOptions options(env.defaultCenter, 42);
    int told = 0;
    std::vector<Value> posted;
    options.onChange = [&] { ++told; };
    auto token = env.defaultCenter.addObserver(OverlayOptions::didChangeNotification,
                                               [&](const Notification& n) { posted.push_back(*n.userInfo); });
    EXPECT_EQ(options.opacityPercent(), 100);
    EXPECT_FALSE(options.clickThrough());
    EXPECT_FALSE(options.keepsProportions());
    for (const int refused : {100, 9, 0, -40, 101, 1000}) EXPECT_FALSE(options.setOpacityPercent(refused)) << refused;
    EXPECT_FALSE(options.setClickThrough(false));
    EXPECT_FALSE(options.setKeepsProportions(false));
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(options.setOpacityPercent(10));
    EXPECT_DOUBLE_EQ(options.alpha(), 0.1);
    EXPECT_TRUE(options.setClickThrough(true));
    EXPECT_TRUE(options.setKeepsProportions(true));
    EXPECT_EQ(told, 3);
    env.loop.runUntilIdle();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0], Value(Dictionary{{"window", Value(WindowID{42})}}));
}

TEST_F(CopyOptions, OpacityIsThePanelsAlphaInFrontAndAfterEachFadeIn) {
    makeInFront();
    env.advanceBy(WindowOverlay::fadeInDuration);
    EXPECT_DOUBLE_EQ(panel->alpha, 1.0);
    overlay->options().setOpacityPercent(60);
    EXPECT_DOUBLE_EQ(panel->alpha, 0.6);
    // Still live: frames go on arriving and clicks on being forwarded.
    const std::int64_t frames = overlay->framesReceived();
    stream().deliverFrame();
    settle();
    EXPECT_GT(overlay->framesReceived(), frames);
    panel->deliver(event(E::LeftMouseDown, 400, 300));
    EXPECT_EQ(env.eventPoster.posted.size(), 1u);

    // Behind, the alpha is left alone; the next fade-in goes to the opacity.
    overlay->sendBehind();
    overlay->options().setOpacityPercent(40);
    EXPECT_DOUBLE_EQ(panel->alpha, 0.6);
    overlay->hideOverlay();
    const std::size_t from = panel->journal.size();
    overlay->bringToFront();
    settle();
    const std::vector<std::string> after(panel->journal.begin() + static_cast<std::ptrdiff_t>(from),
                                         panel->journal.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "fade 0.4 0.15"), after.end()) << ::testing::PrintToString(after);
}

TEST_F(CopyOptions, ClickThroughLetsThePointerPassAndShowsTheMark) {
    makeInFront();
    EXPECT_FALSE(panel->ignoresMouseEvents);
    EXPECT_FALSE(canvas().showsClickThroughMark());
    overlay->options().setClickThrough(true);
    EXPECT_TRUE(panel->ignoresMouseEvents);
    EXPECT_TRUE(canvas().showsClickThroughMark());
    // Going behind and coming back keeps it.
    overlay->sendBehind();
    overlay->bringToFront();
    settle();
    EXPECT_TRUE(panel->ignoresMouseEvents);
    overlay->options().setClickThrough(false);
    EXPECT_FALSE(panel->ignoresMouseEvents);
    EXPECT_FALSE(canvas().showsClickThroughMark());
}

TEST_F(CopyOptions, AResizeStretchesUnlessShiftOrTheOptionKeepsTheWindowsProportions) {
    // The window is 800 × 600 (4:3); each drag starts from an 800 × 600 copy.
    struct Case {
        const char* what;
        bool option;
        std::uint64_t flags;
        double dx, dy;
        Size size;
    };
    const std::vector<Case> cases = {
        {"stretched, as by default", false, 0, -300, 100, {500, 500}},
        {"with Shift: the wider asks for the height", false, ModifierFlag::Shift, 400, 0, {1200, 900}},
        {"with Shift: the taller asks for the width",
         false,
         ModifierFlag::Shift | ModifierFlag::Control,
         -300,
         -300,
         {1200, 900}},
        {"with the option", true, 0, -300, 150, {600, 450}},
        {"with the option, never below the smallest copy", true, 0, -700, 500, {320, 240}},
    };
    for (const Case& c : cases) {
        makeInFront();
        overlay->options().setKeepsProportions(c.option);
        dragResizeGrip(c.dx, c.dy, c.flags);
        EXPECT_EQ(panel->frame().size, c.size)
            << c.what << ": " << panel->frame().size.width << " x " << panel->frame().size.height;
        // The top-left corner stays where it was.
        EXPECT_EQ(panel->frame().maxY(), 800) << c.what;
        EXPECT_EQ(panel->frame().minX(), 200) << c.what;
    }

    // A cropped copy keeps the region's proportions (2:1).
    makeInFront();
    ASSERT_TRUE(overlay->crop().set(Rect(100, 100, 400, 200)));
    overlay->options().setKeepsProportions(true);
    dragResizeGrip(-100, 0);
    EXPECT_EQ(panel->frame().size.width / panel->frame().size.height, 2.0);
}

TEST_F(CopyOptions, APlacementPutsTheCopyWhereTheUserHadItAndTheRestFollowsTheWindow) {
    makeInFront();
    EXPECT_EQ(overlay->placement(), OverlayPlacement{});
    // The top-left corner at 40, 60 of the screen (y down): 40, 900 - 60 - 300 in screen coordinates.
    overlay->restorePlacement({Point{40, 60}, Size{400, 300}});
    EXPECT_EQ(panel->frame(), Rect(40, 540, 400, 300));
    EXPECT_EQ(overlay->placement(), (OverlayPlacement{Point{40, 60}, Size{400, 300}}));
    desktop.window(wid)->bounds = Rect(0, 0, 500, 500);
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame(), Rect(40, 540, 400, 300));

    // A size alone: the copy's top-left corner stays on the window's.
    make();
    settle();
    overlay->bringToFront();
    settle();
    overlay->restorePlacement({std::nullopt, Size{400, 300}});
    EXPECT_EQ(panel->frame(), Rect(0, 600, 400, 300));
    EXPECT_EQ(overlay->placement(), (OverlayPlacement{std::nullopt, Size{400, 300}}));
    // Never below the smallest copy the grips make.
    overlay->restorePlacement({std::nullopt, Size{10, 10}});
    EXPECT_EQ(panel->frame().size, (Size{320, 220}));
}

TEST_F(CopyOptions, SuperAndTheRightButtonOpenTheCopysMenuInsteadOfForwarding) {
    makeInFront();
    openMenu();
    EXPECT_EQ(panel->contextMenuPoint, (Point{400, 300}));
    // Neither the press nor the release reached the window.
    EXPECT_TRUE(env.eventPoster.posted.empty());
    // A right click without Super is forwarded as before.
    panel->deliver(event(E::RightMouseDown, 400, 300));
    panel->deliver(event(E::RightMouseUp, 400, 300));
    EXPECT_EQ(env.eventPoster.posted.size(), 2u);
    // Also when the menu took the release of the click that opened it (a
    // popup grabs the pointer): the next click is whole.
    panel->deliver(event(E::RightMouseDown, 400, 300, ModifierFlag::Command));
    panel->deliver(event(E::RightMouseDown, 400, 300));
    panel->deliver(event(E::RightMouseUp, 400, 300));
    EXPECT_EQ(env.eventPoster.posted.size(), 4u);
    // And a Super + left click still switches to the window.
    panel->deliver(event(E::LeftMouseDown, 400, 300, ModifierFlag::Command));
    EXPECT_EQ(count("overlay: switching to real window wid="), 1u);

    // Behind, the copy opens no menu.
    panel->contextMenu.reset();
    panel->deliver(event(E::RightMouseDown, 400, 300, ModifierFlag::Command));
    EXPECT_FALSE(panel->contextMenu);
}

TEST_F(CopyOptions, TheCopysMenuSetsWhatItShows) {
    const ScopedLanguage italian("it");
    makeInFront();
    bool unpinAsked = false;
    overlay->onUnpinRequested = [&] { unpinAsked = true; };
    Menu& menu = openMenu();
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Ritaglia\u2026", "Mostra tutta la finestra", "-", "Opacit\u00e0",
                                        "Lascia passare i clic", "Mantieni le proporzioni", "-", "Sblocca"}));
    EXPECT_FALSE(rowTitled(menu, "Mostra tutta la finestra")->enabled);  // the whole window already
    const MenuItem* opacity = rowTitled(menu, "Opacit\u00e0");
    ASSERT_TRUE(opacity && opacity->submenu);
    std::vector<std::string> values;
    for (const MenuItem& v : opacity->submenu->items) values.push_back(v.title + (v.checked ? " *" : ""));
    EXPECT_EQ(values, (std::vector<std::string>{"100 % *", "80 %", "60 %", "40 %"}));

    ASSERT_TRUE(opacity->submenu->perform(2));
    EXPECT_EQ(overlay->options().opacityPercent(), 60);
    EXPECT_DOUBLE_EQ(panel->alpha, 0.6);
    ASSERT_TRUE(choose(openMenu(), "Mantieni le proporzioni"));
    EXPECT_TRUE(overlay->options().keepsProportions());
    EXPECT_TRUE(rowTitled(openMenu(), "Mantieni le proporzioni")->checked);
    EXPECT_TRUE(rowTitled(*rowTitled(*panel->contextMenu, "Opacit\u00e0")->submenu, "60 %")->checked);

    // "Ritaglia…" starts the crop mode; another button leaves it.
    ASSERT_TRUE(choose(openMenu(), "Ritaglia\u2026"));
    EXPECT_TRUE(canvas().isSelectingCrop());
    panel->deliver(event(E::RightMouseDown, 10, 10));
    panel->deliver(event(E::RightMouseUp, 10, 10));
    EXPECT_FALSE(canvas().isSelectingCrop());
    ASSERT_TRUE(overlay->crop().set(Rect(0, 0, 400, 300)));
    EXPECT_TRUE(rowTitled(openMenu(), "Mostra tutta la finestra")->enabled);
    ASSERT_TRUE(choose(*panel->contextMenu, "Mostra tutta la finestra"));
    EXPECT_FALSE(overlay->crop().isCropped());

    ASSERT_TRUE(choose(openMenu(), "Lascia passare i clic"));
    EXPECT_TRUE(overlay->options().clickThrough());
    EXPECT_TRUE(panel->ignoresMouseEvents);

    EXPECT_TRUE(choose(*panel->contextMenu, "Sblocca"));
    EXPECT_TRUE(unpinAsked);

    // The menu of a copy that has gone has no rows.
    auto menuOfGone = OverlayMenu::make(overlay);
    overlay.reset();
    menuOfGone->needsUpdate(*menuOfGone);
    EXPECT_TRUE(menuOfGone->items.empty());
}

TEST_F(CopyOptions, TheMenuInEnglish) {
    const ScopedLanguage english("en");
    makeInFront();
    Menu& menu = openMenu();
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Crop\u2026", "Show the whole window", "-", "Opacity",
                                                      "Let clicks through", "Keep proportions", "-", "Unpin"}));
    EXPECT_EQ(rowTitled(menu, "Opacity")->submenu->items[1].title, "80%");
}

}  // namespace
