// The global shortcut on a real X server: the key grab of X11KeyGrabber seen
// from the focused window and from the tap's callback.
#include "../unit/TempDir.h"
#include "DesktopTest.h"
#include "XvfbSession.h"
#include "backends/posix/PrivateLogFile.h"
#include "backends/sim/DeterministicSerialQueue.h"
#include "backends/sim/MemoryDefaults.h"
#include "backends/x11/connection/XReply.h"
#include "backends/x11/input/X11KeyCodeMap.h"
#include "backends/x11/input/X11KeyGrabber.h"
#include "backends/x11/input/X11KeyPressTranslator.h"
#include "loftwing/app/AppDelegate.h"

#include <QCoreApplication>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace loftwing;

namespace {

using namespace ModifierFlag;

template <class T>
XReply<T> own(T* p) {
    return XReply<T>(p);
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
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_EVENT_MASK, mask);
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
    PrivateLogFile logFile{[this] { return home.file("loftwing.log"); }};
    DebugLog log{defaults, queues, logFile};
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
    // Runs the event loop until the debug log holds the message.
    bool waitUntilLogged(const std::string& message) {
        return desktop::XvfbSession::waitUntil(
            [&] {
                const auto lines = logLines();
                return std::find(lines.begin(), lines.end(), message) != lines.end();
            },
            20, [] { QCoreApplication::processEvents(); });
    }
    // Control + Super + P reaches the tap with no lock, Caps Lock, both
    // locks and Num Lock on; both locks are off again afterwards.
    void expectTheShortcutReachesTheTapWithEveryLock() {
        EXPECT_TRUE(pressReachesTheTap({XK_Control_L, XK_Super_L}, XK_p));
        for (xcb_keysym_t lock : {XK_Caps_Lock, XK_Num_Lock, XK_Caps_Lock}) {
            user->toggle(lock);
            EXPECT_TRUE(pressReachesTheTap({XK_Control_L, XK_Super_L}, XK_p)) << "after toggling " << lock;
        }
        user->toggle(XK_Num_Lock);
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
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"hotkey grab: keyCode=35 modifiers=1310720 held in 4 of 4 key combinations"}));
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
                                     xcb_get_modifier_mapping_keycodes(reply.get()) +
                                         xcb_get_modifier_mapping_keycodes_length(reply.get()));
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

namespace {

// Another client of the display that holds Control + Super + P (or another
// key) on the root window in some of the lock combinations, until it lets go.
class OtherGrabber {
public:
    explicit OtherGrabber(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~OtherGrabber() { letGo(); }
    bool grab(xcb_keycode_t key, const std::vector<std::uint16_t>& states) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        for (std::uint16_t state : states)
            if (own(xcb_request_check(c_, xcb_grab_key_checked(c_, 0, root, state, key, XCB_GRAB_MODE_ASYNC,
                                                               XCB_GRAB_MODE_ASYNC))))
                return false;
        return true;
    }
    // Lets go of every key and ends the connection, as a program does when it
    // exits. The server has released the keys when this returns (closing the
    // connection alone is noticed by the server at a time of its own).
    void letGo() {
        if (!c_) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        own(xcb_request_check(c_, xcb_ungrab_key_checked(c_, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY)));
        xcb_disconnect(c_);
        c_ = nullptr;
    }

private:
    xcb_connection_t* c_;
};

constexpr std::uint16_t ControlSuperState = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4;
constexpr std::uint16_t NumLockState = XCB_MOD_MASK_2;  // Num Lock's modifier in Xvfb's mapping

}  // namespace

