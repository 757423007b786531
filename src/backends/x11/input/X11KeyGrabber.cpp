#include "backends/x11/input/X11KeyGrabber.h"

#include "backends/x11/connection/XErrorLog.h"
#include "backends/x11/connection/XReply.h"
#include "backends/x11/input/X11KeyCodeMap.h"
#include "platform/overlay/InputEvent.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace loftwing {

namespace {

// A key the table does not name is handed on with a code no shortcut can
// have, so that it never matches (0 is the A key).
constexpr std::int64_t kUnnamedKeyBase = 0x10000;

// A refused combination is retried this often while the tap is enabled.
constexpr int kRetryIntervalMs = 2000;

std::string describe(std::int64_t keyCode, std::uint64_t modifiers) {
    return "keyCode=" + std::to_string(keyCode) + " modifiers=" + std::to_string(modifiers);
}

// The modifier keys a shortcut presses, with the X modifier each one sets.
struct ModifierKey {
    std::uint64_t flag;
    std::uint16_t xMask;
    const char* name;
    std::vector<xcb_keysym_t> keysyms;
};
const std::vector<ModifierKey>& modifierKeys() {
    static const std::vector<ModifierKey> keys = {
        {ModifierFlag::Shift, XCB_MOD_MASK_SHIFT, "Shift", {XK_Shift_L, XK_Shift_R}},
        {ModifierFlag::Control, XCB_MOD_MASK_CONTROL, "Control", {XK_Control_L, XK_Control_R}},
        {ModifierFlag::Option, XCB_MOD_MASK_1, "Alt", {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R}},
        {ModifierFlag::Command, XCB_MOD_MASK_4, "Super", {XK_Super_L, XK_Super_R}},
    };
    return keys;
}

}  // namespace

// The connection and what every tap on it shares.
struct X11KeyGrabber::Core {
    explicit Core(DiagnosticLog& l) : log(l) {}
    ~Core() {
        notifier.reset();
        if (symbols) xcb_key_symbols_free(symbols);
        errors.reset();
        if (connection) xcb_disconnect(connection);
    }

    void readNumLockMask();
    // Every key code of the current mapping that gives the keysym.
    std::vector<xcb_keycode_t> keycodesFor(xcb_keysym_t keysym);
    // None, Caps Lock, Num Lock and both (fewer when Num Lock has no modifier).
    std::vector<std::uint16_t> lockCombinations() const;
    // "with no lock on", "with Caps Lock on", "with Num Lock on" or both,
    // for the lock modifiers of an X state.
    std::string describeLocks(std::uint16_t state) const;
    // The _NET_WM_NAME of the window manager, empty when none says it.
    std::string windowManagerName();
    // Writes a warning to the debug log and to stderr, once per process.
    void warnOnce(const std::string& message);
    void processEvents();
    // Events read while waiting for a reply are queued inside xcb where the
    // socket notifier cannot see them; this hands them out on the next turn
    // of the event loop.
    void drainSoon();

    DiagnosticLog& log;
    xcb_connection_t* connection = nullptr;
    std::unique_ptr<XErrorLog> errors;  // of connection
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_key_symbols_t* symbols = nullptr;
    std::uint16_t numLockMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<std::weak_ptr<Tap>> taps;
    bool reportedBroken = false;
    std::set<std::string> warned;
};

class X11KeyGrabber::Tap : public EventTap {
public:
    Tap(std::weak_ptr<Core> core, Callback callback, WatchedShortcut watched)
        : core_(std::move(core)), callback_(std::move(callback)), watched_(std::move(watched)) {}
    ~Tap() override { release(); }

    // Whether every combination of the shortcut can be held right now. The
    // grab is taken and let go again, so a new tap holds nothing until it is
    // enabled; a refusal is written to the debug log.
    bool canHoldTheShortcut();

    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        if (enabled) grab();
        else release();
    }
    bool isEnabled() const override { return enabled_; }
    void watchedShortcutChanged() override {
        if (enabled_) grab();
    }

    void keyboardMappingChanged() {
        if (enabled_) grab();
    }
    void keyPressed(xcb_keycode_t keycode, std::uint16_t state);

