// The tray icon and its menu on a real display: the delegate launched in the
// test's process with the X11 status bar, a real XEmbed tray (trayer), real
// clients, and the real QMenu read and driven as a person does it, with the
// pointer and the keys. Also the pin glyph's drawing at the sizes and pixel
// ratios trays use.
#include "DesktopTest.h"
#include "TrayHost.h"

#include "backends/linux/shell/StatusIconEngine.h"
#include "backends/linux/shell/TrayStatusBar.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/overlay/WindowOverlayFactory.h"

#include <QAction>
#include <QMenu>

namespace loftwing::desktop {
namespace {

class TrayTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(tray.start(*session)) << "trayer did not take the system tray";
    }
    void TearDown() override {
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
        overlays.reset();
        DesktopTest::TearDown();
    }
    void launch() {
        rt().statusBar = &bar;
        overlays = std::make_unique<WindowOverlayFactory>(rt());
        delegate = AppDelegate::create(rt(), *overlays, shell);
        delegate->applicationDidFinishLaunching();
    }
    TrayStatusItem& item() { return *bar.shown(); }
    QMenu& menu() { return item().menu(); }

    // The icon drawn in the tray: some red pixels, at a place that stays.
    bool iconShown() {
        return waitFor([&] { return tray.red().count > 20; });
    }
    // Clicks the icon where the screen shows it and waits for the menu.
    bool openMenu(int button) {
        const TrayHost::RedPixels red = tray.red();
        if (red.count == 0) return false;
        session->click(red.x(), red.y(), button);
        return waitFor([&] { return menu().isVisible() && !menu().actions().isEmpty(); });
    }
    // The rows of the open QMenu: "---" for a separator, then the text with
    // " [x]" when checked, " (off)" when disabled and the shortcut in <>.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (QAction* a : menu().actions()) {
            if (a->isSeparator()) {
                out.push_back("---");
                continue;
            }
            std::string row = a->text().replace("&&", "&").toStdString();
            if (a->isChecked()) row += " [x]";
            if (!a->isEnabled()) row += " (off)";
            if (!a->shortcut().isEmpty())
                row += " <" + a->shortcut().toString(QKeySequence::NativeText).toStdString() + ">";
            out.push_back(row);
        }
        return out;
    }
    QAction* action(const std::string& text) {
        for (QAction* a : menu().actions())
            if (a->text().toStdString() == text) return a;
        return nullptr;
    }
    // Clicks a row of the open menu with the pointer.
    void clickRow(QAction* a) {
        const QPoint p = menu().mapToGlobal(menu().actionGeometry(a).center());
        session->click(p.x(), p.y());
    }
    void pressKey(const char* name) { ASSERT_TRUE(session->xdotool({"key", name})); }
    // A copy of ours is on show over the window: the top level there is not its frame.
    bool copyShownOver(const Client& c) {
        const auto r = session->clientRect(c.window);
        if (!r) return false;
        return session->topLevelAt(r->x + r->width / 2, r->y + r->height / 2) != session->topLevelOf(c.window);
    }

    TrayHost tray;
    TrayStatusBar bar;
    std::vector<std::string> journal;
    RecordingShellParts shell{journal};
    std::unique_ptr<WindowOverlayFactory> overlays;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(TrayTest, TheIconShowsInTheTrayAndFillsWhileAWindowIsPinned) {
    const Client term = startXterm("Appunti");
    ASSERT_TRUE(focusForeign(term.window));
    launch();
    ASSERT_TRUE(iconShown());
    const int outline = tray.red().count;
    EXPECT_EQ(item().trayIcon().toolTip().toStdString(), "Loftwing");
    // The icon takes the slot the tray gives it.
    EXPECT_GE(item().trayIcon().geometry().height(), 20);

    delegate->togglePinFrontmostWindow();
    ASSERT_TRUE(delegate->tracker().isPinned(term.window));
    EXPECT_TRUE(waitFor([&] { return tray.red().count > outline * 3 / 2; })) << outline << " " << tray.red().count;
    EXPECT_EQ(item().trayIcon().toolTip().toStdString(), "Loftwing \u2014 1 finestre fissate");
    saveScreenshot("tray-pinned");

    delegate->tracker().unpinAll();
    EXPECT_TRUE(waitFor([&] { return tray.red().count == outline; })) << outline << " " << tray.red().count;
}