TEST_F(KeyGrab, NoTapIsMadeWhileAnotherClientHoldsAnyLockCombinationOfTheShortcut) {
    struct Case {
        std::vector<std::uint16_t> locks;
        std::string held;
    } cases[] = {
        {{0}, "with no lock on"},
        {{XCB_MOD_MASK_LOCK}, "with Caps Lock on"},
        {{NumLockState}, "with Num Lock on"},
        {{XCB_MOD_MASK_LOCK | NumLockState}, "with Caps Lock and Num Lock on"},
        {{0, XCB_MOD_MASK_LOCK, NumLockState, XCB_MOD_MASK_LOCK | NumLockState}, "with no lock on"},
    };
    tap.reset();
    const xcb_keycode_t p = user->keycode(XK_p);
    auto make = [&] {
        return grabber->createKeyDownTap(
            [this](const TapEvent& e) {
                seen.push_back(e);
                return TapDisposition::Swallow;
            },
            [this] { return watched; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held + ", " + std::to_string(c.locks.size()) + " held");
        queues.runAll();
        std::filesystem::remove(home.file("loftwing.log"));
        std::vector<std::uint16_t> states;
        for (std::uint16_t lock : c.locks) states.push_back(ControlSuperState | lock);
        OtherGrabber other(xvfb.display());
        ASSERT_TRUE(other.grab(p, states));

        EXPECT_FALSE(make());
        const std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), c.locks.size() + 1);
        EXPECT_EQ(lines[0], "hotkey grab refused: another client holds keyCode=35 modifiers=1310720 " + c.held +
                                " (X keycode " + std::to_string(p) + ", state " + std::to_string(states[0]) + ")");
        EXPECT_EQ(lines.back(), "hotkey tap not made: another client holds keyCode=35 modifiers=1310720 in " +
                                    std::to_string(c.locks.size()) + " of 4 key combinations");
        // Nothing of the shortcut stays grabbed: a third client can take
        // every combination the other one left free.
        {
            OtherGrabber third(xvfb.display());
            std::vector<std::uint16_t> free;
            for (std::uint16_t lock : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), NumLockState,
                                       std::uint16_t(XCB_MOD_MASK_LOCK | NumLockState)})
                if (std::find(c.locks.begin(), c.locks.end(), lock) == c.locks.end())
                    free.push_back(ControlSuperState | lock);
            EXPECT_TRUE(third.grab(p, free));
        }
        // A shortcut saved meanwhile is what the next try asks for.
        watched = {96, 0};
        EXPECT_TRUE(make());
        watched = {35, Control | Command};

        // Once the other client has gone the tap is made, and the shortcut
        // reaches it with and without either lock.
        other.letGo();
        tap = make();
        ASSERT_TRUE(tap);
        tap->setEnabled(true);
        expectTheShortcutReachesTheTapWithEveryLock();
        tap.reset();
    }
}

TEST_F(KeyGrab, ACombinationTakenOnceTheTapExistsIsRetriedUntilItIsHeld) {
    // Another client takes Control + Super + P with Num Lock on after the tap
    // was made: the combinations granted stay, the refused one is tried again.
    const xcb_keycode_t p = user->keycode(XK_p);
    auto other = std::make_unique<OtherGrabber>(xvfb.display());
    ASSERT_TRUE(other->grab(p, {ControlSuperState | NumLockState}));
    tap->setEnabled(true);
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "hotkey grab refused: another client holds keyCode=35 modifiers=1310720 with Num Lock "
                  "on (X keycode " +
                      std::to_string(p) + ", state " + std::to_string(ControlSuperState | NumLockState) + ")",
                  "hotkey grab: keyCode=35 modifiers=1310720 held in 3 of 4 key combinations"}));
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(pressReachesTheTap(ControlSuper, XK_p));
    user->toggle(XK_Num_Lock);
    seen.clear();
    user->chord(ControlSuper, XK_p);  // the other client's
    settle();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(user->received(XK_p));

    // The other client lets go: the tap takes the combination at its next try.
    other->letGo();
    user->toggle(XK_Num_Lock);
    ASSERT_TRUE(waitUntilLogged("hotkey grab: keyCode=35 modifiers=1310720 held in 4 of 4 key combinations"));
    expectTheShortcutReachesTheTapWithEveryLock();

    // A new shortcut that another client holds in full is retried the same
    // way, and the old one is released at once.
    other = std::make_unique<OtherGrabber>(xvfb.display());
    const xcb_keycode_t f5 = user->keycode(XK_F5);
    ASSERT_TRUE(other->grab(f5, {0, XCB_MOD_MASK_LOCK, NumLockState, XCB_MOD_MASK_LOCK | NumLockState}));
    watched = {96, 0};
    tap->watchedShortcutChanged();
    EXPECT_FALSE(pressReachesTheTap(ControlSuper, XK_p));
    seen.clear();
    user->chord({}, XK_F5);
    settle();
    EXPECT_TRUE(seen.empty());
    other->letGo();
    ASSERT_TRUE(waitUntilLogged("hotkey grab: keyCode=96 modifiers=0 held in 4 of 4 key combinations"));
    EXPECT_TRUE(pressReachesTheTap({}, XK_F5));
    // Disabled, the tap holds nothing.
    tap->setEnabled(false);
    EXPECT_FALSE(pressReachesTheTap({}, XK_F5));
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
        EXPECT_EQ(X11KeyCodeMap::virtualKeyCodeFor(xcb_key_symbols_get_keysym(syms, codes.get()[0], 0)), code) << code;
    }
    xcb_key_symbols_free(syms);
    EXPECT_GE(present, 68) << "letters, digits, punctuation, special keys, F1-F12 and arrows";
    EXPECT_EQ(X11KeyCodeMap::virtualKeyCodeFor(XK_P), 35u);  // a capital letter is its key
    EXPECT_FALSE(X11KeyCodeMap::virtualKeyCodeFor(XK_KP_Enter));
}

