// The window list of the X11 backend, read on a real display with openbox
// and real clients.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"

#include "backends/x11/windows/X11AXElement.h"
#include "backends/x11/windows/X11ClientWindow.h"
#include "loftwing/pins/WindowDetector.h"

#include <algorithm>
#include <csignal>

namespace loftwing::desktop {
namespace {

constexpr std::uint32_t kOnScreen = WindowListOption::OnScreenOnly | WindowListOption::ExcludeDesktopElements;
constexpr std::uint32_t kAll = WindowListOption::ExcludeDesktopElements;

class WindowListTest : public DesktopTest {
protected:
    std::vector<Dictionary> list(std::uint32_t options, WindowID relativeTo = kNullWindowID) {
        std::vector<Dictionary> out;
        auto v = rt().windowServer.copyWindowInfo(options, relativeTo);
        if (!v) return out;
        auto entries = v->arrayOfDictionaries();
        if (!entries) return out;
        for (const Dictionary* d : *entries) out.push_back(*d);
        return out;
    }
    static std::optional<WindowID> numberOf(const Dictionary& d) {
        const Value* n = find(d, WindowInfoKey::Number);
        return n ? n->uint32Value() : std::nullopt;
    }
    static std::vector<WindowID> numbers(const std::vector<Dictionary>& entries) {
        std::vector<WindowID> out;
        for (const auto& d : entries)
            if (auto n = numberOf(d)) out.push_back(*n);
        return out;
    }
    std::optional<Dictionary> entryOf(std::uint32_t options, xcb_window_t w) {
        for (const auto& d : list(options))
            if (numberOf(d) == w) return d;
        return std::nullopt;
    }
    static bool has(const std::vector<WindowID>& ids, xcb_window_t w) {
        return std::find(ids.begin(), ids.end(), w) != ids.end();
    }
};

TEST_F(WindowListTest, EntriesDescribeTheClientWindowsFrontToBack) {
    const Client a = startFixture("Alpha", {"--geometry", "300x200+100+100"});
    const Client b = startFixture("Beta", {"--geometry", "240x160+600+400"});
    const Client term = startXterm("Term Gamma");
    ASSERT_NE(a.window, 0u);
    ASSERT_NE(b.window, 0u);
    ASSERT_NE(term.window, 0u);
    ASSERT_TRUE(focus(b.window));

    // Front to back is the window manager's stacking list reversed.
    auto stacking = session->clientListStacking();
    std::reverse(stacking.begin(), stacking.end());
    const auto onScreen = list(kOnScreen);
    EXPECT_EQ(numbers(onScreen), std::vector<WindowID>(stacking.begin(), stacking.end()));
    EXPECT_EQ(numbers(onScreen).front(), b.window);

    auto entry = entryOf(kOnScreen, a.window);
    ASSERT_TRUE(entry);
    EXPECT_EQ(find(*entry, WindowInfoKey::OwnerPID)->int32Value(), a.pid);
    EXPECT_EQ(*find(*entry, WindowInfoKey::Name)->stringValue(), "Alpha");
    EXPECT_EQ(find(*entry, WindowInfoKey::Layer)->integerValue(), 0);
    // The bounds are the client area in root coordinates, without the frame.
    auto bounds = windowBounds(*entry);
    ASSERT_TRUE(bounds);
    auto rect = session->clientRect(a.window);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*bounds, Rect(rect->x, rect->y, rect->width, rect->height));
    EXPECT_EQ(bounds->width(), 300);
    EXPECT_EQ(bounds->height(), 200);