TEST_F(TrayTest, TheMenuOpensOnEitherButtonAndItsRowsPinListAndUnpin) {
    const Client term = startXterm("Appunti");
    // Beside the first, not over it.
    const Client other = startXterm("Notes", "40x10+800+100");
    ASSERT_TRUE(focusForeign(term.window));
    launch();
    ASSERT_TRUE(iconShown());

    // The left button; nothing pinned yet.
    ASSERT_TRUE(openMenu(1));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Informazioni su Loftwing", "Controlla aggiornamenti", "---",
                                                "Fissa \u00abAppunti\u00bb", "---", "Impostazioni\u2026 <Ctrl+,>",
                                                "---", "Esci da Loftwing <Ctrl+Q>"}));
    // The toggle row, with the pointer.
    clickRow(action("Fissa \u00abAppunti\u00bb"));
    ASSERT_TRUE(waitFor([&] { return delegate->tracker().isPinned(term.window); }));
    ASSERT_TRUE(waitFor([&] { return !menu().isVisible(); }));
    // Its copy comes up when another window is in front.
    ASSERT_TRUE(focusForeign(other.window));
    EXPECT_TRUE(waitFor([&] { return copyShownOver(term); }));

    // The right button; the pinned window listed with its check mark.
    ASSERT_TRUE(openMenu(3));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Informazioni su Loftwing", "Controlla aggiornamenti", "---",
                                                "Fissa \u00abNotes\u00bb", "---", "Finestre fissate (off)",
                                                "  XTerm \u2014 Appunti [x]", "---", "Sblocca tutte", "---",
                                                "Impostazioni\u2026 <Ctrl+,>", "---", "Esci da Loftwing <Ctrl+Q>"}));
    saveScreenshot("tray-menu");
    // The toggle row with the keys: the third row that can be chosen.
    for (int i = 0; i < 3; ++i) pressKey("Down");
    pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return delegate->tracker().isPinned(other.window); }));
    EXPECT_TRUE(delegate->tracker().isPinned(term.window));

    ASSERT_TRUE(waitFor([&] { return !menu().isVisible(); }));
    ASSERT_TRUE(openMenu(1));
    clickRow(action("Sblocca tutte"));
    ASSERT_TRUE(waitFor([&] { return delegate->tracker().pinnedWindows().empty(); }));
    EXPECT_TRUE(delegate->tracker().overlays().empty());
    EXPECT_TRUE(waitFor([&] { return !copyShownOver(term); }));

    // The settings row asks the shell for its window.
    ASSERT_TRUE(waitFor([&] { return !menu().isVisible(); }));
    ASSERT_TRUE(openMenu(1));
    clickRow(action("Impostazioni\u2026"));
    EXPECT_TRUE(waitFor([&] { return journal.back() == "showSettingsWindow"; }));
}

// The glyph drawn by us at the slot sizes trays use and at pixel ratio 2:
// it fills the slot, has solid pixels (drawn at the device's resolution, not
// blown up), the filled pin covers more than the outline, and each look
// takes its colour where it should.
TEST_F(TrayTest, TheGlyphIsDrawnSharpInEachLookAtEverySize) {
    StatusImage image;
    image.symbolName = "pin";
    image.pointSize = 16;
    image.weight = SymbolWeight::Semibold;
    image.glyphSize = {16, 16};
    image.glyphColor = Color{1, 0, 0, 1};
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, QColor(0, 128, 0));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));

    struct Count {
        int solid = 0;      // fully opaque pixels of the colour
        int top = 1 << 30;  // extent of what is drawn, in device pixels
        int bottom = -1;
    };
    auto measure = [](const QImage& premultiplied, QRgb colour) {
        const QImage img = premultiplied.convertToFormat(QImage::Format_ARGB32);
        Count c;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (qAlpha(p) == 0) continue;
                c.top = std::min(c.top, y);
                c.bottom = std::max(c.bottom, y);
                if (qAlpha(p) == 255 && (p & 0xffffff) == (colour & 0xffffff)) ++c.solid;
            }
        return c;
    };
    for (int size : {16, 22, 24, 32, 48}) {
        Count atOne;
        for (qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(size) + " px at ratio " + std::to_string(ratio));
            image.symbolName = "pin";
            const QImage outline = StatusIconEngine::render(image, {size, size}, ratio, light);
            image.symbolName = "pin.fill";
            const QImage filled = StatusIconEngine::render(image, {size, size}, ratio, light);
            ASSERT_EQ(filled.width(), static_cast<int>(size * ratio));
            const Count o = measure(outline, qRgb(255, 0, 0)), f = measure(filled, qRgb(255, 0, 0));
            EXPECT_GT(o.solid, 0);
            EXPECT_GT(f.solid, o.solid * 3 / 2);
            // From near the top to near the bottom of the slot.
            EXPECT_LE(f.top, filled.height() / 8);
            EXPECT_GE(f.bottom, filled.height() * 7 / 8);
            if (ratio == 1.0) atOne = f;
            else EXPECT_GT(f.solid, atOne.solid * 3);  // four times the pixels, not one blown up
        }
    }

    // The template look takes the panel's text colour.
    StatusImage plain = image;
    plain.glyphColor.reset();
    plain.isTemplate = true;
    EXPECT_GT(measure(StatusIconEngine::render(plain, {24, 24}, 1, light), qRgb(0, 128, 0)).solid, 10);
    // The pill: its colour follows the palette's light or dark window; the glyph keeps its tint.
    StatusImage pill = image;
    pill.pillSize = Size{28, 20};
    for (const auto& [palette, pillGrey] : {std::pair{light, 51}, std::pair{dark, 217}}) {
        const QImage img = StatusIconEngine::render(pill, {28, 20}, 1, palette);
        const QRgb edge = img.convertToFormat(QImage::Format_ARGB32).pixel(3, 10);  // in the pill, left of the glyph
        EXPECT_NEAR(qRed(edge), pillGrey, 3);
        EXPECT_NEAR(qAlpha(edge), pillGrey == 51 ? 217 : 255, 3);
        EXPECT_GT(measure(img, qRgb(255, 0, 0)).solid, 10);
    }
}

}  // namespace
}  // namespace loftwing::desktop