private:
    struct Held {
        xcb_keycode_t keycode;
        std::uint16_t modifiers;
        bool operator==(const Held&) const = default;
    };
    TapShortcut watchedNow() const { return watched_ ? watched_() : TapShortcut{}; }
    std::vector<Held> combinationsFor(Core& core, const TapShortcut& shortcut) const;
    // Grabs the shortcut the callback matches now, releasing what the tap
    // held before; nothing changes when the same combinations are wanted.
    // Combinations another client holds are retried every 2 s, keeping those
    // granted, until all are held.
    void grab();
    // Asks the server for the combinations; adds those granted to held_ and
    // those another client holds to refused_, logging each refusal when asked.
    void request(Core& core, const std::vector<Held>& combinations, bool logRefusals);
    void logHeld(Core& core) const;
    void retryRefused();
    void release();
    // A modifier key of the shortcut that another client grabs itself takes
    // the keyboard at each press, and the key pressed next never reaches this
    // grab (a window manager's Win-key menu does this); the user is told.
    void warnAboutGrabbedModifierKeys(Core& core, const TapShortcut& shortcut);

    std::weak_ptr<Core> core_;
    Callback callback_;
    WatchedShortcut watched_;
    bool enabled_ = false;
    bool grabbing_ = false;        // a grab was asked for since the last release
    TapShortcut grabbedFor_;       // the shortcut it was asked for
    std::vector<Held> requested_;  // the combinations asked for
    std::vector<Held> held_;       // those the server granted
    std::vector<Held> refused_;    // those another client holds, retried
    std::unique_ptr<QTimer> retryTimer_;
};

void X11KeyGrabber::Core::readNumLockMask() {
    numLockMask = 0;
    auto reply = errors->reply(xcb_get_modifier_mapping_reply, xcb_get_modifier_mapping(connection),
                               {"hotkey grab: reading the modifier mapping"});
    if (!reply) return;
    const std::vector<xcb_keycode_t> numLock = keycodesFor(XK_Num_Lock);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != 0 && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                numLockMask = static_cast<std::uint16_t>(1u << modifier);
        }
}

std::vector<xcb_keycode_t> X11KeyGrabber::Core::keycodesFor(xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> out;
    XReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    if (!codes) return out;
    for (const xcb_keycode_t* c = codes.get(); *c != XCB_NO_SYMBOL; ++c)
        if (std::find(out.begin(), out.end(), *c) == out.end()) out.push_back(*c);
    return out;
}

std::vector<std::uint16_t> X11KeyGrabber::Core::lockCombinations() const {
    std::vector<std::uint16_t> out;
    for (std::uint16_t m : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLockMask,
                            std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask)})
        if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    return out;
}

std::string X11KeyGrabber::Core::describeLocks(std::uint16_t state) const {
    const bool caps = state & XCB_MOD_MASK_LOCK;
    const bool num = numLockMask && (state & numLockMask);
    if (caps && num) return "with Caps Lock and Num Lock on";
    if (caps) return "with Caps Lock on";
    if (num) return "with Num Lock on";
    return "with no lock on";
}

std::string X11KeyGrabber::Core::windowManagerName() {
    auto intern = [this](const std::string& name) {
        auto r = errors->reply(xcb_intern_atom_reply,
                               xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                               {"hotkey grab: interning an atom"});
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    };
    // BadWindow: the check window of a window manager that has gone.
    auto property = [this](xcb_window_t w, xcb_atom_t a, xcb_atom_t type) {
        return errors->reply(xcb_get_property_reply, xcb_get_property(connection, 0, w, a, type, 0, 256),
                             {"hotkey grab: reading the window manager's name", {XCB_WINDOW}});
    };
    auto check = property(root, intern("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) < 4) return {};
    const xcb_window_t wm = *static_cast<xcb_window_t*>(xcb_get_property_value(check.get()));
    auto name = property(wm, intern("_NET_WM_NAME"), intern("UTF8_STRING"));
    if (!name || name->format != 8) return {};
    const char* text = static_cast<const char*>(xcb_get_property_value(name.get()));
    return std::string(text, text + xcb_get_property_value_length(name.get()));
}

void X11KeyGrabber::Core::warnOnce(const std::string& message) {
    if (!warned.insert(message).second) return;
    std::cerr << "loftwing: " << message << std::endl;
    wplog(log, [&] { return message; });
}

void X11KeyGrabber::Core::processEvents() {
    while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
        // Errors of unchecked requests (none is sent on purpose) are reported.
        errors->handleEvent(*event);
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            std::vector<std::shared_ptr<Tap>> live;
            for (const auto& weak : taps)
                if (auto t = weak.lock()) live.push_back(t);
            for (const auto& t : live) t->keyPressed(press->detail, press->state);
        } else if (type == XCB_MAPPING_NOTIFY) {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event.get());
            xcb_refresh_keyboard_mapping(symbols, mapping);
            readNumLockMask();
            for (const auto& weak : taps)
                if (auto t = weak.lock()) t->keyboardMappingChanged();
        }
    }
    if (xcb_connection_has_error(connection) && !reportedBroken) {
        reportedBroken = true;
        notifier->setEnabled(false);
        wplog(log, "hotkey grab: the connection to the X display is broken; the shortcut is off");
    }
}