    auto xterm = entryOf(kOnScreen, term.window);
    ASSERT_TRUE(xterm);
    EXPECT_EQ(*find(*xterm, WindowInfoKey::Name)->stringValue(), "Term Gamma");
    EXPECT_EQ(find(*xterm, WindowInfoKey::OwnerPID)->int32Value(), term.pid);
}

TEST_F(WindowListTest, BoundsCoverTheQuadrantsTheFixtureDraws) {
    const Client a = startFixture("Painted", {"--geometry", "200x100+300+250"});
    ASSERT_NE(a.window, 0u);
    ASSERT_TRUE(focus(a.window));
    auto entry = entryOf(kOnScreen, a.window);
    ASSERT_TRUE(entry);
    const Rect b = *windowBounds(*entry);
    auto at = [&](double fx, double fy) {
        return session->pixel(static_cast<int>(b.x() + fx * b.width()), static_cast<int>(b.y() + fy * b.height()));
    };
    ASSERT_TRUE(waitFor([&] { return at(0.25, 0.25) == 0xFF0000u; })) << "the fixture never painted";
    EXPECT_EQ(at(0.75, 0.25), 0x00FF00u);
    EXPECT_EQ(at(0.25, 0.75), 0x0000FFu);
    EXPECT_EQ(at(0.75, 0.75), 0xFFFF00u);
    // The corners of the bounds are the client's own pixels, not the frame's.
    EXPECT_EQ(session->pixel(static_cast<int>(b.x()), static_cast<int>(b.y())), 0xFF0000u);
    EXPECT_EQ(session->pixel(static_cast<int>(b.maxX()) - 1, static_cast<int>(b.maxY()) - 1), 0xFFFF00u);
    EXPECT_NE(session->pixel(static_cast<int>(b.x()), static_cast<int>(b.y()) - 2), 0xFF0000u);
}

TEST_F(WindowListTest, AWindowThatDrawsItsOwnShadowIsItsVisibleFrameInTheListAndToAccessibility) {
    const Client a = startFixture("Shadowed", {"--geometry", "300x200+200+150"});
    ASSERT_NE(a.window, 0u);
    const auto r = session->clientRect(a.window);
    ASSERT_TRUE(r);
    const Rect whole(r->x, r->y, r->width, r->height);
    const AXElementRef element = X11AXElement::window(a.pid, a.window);
    struct Case {
        std::vector<std::uint32_t> extents;  // left, right, top, bottom
        Rect visible;
    } cases[] = {
        {{}, whole},
        {{10, 20, 30, 40}, Rect(whole.x() + 10, whole.y() + 30, 270, 130)},
        // What GTK announces once the window is maximised or tiled.
        {{0, 0, 0, 0}, whole},
        {{26, 26, 23, 29}, Rect(whole.x() + 26, whole.y() + 23, 248, 148)},
        // A margin that would leave nothing visible, or a malformed one, is none.
        {{150, 150, 0, 0}, whole},
        {{0, 0, 100, 100}, whole},
        {{10, 20, 30}, whole},
    };
    for (const Case& c : cases) {
        setShadowMargin(*session, a.window, c.extents);
        auto entry = entryOf(kOnScreen, a.window);
        ASSERT_TRUE(entry);
        EXPECT_EQ(windowBounds(*entry), c.visible) << c.extents.size() << " items";
        // The detector matches the accessibility frame with these bounds.
        EXPECT_EQ(AXRead::frame(rt().accessibility, element), c.visible) << c.extents.size() << " items";
    }
}

TEST_F(WindowListTest, NamesComeFromNetWmNameBeforeWmNameAndMayBeMissing) {
    const Client utf8 = startFixture("Café ✓ Ünïcode", {"--net-wm-name"});
    const Client latin = startClient({"xterm", "-T", "Tête-à-tête", "-geometry", "40x10+500+500"}, "xterm-latin");
    const Client unnamed = startFixture("unnamed", {"--no-name"});
    ASSERT_NE(utf8.window, 0u);
    ASSERT_NE(latin.window, 0u);
    ASSERT_NE(unnamed.window, 0u);

    auto e = entryOf(kAll, utf8.window);
    ASSERT_TRUE(e);
    EXPECT_EQ(*find(*e, WindowInfoKey::Name)->stringValue(), "Café ✓ Ünïcode");
    e = entryOf(kAll, latin.window);
    ASSERT_TRUE(e);
    EXPECT_EQ(*find(*e, WindowInfoKey::Name)->stringValue(), "Tête-à-tête");
    e = entryOf(kAll, unnamed.window);
    ASSERT_TRUE(e);
    EXPECT_EQ(find(*e, WindowInfoKey::Name), nullptr);
    EXPECT_EQ(find(*e, WindowInfoKey::OwnerPID)->int32Value(), unnamed.pid);
}

TEST_F(WindowListTest, AnOldStyleCompoundTextWmNameIsListedAsItsTitle) {
    // The window's only name: WM_NAME of type COMPOUND_TEXT, as Xlib clients
    // set it for text outside ISO 8859-1.
    const Client old = startFixture("compound", {"--no-name"});
    ASSERT_NE(old.window, 0u);
    const xcb_atom_t compoundText = session->atom("COMPOUND_TEXT");
    struct Case {
        std::string bytes;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"Caf\xe9", "Caf\u00e9"},  // ISO 8859-1, the initial right half
        {"\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2", "\u041f\u0440\u0438\u0432\u0435\u0442"},  // ISO 8859-5
        {"\x1b-B\xa3\xf3"
         "d\xbc",
         "\u0141\u00f3d\u017a"},                                         // ISO 8859-2
        {"\x1b-F\xe1\xe2\xe3", "\u03b1\u03b2\u03b3"},                    // ISO 8859-7
        {"\x1b$)B\xc6\xfc\xcb\xdc\x1b-A", "\u65e5\u672c"},               // JIS X 0208
        {"\x1b$)C\xc7\xd1", "\ud55c"},                                   // KS C 5601
        {"ab \x1b%G\xe2\x9c\x93\x1b%@ \x1b-L\xbf", "ab \u2713 \u041f"},  // a UTF-8 segment among them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        xcb_change_property(session->connection(), XCB_PROP_MODE_REPLACE, old.window, XCB_ATOM_WM_NAME, compoundText, 8,
                            static_cast<std::uint32_t>(c.bytes.size()), c.bytes.data());
        xcb_flush(session->connection());
        std::string listed;
        EXPECT_TRUE(waitFor([&] {
            const auto e = entryOf(kAll, old.window);
            const Value* name = e ? find(*e, WindowInfoKey::Name) : nullptr;
            listed = name && name->stringValue() ? *name->stringValue() : "<none>";
            return listed == c.title;
        })) << "listed: "
            << listed;
    }
}

