// The global shortcut on a real X server: the key grab of X11KeyGrabber seen
// from the focused window and from the tap's callback.
#include "../unit/TempDir.h"
#include "DesktopTest.h"
#include "XvfbSession.h"
#include "backends/x11/X11KeyCodeMap.h"
#include "backends/x11/X11KeyGrabber.h"
#include "loftwing/AppDelegate.h"
#include "platform/DeterministicSerialQueue.h"
#include "platform/MemoryDefaults.h"

#include <QCoreApplication>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace loftwing;

namespace {

constexpr std::uint64_t Shift = 0x20000, Control = 0x40000, Option = 0x80000, Command = 0x100000;
constexpr std::uint64_t CapsLock = 0x10000;

template <class T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Owned<T> own(T* p) {
    return Owned<T>(p, &std::free);
}

// A focused window of another client, and the keyboard driven through XTest.
class User {
public:
    explicit User(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(c_);
        const std::uint32_t mask[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, mask);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        while (auto e = own(xcb_wait_for_event(c_)))
            if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) break;
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        syms_ = xcb_key_symbols_alloc(c_);
        sync();
    }
    ~User() {
        xcb_key_symbols_free(syms_);
        xcb_disconnect(c_);
    }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    xcb_keycode_t keycode(xcb_keysym_t sym) {
        auto codes = own(xcb_key_symbols_get_keycode(syms_, sym));
        return codes ? codes.get()[0] : 0;
    }
    void fake(std::uint8_t type, xcb_keysym_t sym) {
        xcb_test_fake_input(c_, type, keycode(sym), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    // Holds the modifiers, presses and releases the key, lets the modifiers go.
    void chord(const std::vector<xcb_keysym_t>& modifiers, xcb_keysym_t key) {
        for (auto m : modifiers) fake(XCB_KEY_PRESS, m);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
        sync();
    }
    void toggle(xcb_keysym_t lock) { chord({}, lock); }
    void sync() { own(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // The unshifted keysyms of the key presses the window has received.
    std::vector<xcb_keysym_t> typed;
    void readWindowEvents() {
        while (auto e = own(xcb_poll_for_event(c_)))
            if ((e->response_type & 0x7F) == XCB_KEY_PRESS) {
                auto* k = reinterpret_cast<xcb_key_press_event_t*>(e.get());
                typed.push_back(xcb_key_symbols_get_keysym(syms_, k->detail, 0));
            }
    }
    bool received(xcb_keysym_t sym) const { return std::find(typed.begin(), typed.end(), sym) != typed.end(); }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_key_symbols_t* syms_ = nullptr;
};

// A display without a window manager: the grab needs none.
struct KeyGrab : ::testing::Test {
    test::TempDir home;
    desktop::XvfbSession xvfb{home.path()};
    MemoryDefaults defaults;
    DeterministicQueueFactory queues;
    DebugLog log{defaults, queues, [this] { return home.file("loftwing.log"); }};
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<User> user;
    std::unique_ptr<X11KeyGrabber> grabber;
    std::shared_ptr<EventTap> tap;
    TapShortcut watched{35, Control | Command};
    std::vector<TapEvent> seen;

    void SetUp() override {
        ASSERT_TRUE(xvfb.start(desktop::WindowManager::None)) << xvfb.problem();
        defaults.setBool("debugLogging", true);
        app = std::make_unique<QCoreApplication>(argc, argv);
        user = std::make_unique<User>(xvfb.display());
        grabber = std::make_unique<X11KeyGrabber>(log, xvfb.display().c_str());
        ASSERT_TRUE(grabber->isConnected());
        tap = grabber->createKeyDownTap(
            [this](const TapEvent& e) {
                seen.push_back(e);
                return TapDisposition::Swallow;
            },
            [this] { return watched; });
        ASSERT_TRUE(tap);
    }
    void TearDown() override {
        tap.reset();
        grabber.reset();
        user.reset();
        app.reset();
    }

    // Types a marker key no one grabs and runs both sides until the window
    // has it: everything the server sent before is delivered by then.
    void settle() {
        user->chord({}, XK_x);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const auto before = std::count(user->typed.begin(), user->typed.end(), XK_x);
        while (std::chrono::steady_clock::now() < end) {
            user->readWindowEvents();
            QCoreApplication::processEvents();
            if (std::count(user->typed.begin(), user->typed.end(), XK_x) > before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        user->readWindowEvents();
    }
    // Presses the chord; true when the tap's callback got it (and the window did not).
    bool pressReachesTheTap(const std::vector<xcb_keysym_t>& modifiers, xcb_keysym_t key) {
        seen.clear();
        user->typed.clear();
        user->chord(modifiers, key);
        settle();
        const bool tapped = !seen.empty();
        EXPECT_NE(tapped, user->received(key)) << "exactly one of the tap and the window gets the key";
        return tapped;
    }
    std::vector<std::string> logLines() {
        queues.runAll();
        std::vector<std::string> out;
        std::istringstream in(test::readFile(home.file("loftwing.log")));
        for (std::string line; std::getline(in, line);) out.push_back(line.size() > 25 ? line.substr(25) : line);
        return out;
    }
};

const std::vector<xcb_keysym_t> ControlSuper = {XK_Control_L, XK_Super_L};

}  // namespace

TEST_F(KeyGrab, TheGrabbedShortcutReachesTheTapAndNotTheFocusedWindow) {
    tap->setEnabled(true);
    ASSERT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, TapEventType::KeyDown);
    EXPECT_EQ(seen[0].keyCode, 35);
    EXPECT_EQ(seen[0].flags, Control | Command);

    // Combinations that are not the shortcut go to the window.
    EXPECT_FALSE(pressReachesTheTap({XK_Control_L, XK_Super_L, XK_Shift_L}, XK_p));
    EXPECT_FALSE(pressReachesTheTap({XK_Control_L}, XK_p));
    EXPECT_FALSE(pressReachesTheTap({XK_Control_L, XK_Alt_L}, XK_p));
    EXPECT_FALSE(pressReachesTheTap(ControlSuper, XK_o));
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "hotkey grab: keyCode=35 modifiers=1310720 held in 4 of 4 key combinations"}));
}

TEST_F(KeyGrab, CapsLockAndNumLockDoNotStopTheMatch) {
    tap->setEnabled(true);
    user->toggle(XK_Caps_Lock);
    ASSERT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    EXPECT_EQ(seen[0].flags, Control | Command | CapsLock);
    user->toggle(XK_Num_Lock);
    ASSERT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    EXPECT_EQ(seen[0].flags, Control | Command | CapsLock);  // Num Lock has no flag
    user->toggle(XK_Caps_Lock);
    ASSERT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    EXPECT_EQ(seen[0].flags, Control | Command);
}

TEST_F(KeyGrab, NumLockIsFoundWhereTheModifierMappingPutsIt) {
    // Move Num Lock from its modifier (Mod2 here) to Mod3.
    xcb_connection_t* c = user->connection();
    auto reply = own(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    ASSERT_TRUE(reply);
    const int per = reply->keycodes_per_modifier;
    std::vector<xcb_keycode_t> codes(xcb_get_modifier_mapping_keycodes(reply.get()),
                                     xcb_get_modifier_mapping_keycodes(reply.get()) + 8 * per);
    const xcb_keycode_t numLock = user->keycode(XK_Num_Lock);
    bool moved = false;
    for (int i = 0; i < per; ++i) {
        if (codes[4 * per + i] == numLock) codes[4 * per + i] = 0;  // Mod2 is row 4
        if (!moved && codes[5 * per + i] == 0) {
            codes[5 * per + i] = numLock;  // Mod3 is row 5
            moved = true;
        }
    }
    ASSERT_TRUE(moved);
    auto set = own(xcb_set_modifier_mapping_reply(c, xcb_set_modifier_mapping(c, per, codes.data()), nullptr));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->status, XCB_MAPPING_STATUS_SUCCESS);

    tap->setEnabled(true);
    settle();  // the grabber reads the mapping change
    user->toggle(XK_Num_Lock);
    EXPECT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    user->toggle(XK_Caps_Lock);
    EXPECT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
}

TEST_F(KeyGrab, DisablingReleasesTheGrabAndEnablingRestoresIt) {
    EXPECT_FALSE(pressReachesTheTap(ControlSuper, XK_p));  // a new tap is disabled
    tap->setEnabled(true);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    tap->setEnabled(false);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_FALSE(pressReachesTheTap(ControlSuper, XK_p));
    user->toggle(XK_Caps_Lock);
    EXPECT_FALSE(pressReachesTheTap(ControlSuper, XK_p));
    tap->setEnabled(true);
    EXPECT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
}

TEST_F(KeyGrab, ANewShortcutIsGrabbedAndTheOldOneReleased) {
    tap->setEnabled(true);
    watched = {96, 0};  // F5 alone
    tap->watchedShortcutChanged();
    EXPECT_FALSE(pressReachesTheTap(ControlSuper, XK_p));
    ASSERT_TRUE(pressReachesTheTap({}, XK_F5));
    EXPECT_EQ(seen[0].keyCode, 96);
    EXPECT_EQ(seen[0].flags, 0u);
    EXPECT_FALSE(pressReachesTheTap({XK_Shift_L}, XK_F5));

    watched = {0, Command | Option};  // Command + Option + A
    tap->watchedShortcutChanged();
    EXPECT_FALSE(pressReachesTheTap({}, XK_F5));
    ASSERT_TRUE(pressReachesTheTap({XK_Super_L, XK_Alt_L}, XK_a));
    EXPECT_EQ(seen[0].keyCode, 0);
    EXPECT_EQ(seen[0].flags, Command | Option);

    watched = {0, 0};  // cleared: nothing is grabbed
    tap->watchedShortcutChanged();
    EXPECT_FALSE(pressReachesTheTap({XK_Super_L, XK_Alt_L}, XK_a));
    EXPECT_FALSE(pressReachesTheTap({}, XK_a));

    // While disabled a change grabs nothing; enabling grabs the current one.
    tap->setEnabled(false);
    watched = {122, Shift};  // Shift + F1
    tap->watchedShortcutChanged();
    EXPECT_FALSE(pressReachesTheTap({XK_Shift_L}, XK_F1));
    tap->setEnabled(true);
    EXPECT_TRUE(pressReachesTheTap({XK_Shift_L}, XK_F1));
    EXPECT_EQ(seen[0].flags, Shift);

    // A press on a grab that no longer fits the shortcut replaces the grab.
    watched = {40, Control};  // Control + K, without telling the tap
    EXPECT_TRUE(pressReachesTheTap({XK_Shift_L}, XK_F1));
    EXPECT_TRUE(pressReachesTheTap({XK_Control_L}, XK_k));
    EXPECT_FALSE(pressReachesTheTap({XK_Shift_L}, XK_F1));
}

TEST_F(KeyGrab, AKeyWithoutAnXKeyIsLoggedAndGrabsNothing) {
    watched = {65, Control};  // no name in the table
    tap->setEnabled(true);
    watched = {106, 0};  // F16: not in Xvfb's default keyboard mapping
    tap->watchedShortcutChanged();
    EXPECT_FALSE(pressReachesTheTap(ControlSuper, XK_p));
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "hotkey grab skipped: no key of the X keyboard gives keyCode=65 modifiers=262144",
                              "hotkey grab skipped: no key of the X keyboard gives keyCode=106 modifiers=0",
                          }));
}

