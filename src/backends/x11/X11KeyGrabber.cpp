#include "backends/x11/X11KeyGrabber.h"

#include "backends/x11/X11KeyCodeMap.h"

#include <QObject>
#include <QSocketNotifier>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// A key the table does not name is handed on with a code no shortcut can
// have, so that it never matches (0 is the A key).
constexpr std::int64_t kUnnamedKeyBase = 0x10000;

std::string describe(std::int64_t keyCode, std::uint64_t modifiers) {
    return "keyCode=" + std::to_string(keyCode) + " modifiers=" + std::to_string(modifiers);
}

}  // namespace

// The connection and what every tap on it shares.
struct X11KeyGrabber::Core {
    explicit Core(DebugLog& l) : log(l) {}
    ~Core() {
        notifier.reset();
        if (symbols) xcb_key_symbols_free(symbols);
        if (connection) xcb_disconnect(connection);
    }

    void readNumLockMask();
    // Every key code of the current mapping that gives the keysym.
    std::vector<xcb_keycode_t> keycodesFor(xcb_keysym_t keysym);
    // None, Caps Lock, Num Lock and both (fewer when Num Lock has no modifier).
    std::vector<std::uint16_t> lockCombinations() const;
    void processEvents();
    // Events read while waiting for a reply are queued inside xcb where the
    // socket notifier cannot see them; this hands them out on the next turn
    // of the event loop.
    void drainSoon();

    DebugLog& log;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_key_symbols_t* symbols = nullptr;
    std::uint16_t numLockMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<std::weak_ptr<Tap>> taps;
    bool reportedBroken = false;
};

class X11KeyGrabber::Tap : public EventTap {
public:
    Tap(std::weak_ptr<Core> core, Callback callback, WatchedShortcut watched)
        : core_(std::move(core)), callback_(std::move(callback)), watched_(std::move(watched)) {}
    ~Tap() override { release(); }

    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        if (enabled)
            grab();
        else
            release();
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
    // Grabs the shortcut the callback matches now, releasing what the tap
    // held before; nothing changes when the same combinations are wanted.
    void grab();
    void release();

    std::weak_ptr<Core> core_;
    Callback callback_;
    WatchedShortcut watched_;
    bool enabled_ = false;
    bool grabbing_ = false;       // a grab was asked for since the last release
    TapShortcut grabbedFor_;      // the shortcut it was asked for
    std::vector<Held> requested_;  // the combinations asked for
    std::vector<Held> held_;       // those the server granted
};

void X11KeyGrabber::Core::readNumLockMask() {
    numLockMask = 0;
    Owned<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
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
    Owned<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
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

void X11KeyGrabber::Core::processEvents() {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
        Owned<xcb_generic_event_t> event(raw);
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
        } else if (type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
            wplog(log, [&] {
                return "hotkey grab: X error " + std::to_string(error->error_code) + " for request " +
                       std::to_string(error->major_code);
            });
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
    QMetaObject::invokeMethod(notifier.get(), [this] { processEvents(); }, Qt::QueuedConnection);
}

void X11KeyGrabber::Tap::release() {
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
    Owned<xcb_generic_error_t> error(xcb_request_check(core->connection, *last));
    core->drainSoon();
}

void X11KeyGrabber::Tap::grab() {
    auto core = core_.lock();
    if (!core) return;
    const TapShortcut shortcut = watchedNow();
    std::vector<Held> wanted;
    if (shortcut.isSet()) {
        const auto keysym = shortcut.keyCode >= 0 && shortcut.keyCode <= 0xFFFF
                                ? X11KeyCodeMap::keysymFor(static_cast<std::uint16_t>(shortcut.keyCode))
                                : std::nullopt;
        const std::uint16_t base = X11KeyCodeMap::xModifiersFor(shortcut.modifiers);
        if (keysym)
            for (xcb_keycode_t keycode : core->keycodesFor(*keysym))
                for (std::uint16_t lock : core->lockCombinations())
                    wanted.push_back(Held{keycode, static_cast<std::uint16_t>(base | lock)});
    }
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

    std::vector<xcb_void_cookie_t> cookies;
    for (const Held& h : wanted)
        cookies.push_back(xcb_grab_key_checked(core->connection, 0, core->root, h.modifiers, h.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Held& h = wanted[i];
        Owned<xcb_generic_error_t> error(xcb_request_check(core->connection, cookies[i]));
        if (!error) {
            held_.push_back(h);
            continue;
        }
        const std::string where = describe(shortcut.keyCode, shortcut.modifiers) + " (X keycode " +
                                  std::to_string(h.keycode) + ", state " + std::to_string(h.modifiers) + ")";
        if (error->error_code == XCB_ACCESS) {
            wplog(core->log, [&] { return "hotkey grab refused: another client holds " + where; });
        } else {
            const int code = error->error_code;
            wplog(core->log, [&] { return "hotkey grab failed: X error " + std::to_string(code) + " for " + where; });
        }
    }
    wplog(core->log, [&] {
        return "hotkey grab: " + describe(shortcut.keyCode, shortcut.modifiers) + " held in " +
               std::to_string(held_.size()) + " of " + std::to_string(wanted.size()) + " key combinations";
    });
    core->drainSoon();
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

X11KeyGrabber::X11KeyGrabber(DebugLog& log, const char* displayName) : core_(std::make_shared<Core>(log)) {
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
    core_->root = it.data->root;
    core_->symbols = xcb_key_symbols_alloc(c);
    core_->readNumLockMask();
    core_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    Core* core = core_.get();
    QObject::connect(core_->notifier.get(), &QSocketNotifier::activated, core_->notifier.get(),
                     [core] { core->processEvents(); });
}

X11KeyGrabber::~X11KeyGrabber() = default;

bool X11KeyGrabber::isConnected() const { return core_->connection && !xcb_connection_has_error(core_->connection); }

std::shared_ptr<EventTap> X11KeyGrabber::createKeyDownTap(Callback callback, WatchedShortcut watched) {
    if (!isConnected()) return nullptr;
    auto tap = std::make_shared<Tap>(core_, std::move(callback), std::move(watched));
    auto& taps = core_->taps;
    taps.erase(std::remove_if(taps.begin(), taps.end(), [](const auto& w) { return w.expired(); }), taps.end());
    taps.push_back(tap);
    return tap;
}

}  // namespace loftwing