void X11KeyGrabber::Core::drainSoon() {
    if (!notifier) return;
    // The notifier belongs to this core: the call is dropped when the core is gone.
    QMetaObject::invokeMethod(
        notifier.get(), [this] { processEvents(); }, Qt::QueuedConnection);
}

void X11KeyGrabber::Tap::release() {
    if (retryTimer_) retryTimer_->stop();
    refused_.clear();
    auto core = core_.lock();
    if (!core) return;
    std::optional<xcb_void_cookie_t> last;
    for (const Held& h : held_) last = xcb_ungrab_key_checked(core->connection, h.keycode, core->root, h.modifiers);
    held_.clear();
    requested_.clear();
    grabbedFor_ = TapShortcut{};
    grabbing_ = false;
    if (!last) return;
    // Waiting for the last one means the server has released them all before
    // any key press that follows, whichever client sends it.
    core->errors->check(*last, {"hotkey grab: letting the shortcut go"});
    core->drainSoon();
}

std::vector<X11KeyGrabber::Tap::Held> X11KeyGrabber::Tap::combinationsFor(Core& core,
                                                                          const TapShortcut& shortcut) const {
    std::vector<Held> out;
    if (!shortcut.isSet()) return out;
    const auto keysym = shortcut.keyCode >= 0 && shortcut.keyCode <= 0xFFFF
                            ? X11KeyCodeMap::keysymFor(static_cast<std::uint16_t>(shortcut.keyCode))
                            : std::nullopt;
    if (!keysym) return out;
    const std::uint16_t base = X11KeyCodeMap::xModifiersFor(shortcut.modifiers);
    for (xcb_keycode_t keycode : core.keycodesFor(*keysym))
        for (std::uint16_t lock : core.lockCombinations())
            out.push_back(Held{keycode, static_cast<std::uint16_t>(base | lock)});
    return out;
}