TEST_F(KeyGrab, ACombinationHeldByAnotherClientIsLoggedAndTheRestStays) {
    // Another client holds Control + Super + P without any lock.
    xcb_connection_t* other = xcb_connect(xvfb.display().c_str(), nullptr);
    const xcb_keycode_t p = user->keycode(XK_p);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    ASSERT_FALSE(own(xcb_request_check(other, xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4,
                                                                  p, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))));
    tap->setEnabled(true);
    const std::string state = std::to_string(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4);
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "hotkey grab refused: another client holds keyCode=35 modifiers=1310720 (X keycode " +
                      std::to_string(p) + ", state " + state + ")",
                  "hotkey grab: keyCode=35 modifiers=1310720 held in 3 of 4 key combinations"}));
    EXPECT_TRUE(tap->isEnabled());
    // The other client gets the plain combination; with Caps Lock on it is ours.
    user->chord(ControlSuper, XK_p);
    settle();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(user->received(XK_p));
    user->toggle(XK_Caps_Lock);
    EXPECT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    xcb_disconnect(other);
}

TEST_F(KeyGrab, EveryNamedKeyOfTheMappingComesBackAsItsOwnCode) {
    // Each key the table names and Xvfb's keyboard has: keysym -> key code ->
    // unshifted keysym -> the same virtual key code.
    std::set<std::uint16_t> named;
    for (std::uint32_t code = 0; code < 128; ++code)
        if (AppDelegate::keyCodeToCharacter(static_cast<std::uint16_t>(code))[0] != '?') named.insert(code);
    std::set<std::uint16_t> inTable;
    for (const auto& [code, sym] : X11KeyCodeMap::entries()) inTable.insert(code);
    EXPECT_EQ(inTable, named);
    EXPECT_EQ(X11KeyCodeMap::entries().size(), 76u);

    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(user->connection());
    int present = 0;
    for (const auto& [code, sym] : X11KeyCodeMap::entries()) {
        auto codes = own(xcb_key_symbols_get_keycode(syms, sym));
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL) continue;
        ++present;
        EXPECT_EQ(X11KeyCodeMap::virtualKeyCodeFor(xcb_key_symbols_get_keysym(syms, codes.get()[0], 0)), code)
            << code;
    }
    xcb_key_symbols_free(syms);
    EXPECT_GE(present, 68) << "letters, digits, punctuation, special keys, F1-F12 and arrows";
    EXPECT_EQ(X11KeyCodeMap::virtualKeyCodeFor(XK_P), 35u);  // a capital letter is its key
    EXPECT_FALSE(X11KeyCodeMap::virtualKeyCodeFor(XK_KP_Enter));
}