TEST_F(KeyGrab, AKeyPressOfOurWindowsIsItsUnshiftedKeyWithTheStateAsFlags) {
    // What the settings windows' key monitor hears of a key press (the X key
    // code and state, as Qt gives them), read with the server's mapping.
    X11KeyPressTranslator keys(user->connection());
    using Kind = KeyPressTranslator::Kind;
    struct Case {
        xcb_keysym_t sym;
        std::uint16_t state;
        Kind kind;
        std::uint16_t keyCode;
        std::uint64_t flags;
    } cases[] = {
        {XK_p, 0, Kind::Key, 35, 0},
        {XK_p, XCB_MOD_MASK_SHIFT, Kind::Key, 35, Shift},  // Shift+P is still the P key
        {XK_1, XCB_MOD_MASK_SHIFT, Kind::Key, 18, Shift},  // and Shift+1 the 1 key, not "!"
        {XK_F5, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK, Kind::Key, 96, Control | CapsLock},
        {XK_Escape, XCB_MOD_MASK_4 | XCB_MOD_MASK_1, Kind::Key, 53, Command | Option},
        {XK_Shift_L, XCB_MOD_MASK_SHIFT, Kind::Modifier, 0, 0},
        {XK_Control_R, 0, Kind::Modifier, 0, 0},
        {XK_Super_L, 0, Kind::Modifier, 0, 0},
        {XK_KP_Enter, 0, Kind::Outside, 0, 0},
    };
    for (const auto& c : cases) {
        const xcb_keycode_t keycode = user->keycode(c.sym);
        ASSERT_NE(keycode, 0) << "no key for keysym " << c.sym;
        const auto t = keys.translate(keycode, c.state);
        EXPECT_EQ(t.kind, c.kind) << c.sym;
        if (c.kind != Kind::Key) continue;
        EXPECT_EQ(t.press.keyCode, c.keyCode) << c.sym;
        EXPECT_EQ(t.press.modifierFlags, c.flags) << c.sym;
    }
    // Without a connection no key is known.
    X11KeyPressTranslator none(nullptr);
    EXPECT_EQ(none.translate(user->keycode(XK_p), 0).kind, Kind::Outside);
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
    EXPECT_EQ(X11KeyCodeMap::xModifiersFor(CapsLock | Function), 0);
    EXPECT_EQ(X11KeyCodeMap::flagsFor(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_5), CapsLock);
}

#ifdef LOFTWING_PROGRAM
namespace {

// The loftwing program itself on a display with openbox, and a real xterm
// whose shell copies every line typed into it to a file, so the test can
// tell which keys reached it.
class ShortcutProgram : public desktop::DesktopTest {
public:
    // For the helpers below the test cases.
    bool press(const std::vector<std::string>& xdotoolArgs) { return session->xdotool(xdotoolArgs); }
    std::string line() { return typedLine(); }
    // Waits until the message is in the debug log at least n times.
    bool waitUntilLogged(const std::string& message, long n) {
        return waitFor([&] { return count(message) >= n; }, 10);
    }

protected:
    bool wantsEnvironment() const override { return false; }

    void writePreferences(const std::string& json) { std::ofstream(dir + "/config/loftwing/defaults.json") << json; }
    // Starts the program and waits until its tap holds the shortcut.
    bool launchProgram(int keyCode) {
        program = session->launch({LOFTWING_PROGRAM}, "loftwing");
        return program > 0 && waitForLogMessage("tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=" +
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

namespace {

const std::string kSuccess = "tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=35";

// Pins and unpins the focused xterm with Control + Super + P under each
// state of the two locks; the xterm never sees the key.
void expectTheShortcutWorksWithEveryLock(ShortcutProgram& t, xcb_window_t window, const std::string& title) {
    const std::string wid = std::to_string(window);
    const std::string pinned = "togglePin: Pinned '" + title + "' (wid=" + wid + ")";
    const std::string unpinned = "togglePin: Unpinned '" + title + "' (wid=" + wid + ")";
    struct Step {
        const char* lock;  // toggled before the press
        const std::string& expected;
    } steps[] = {{nullptr, pinned}, {"Caps_Lock", unpinned}, {"Num_Lock", pinned}, {"Caps_Lock", unpinned}};
    long pins = 0, unpins = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.lock ? step.lock : "no lock toggled");
        if (step.lock) {
            ASSERT_TRUE(t.press({"key", step.lock}));
        }
        ASSERT_TRUE(t.press({"key", "ctrl+super+p"}));
        (step.expected == pinned ? pins : unpins) += 1;
        EXPECT_TRUE(t.waitUntilLogged(step.expected, step.expected == pinned ? pins : unpins));
    }
    ASSERT_TRUE(t.press({"key", "Num_Lock"}));
    EXPECT_EQ(t.line(), "x") << "the xterm received the shortcut's key press";
}

}  // namespace

// What a user meets when another program (a window manager's key binding, a
// second copy of a hotkey tool) holds Control + Super + P when Loftwing
// starts: the shortcut starts working once that program lets go.
TEST_F(ShortcutProgram, AShortcutHeldByAnotherClientAtLaunchWorksOnceItLetsGo) {
    struct Case {
        std::vector<std::uint16_t> locks;
    } cases[] = {{{NumLockState}}, {{0, XCB_MOD_MASK_LOCK, NumLockState, XCB_MOD_MASK_LOCK | NumLockState}}};
    const Client term = startTypingXterm("Held target");
    ASSERT_NE(term.window, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.locks.size()) + " combinations held");
        std::vector<std::uint16_t> states;
        for (std::uint16_t lock : c.locks) states.push_back(ControlSuperState | lock);
        auto other = std::make_unique<OtherGrabber>(session->display());
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(session->connection());
        auto p = own(xcb_key_symbols_get_keycode(syms, XK_p));
        xcb_key_symbols_free(syms);
        ASSERT_TRUE(p);
        ASSERT_TRUE(other->grab(p.get()[0], states));