void X11KeyGrabber::Tap::request(Core& core, const std::vector<Held>& combinations, bool logRefusals) {
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(combinations.size());
    for (const Held& h : combinations)
        cookies.push_back(xcb_grab_key_checked(core.connection, 0, core.root, h.modifiers, h.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    for (std::size_t i = 0; i < combinations.size(); ++i) {
        const Held& h = combinations[i];
        // BadAccess: another client holds the combination, written below in words.
        auto error = core.errors->check(cookies[i], {"hotkey grab: grabbing the shortcut", {XCB_ACCESS}});
        if (!error) {
            held_.push_back(h);
            continue;
        }
        if (error->error_code == XCB_ACCESS) refused_.push_back(h);
        if (!logRefusals) continue;
        const std::string where = describe(grabbedFor_.keyCode, grabbedFor_.modifiers) + " " +
                                  core.describeLocks(h.modifiers) + " (X keycode " + std::to_string(h.keycode) +
                                  ", state " + std::to_string(h.modifiers) + ")";
        if (error->error_code == XCB_ACCESS) {
            wplog(core.log, [&] { return "hotkey grab refused: another client holds " + where; });
        } else {
            const int code = error->error_code;
            wplog(core.log, [&] { return "hotkey grab failed: X error " + std::to_string(code) + " for " + where; });
        }
    }
}

void X11KeyGrabber::Tap::logHeld(Core& core) const {
    wplog(core.log, [&] {
        return "hotkey grab: " + describe(grabbedFor_.keyCode, grabbedFor_.modifiers) + " held in " +
               std::to_string(held_.size()) + " of " + std::to_string(requested_.size()) + " key combinations";
    });
}

void X11KeyGrabber::Tap::grab() {
    auto core = core_.lock();
    if (!core) return;
    const TapShortcut shortcut = watchedNow();
    const std::vector<Held> wanted = combinationsFor(*core, shortcut);
    // The server tells every client of each keyboard mapping change (XTest
    // input alone causes some); when nothing that matters moved, the grab stays.
    if (grabbing_ && shortcut == grabbedFor_ && wanted == requested_) return;

    release();
    grabbing_ = true;
    grabbedFor_ = shortcut;
    requested_ = wanted;
    if (!shortcut.isSet()) return;  // no shortcut: nothing to grab
    if (wanted.empty()) {
        wplog(core->log, [&] {
            return "hotkey grab skipped: no key of the X keyboard gives " +
                   describe(shortcut.keyCode, shortcut.modifiers);
        });
        return;
    }
    request(*core, wanted, true);
    logHeld(*core);
    warnAboutGrabbedModifierKeys(*core, shortcut);
    if (!refused_.empty()) {
        if (!retryTimer_) {
            retryTimer_ = std::make_unique<QTimer>();
            retryTimer_->setInterval(kRetryIntervalMs);
            retryTimer_->callOnTimeout([this] { retryRefused(); });
        }
        retryTimer_->start();
    }
    core->drainSoon();
}

void X11KeyGrabber::Tap::retryRefused() {
    auto core = core_.lock();
    if (!core || !enabled_ || refused_.empty()) {
        if (retryTimer_) retryTimer_->stop();
        return;
    }
    // A shortcut changed without the tap being told is grabbed anew.
    if (watchedNow() != grabbedFor_) {
        grab();
        return;
    }
    const std::vector<Held> again = std::move(refused_);
    refused_.clear();
    const std::size_t before = held_.size();
    request(*core, again, false);
    if (held_.size() != before) logHeld(*core);
    if (refused_.empty()) retryTimer_->stop();
    core->drainSoon();
}

bool X11KeyGrabber::Tap::canHoldTheShortcut() {
    auto core = core_.lock();
    if (!core) return false;
    const TapShortcut shortcut = watchedNow();
    grabbedFor_ = shortcut;
    requested_ = combinationsFor(*core, shortcut);
    grabbing_ = true;
    request(*core, requested_, true);
    const bool complete = refused_.empty();
    if (!complete)
        wplog(core->log, [&] {
            return "hotkey tap not made: another client holds " + describe(shortcut.keyCode, shortcut.modifiers) +
                   " in " + std::to_string(refused_.size()) + " of " + std::to_string(requested_.size()) +
                   " key combinations";
        });
    // Released whether complete or not: a new tap holds nothing, and a tap
    // that is not made must leave nothing grabbed behind for the next try.
    release();
    return complete;
}

void X11KeyGrabber::Tap::warnAboutGrabbedModifierKeys(Core& core, const TapShortcut& shortcut) {
    const std::uint16_t base = X11KeyCodeMap::xModifiersFor(shortcut.modifiers);
    struct Probe {
        const ModifierKey* key;
        xcb_keycode_t keycode;
        std::uint16_t state;
        xcb_void_cookie_t cookie;
    };
    std::vector<Probe> probes;
    // The state a modifier key is pressed in when it is the last one down:
    // the shortcut's other modifiers.
    for (const ModifierKey& key : modifierKeys()) {
        if (!(shortcut.modifiers & key.flag)) continue;
        const auto state = static_cast<std::uint16_t>(base & ~key.xMask);
        for (xcb_keysym_t sym : key.keysyms)
            for (xcb_keycode_t code : core.keycodesFor(sym))
                if (std::none_of(probes.begin(), probes.end(), [&](const Probe& p) { return p.keycode == code; }))
                    probes.push_back(Probe{&key, code, state,
                                           xcb_grab_key_checked(core.connection, 0, core.root, state, code,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    }
    // A probe that was granted is let go at once: nothing else may be held.
    std::optional<xcb_void_cookie_t> lastUngrab;
    std::vector<const Probe*> grabbedElsewhere;
    for (const Probe& p : probes) {
        // BadAccess: another client grabs the modifier key, which is what is probed for.
        auto error = core.errors->check(p.cookie, {"hotkey grab: probing a modifier key", {XCB_ACCESS}});
        if (!error) lastUngrab = xcb_ungrab_key_checked(core.connection, p.keycode, core.root, p.state);
        else if (error->error_code == XCB_ACCESS) grabbedElsewhere.push_back(&p);
    }
    if (lastUngrab) core.errors->check(*lastUngrab, {"hotkey grab: letting a probed modifier key go"});
    if (grabbedElsewhere.empty()) return;

    std::string keys;
    for (const Probe* p : grabbedElsewhere)
        keys += std::string(keys.empty() ? "" : ", ") + p->key->name + " (X keycode " + std::to_string(p->keycode) +
                ")";
    const std::string wm = core.windowManagerName();
    std::string message = "hotkey grab: another client grabs the modifier key " + keys +
                          " itself, so the key pressed after it does not reach the shortcut " +
                          describe(shortcut.keyCode, shortcut.modifiers) + "; press that modifier first";
    if (wm.rfind("IceWM", 0) == 0)
        message += ", or switch off icewm's Win-key menu: Win95Keys=0 in ~/.icewm/preferences, then restart icewm";
    core.warnOnce(message);
}

void X11KeyGrabber::Tap::keyPressed(xcb_keycode_t keycode, std::uint16_t state) {
    auto core = core_.lock();
    if (!core || !enabled_) return;
    // The grab follows the shortcut the callback matches; one that no longer
    // fits is replaced before the press is judged.
    if (watchedNow() != grabbedFor_) grab();

    std::int64_t keyCode = kUnnamedKeyBase + keycode;
    if (auto code = X11KeyCodeMap::virtualKeyCodeFor(xcb_key_symbols_get_keysym(core->symbols, keycode, 0)))
        keyCode = *code;
    // The grab has already kept the press from the focused window, so there
    // is nothing to hand on when the callback passes it: that happens only
    // for another key pressed while the shortcut's key is still held down.
    (void)callback_(TapEvent{TapEventType::KeyDown, keyCode, X11KeyCodeMap::flagsFor(state)});
}

X11KeyGrabber::X11KeyGrabber(DiagnosticLog& log, const char* displayName) : core_(std::make_shared<Core>(log)) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        wplog(log, "hotkey grab: cannot connect to the X display; the shortcut is off");
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        wplog(log, "hotkey grab: the X display has no such screen; the shortcut is off");
        return;
    }
    core_->connection = c;
    core_->errors = std::make_unique<XErrorLog>(c, &log);
    core_->root = it.data->root;
    core_->symbols = xcb_key_symbols_alloc(c);
    core_->readNumLockMask();
    core_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    Core* core = core_.get();
    QObject::connect(core_->notifier.get(), &QSocketNotifier::activated, core_->notifier.get(),
                     [core] { core->processEvents(); });
}

X11KeyGrabber::~X11KeyGrabber() = default;

bool X11KeyGrabber::isConnected() const {
    thread_.assertOnOwnThread();
    return core_->connection && !xcb_connection_has_error(core_->connection);
}

std::shared_ptr<EventTap> X11KeyGrabber::createKeyDownTap(Callback callback, WatchedShortcut watched) {
    thread_.assertOnOwnThread();
    if (!isConnected()) return nullptr;
    auto tap = std::make_shared<Tap>(core_, std::move(callback), std::move(watched));
    // A shortcut that another client holds in any lock combination makes no
    // tap: the caller tries again later, and the shortcut then works with
    // every lock.
    if (!tap->canHoldTheShortcut()) return nullptr;
    auto& taps = core_->taps;
    taps.erase(std::remove_if(taps.begin(), taps.end(), [](const auto& w) { return w.expired(); }), taps.end());
    taps.push_back(tap);
    return tap;
}

}  // namespace loftwing