TEST(KeyModifiers, CommandIsSuperAndOptionIsAlt) {
    struct Case {
        std::uint64_t flags;
        std::uint16_t x;
    } cases[] = {
        {Shift, XCB_MOD_MASK_SHIFT},
        {Control, XCB_MOD_MASK_CONTROL},
        {Option, XCB_MOD_MASK_1},
        {Command, XCB_MOD_MASK_4},
        {Control | Command, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4},
        {0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11KeyCodeMap::xModifiersFor(c.flags), c.x) << c.flags;
        EXPECT_EQ(X11KeyCodeMap::flagsFor(c.x), c.flags) << c.x;
    }
    EXPECT_EQ(X11KeyCodeMap::xModifiersFor(CapsLock | 0x800000), 0);
    EXPECT_EQ(X11KeyCodeMap::flagsFor(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_5), CapsLock);
}

#ifdef LOFTWING_PROGRAM
namespace {

// The loftwing program itself on a display with openbox, and a real xterm
// whose shell copies every line typed into it to a file, so the test can
// tell which keys reached it.
class ShortcutProgram : public desktop::DesktopTest {
protected:
    bool wantsEnvironment() const override { return false; }

    void writePreferences(const std::string& json) {
        std::ofstream(dir + "/config/loftwing/defaults.json") << json;
    }
    // Starts the program and waits until its tap holds the shortcut.
    bool launchProgram(int keyCode) {
        program = session->launch({LOFTWING_PROGRAM}, "loftwing");
        return program > 0 &&
               waitForLogMessage("tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=" +
                                     std::to_string(keyCode),
                                 15);
    }
    Client startTypingXterm(const std::string& title) {
        typed = dir + "/typed.txt";
        return startClient({"xterm", "-T", title, "-geometry", "80x24+200+150", "-e", "sh", "-c",
                            "stty -echo; exec cat > '" + typed + "'"},
                           "xterm");
    }
    // Ends the xterm's current line and returns it once its shell has it.
    std::string typedLine() {
        session->xdotool({"type", "--delay", "20", "x"});
        session->xdotool({"key", "Return"});
        std::string line;
        waitFor([&] {
            std::ifstream in(typed);
            std::vector<std::string> lines;
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            if (lines.size() <= linesRead) return false;
            line = lines[linesRead];
            return true;
        });
        ++linesRead;
        return line;
    }
    long count(const std::string& message) {
        auto lines = logMessages();
        return std::count(lines.begin(), lines.end(), message);
    }
    void TearDown() override {
        if (program > 0) session->end(program);
        DesktopTest::TearDown();
    }