        std::filesystem::remove(PrivateLogFile::standardPath());
        program = session->launch({LOFTWING_PROGRAM}, "loftwing");
        ASSERT_GT(program, 0);
        // The first try fails, and the 2 s retry runs and keeps failing.
        ASSERT_TRUE(waitForLogMessage("registerHotkey: permission granted, retrying tap\u2026", 20));
        EXPECT_TRUE(waitUntilLogged("hotkey tap not made: another client holds keyCode=35 modifiers=1310720 in " +
                                        std::to_string(c.locks.size()) + " of 4 key combinations",
                                    2));
        EXPECT_TRUE(waitUntilLogged("tryCreateEventTap: CGEvent.tapCreate failed (trusted=true)", 2));
        EXPECT_EQ(count(kSuccess), 0);
        ASSERT_TRUE(focus(term.window));

        other->letGo();
        ASSERT_TRUE(waitForLogMessage(kSuccess, 20));
        expectTheShortcutWorksWithEveryLock(*this, term.window, "Held target");
        session->end(program);
        program = -1;
    }
}

namespace {

// The program under icewm, which is started with a preferences file of the
// test's own (icewm's defaults unless a test writes some).
class ShortcutUnderIcewm : public ShortcutProgram {
protected:
    desktop::WindowManager windowManager() const override { return desktop::WindowManager::IceWM; }
    std::vector<std::pair<std::string, std::string>> windowManagerFiles() const override {
        return {{".icewm/preferences", icewmPreferences()}};
    }
    virtual std::string icewmPreferences() const { return ""; }
};

class ShortcutUnderIcewmWithoutWinKeys : public ShortcutUnderIcewm {
protected:
    std::string icewmPreferences() const override { return "Win95Keys=0\n"; }
};

const std::string kSuperGrabbed =
    "hotkey grab: another client grabs the modifier key Super (X keycode 133), Super (X keycode 134) itself, so the key "
    "pressed after it does not reach the shortcut keyCode=35 modifiers=1310720; press that modifier first, or switch "
    "off icewm's Win-key menu: Win95Keys=0 in ~/.icewm/preferences, then restart icewm";

}  // namespace

// icewm's Win-key menu grabs both Super keys in every state: each Super press
// gives icewm the keyboard, and it hands the next key press to the focused
// window, never to a root grab of another client. The program says so, and the
// shortcut works when Super is pressed before Control.
TEST_F(ShortcutUnderIcewm, TheUserIsToldThatTheWinKeyMenuTakesTheKeyAfterSuper) {
    ASSERT_TRUE(launchProgram(35));
    EXPECT_TRUE(waitForLogMessage(kSuperGrabbed));
    const Client term = startTypingXterm("Icewm target");
    ASSERT_NE(term.window, 0u);
    ASSERT_TRUE(focus(term.window));
    ASSERT_TRUE(press({"keydown", "super", "keydown", "ctrl", "key", "p", "keyup", "ctrl", "keyup", "super"}));
    EXPECT_TRUE(waitUntilLogged("togglePin: Pinned 'Icewm target' (wid=" + std::to_string(term.window) + ")", 1));
    EXPECT_EQ(line(), "x") << "the xterm received the shortcut's key press";
}

TEST_F(ShortcutUnderIcewmWithoutWinKeys, ControlSuperPPinsWithEveryLock) {
    ASSERT_TRUE(launchProgram(35));
    const Client term = startTypingXterm("Icewm target");
    ASSERT_NE(term.window, 0u);
    ASSERT_TRUE(focus(term.window));
    expectTheShortcutWorksWithEveryLock(*this, term.window, "Icewm target");
    EXPECT_EQ(count(kSuperGrabbed), 0);
}
#endif