TEST_F(WindowListTest, WindowTypesGiveLayersAndDesktopWindowsAreDesktopElements) {
    struct Case {
        const char* type;
        int layer;
    };
    const Case cases[] = {{"normal", 0}, {"dialog", 0}, {"utility", 3}, {"dock", 20}, {"notification", 102}};
    std::vector<std::pair<Client, int>> started;
    int y = 50;
    for (const auto& c : cases) {
        started.emplace_back(startFixture(std::string("type-") + c.type,
                                          {"--type", c.type, "--geometry", "120x60+50+" + std::to_string(y)}),
                             c.layer);
        y += 90;
    }
    const Client desktop = startFixture("type-desktop", {"--type", "desktop", "--geometry", "1280x1024+0+0"});
    for (const auto& [client, layer] : started) {
        ASSERT_NE(client.window, 0u);
        auto e = entryOf(kOnScreen, client.window);
        ASSERT_TRUE(e) << session->windowName(client.window);
        EXPECT_EQ(find(*e, WindowInfoKey::Layer)->integerValue(), layer) << session->windowName(client.window);
    }
    ASSERT_NE(desktop.window, 0u);
    EXPECT_FALSE(has(numbers(list(kOnScreen)), desktop.window));
    EXPECT_FALSE(has(numbers(list(kAll)), desktop.window));
    // Without ExcludeDesktopElements it is listed, below every ordinary layer.
    auto e = entryOf(WindowListOption::OnScreenOnly, desktop.window);
    ASSERT_TRUE(e);
    EXPECT_LT(*find(*e, WindowInfoKey::Layer)->integerValue(), 0);
    EXPECT_FALSE(WindowDetector::allOnScreenWindowIDs(rt()).count(desktop.window));
}