    pid_t program = -1;
    std::string typed;
    std::size_t linesRead = 0;
};

}  // namespace

TEST_F(ShortcutProgram, ControlSuperPPinsTheFocusedXtermWhichNeverSeesTheKey) {
    ASSERT_TRUE(launchProgram(35));
    const Client term = startTypingXterm("Shortcut target");
    ASSERT_NE(term.window, 0u);
    ASSERT_TRUE(focus(term.window));
    const std::string wid = std::to_string(term.window);
    const std::string pinned = "togglePin: Pinned 'Shortcut target' (wid=" + wid + ")";
    const std::string unpinned = "togglePin: Unpinned 'Shortcut target' (wid=" + wid + ")";

    ASSERT_TRUE(session->xdotool({"key", "ctrl+super+p"}));
    EXPECT_TRUE(waitForLogMessage(pinned));
    EXPECT_EQ(typedLine(), "x") << "the xterm received the shortcut's key press";

    // Caps Lock on: the second press still matches, and unpins.
    ASSERT_TRUE(session->xdotool({"key", "Caps_Lock"}));
    ASSERT_TRUE(session->xdotool({"key", "ctrl+super+p"}));
    EXPECT_TRUE(waitForLogMessage(unpinned));
    ASSERT_TRUE(session->xdotool({"key", "Caps_Lock"}));
    EXPECT_EQ(typedLine(), "x");

    // With Shift as well it is not the shortcut: the xterm gets Control+P (DLE).
    ASSERT_TRUE(session->xdotool({"key", "ctrl+super+shift+p"}));
    EXPECT_EQ(typedLine(), "\x10x");
    EXPECT_EQ(count(pinned), 1);
    EXPECT_EQ(count(unpinned), 1);
}

TEST_F(ShortcutProgram, AShortcutStoredInThePreferencesIsRestoredAtLaunch) {
    writePreferences(R"({"debugLogging": true, "shortcutKeyCode": 96, "shortcutModifiers": 0})");
    ASSERT_TRUE(launchProgram(96));
    const Client term = startTypingXterm("F5 target");
    ASSERT_NE(term.window, 0u);
    ASSERT_TRUE(focus(term.window));

    ASSERT_TRUE(session->xdotool({"key", "F5"}));
    EXPECT_TRUE(waitForLogMessage("togglePin: Pinned 'F5 target' (wid=" + std::to_string(term.window) + ")"));
    EXPECT_EQ(typedLine(), "x") << "the xterm received F5";

    // The built-in default is not grabbed: Control+Super+P reaches the xterm.
    ASSERT_TRUE(session->xdotool({"key", "ctrl+super+p"}));
    EXPECT_EQ(typedLine(), "\x10x");
    ASSERT_TRUE(session->xdotool({"key", "F5"}));
    EXPECT_TRUE(waitForLogMessage("togglePin: Unpinned 'F5 target' (wid=" + std::to_string(term.window) + ")"));
}
#endif