TEST_F(WindowListTest, MinimisedOtherDesktopAndWithdrawnWindowsLeaveOnlyTheOnScreenList) {
    const Client minimised = startFixture("Minimised");
    const Client elsewhere = startFixture("Elsewhere");
    const Client withdrawn = startFixture("Withdrawn");
    const Client visible = startFixture("Visible");
    for (const Client* c : {&minimised, &elsewhere, &withdrawn, &visible}) ASSERT_NE(c->window, 0u);
    // The window list has seen every window once before they change.
    ASSERT_EQ(numbers(list(kAll)).size(), 4u);

    session->requestMinimise(minimised.window);
    session->requestDesktop(elsewhere.window, 2);
    session->signal(withdrawn.pid, SIGUSR1);  // the fixture unmaps its window
    ASSERT_TRUE(waitFor([&] {
        return !session->isViewable(minimised.window) && !session->isViewable(elsewhere.window) &&
               !session->isViewable(withdrawn.window);
    }));
    // The window manager lists a withdrawn window no longer.
    ASSERT_TRUE(waitFor([&] {
        auto l = session->clientListStacking();
        return std::find(l.begin(), l.end(), withdrawn.window) == l.end();
    }));

    const auto onScreen = numbers(list(kOnScreen));
    EXPECT_EQ(onScreen, std::vector<WindowID>{visible.window});
    const auto all = numbers(list(kAll));
    for (const Client* c : {&minimised, &elsewhere, &withdrawn, &visible})
        EXPECT_TRUE(has(all, c->window)) << session->windowName(c->window);
    EXPECT_EQ(WindowDetector::allOnScreenWindowIDs(rt()).size(), 4u);
    // Each entry says why its window is not on screen.
    const std::pair<const Client*, const char*> causes[] = {{&minimised, WindowOffscreenCause::Minimised},
                                                            {&elsewhere, WindowOffscreenCause::OnAnotherDesktop},
                                                            {&withdrawn, WindowOffscreenCause::Unmapped},
                                                            {&visible, nullptr}};
    for (const auto& [client, cause] : causes) {
        auto e = entryOf(kAll, client->window);
        ASSERT_TRUE(e) << session->windowName(client->window);
        const Value* said = find(*e, WindowInfoKey::OffscreenCause);
        if (!cause) EXPECT_EQ(said, nullptr);
        else EXPECT_TRUE(said && said->stringValue() && *said->stringValue() == cause) << cause;
    }

    // Mapped again, the withdrawn window is on screen again.
    session->signal(withdrawn.pid, SIGUSR2);
    ASSERT_TRUE(waitFor([&] { return has(numbers(list(kOnScreen)), withdrawn.window); }));
}

TEST_F(WindowListTest, IncludingWindowGivesThatEntryAloneUntilTheWindowIsGone) {
    startFixture("Only", {"--second-title", "Other"});
    const xcb_window_t only = windowNamed("Only");
    ASSERT_NE(windowNamed("Other"), 0u);
    auto one = list(WindowListOption::IncludingWindow, only);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(numberOf(one.front()), only);
    EXPECT_EQ(*find(one.front(), WindowInfoKey::Name)->stringValue(), "Only");

    session->requestClose(only);
    ASSERT_TRUE(waitFor([&] { return list(WindowListOption::IncludingWindow, only).empty(); }));
    // The window number alone is gone; the other window of the client stays.
    EXPECT_EQ(numbers(list(kOnScreen)).size(), 1u);
    // A number that never was a client window gives an empty list, too.
    EXPECT_TRUE(list(WindowListOption::IncludingWindow, 0x7FFFFF).empty());
    EXPECT_TRUE(list(WindowListOption::IncludingWindow, session->root()).empty());
}

TEST_F(WindowListTest, AWindowThatIsGoneIsLeftOutOfABatchRead) {
    startFixture("Short-lived", {"--second-title", "Survivor"});
    const xcb_window_t gone = windowNamed("Short-lived");
    const xcb_window_t survivor = windowNamed("Survivor");
    ASSERT_NE(gone, 0u);
    ASSERT_NE(survivor, 0u);
    session->requestClose(gone);
    ASSERT_TRUE(waitFor([&] {
        auto l = session->clientListStacking();
        return std::find(l.begin(), l.end(), gone) == l.end();
    }));
    // Reading the closed window together with a live one and one that never
    // existed gives the live one alone, whatever request failed first.
    auto read = X11ClientWindow::read(env->connection(), {gone, 0x7FFFFE, survivor});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().name, std::optional<std::string>("Survivor"));
}

}  // namespace
}  // namespace loftwing::desktop
