#include "backends/linux/shell/QtKeyMonitor.h"

#include "backends/x11/input/X11KeyCodeMap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb_keysyms.h>

#include <vector>

namespace loftwing {

namespace {
bool isModifierKeysym(xcb_keysym_t sym) {
    return (sym >= 0xffe1 && sym <= 0xffee) || (sym >= 0xfe01 && sym <= 0xfe0f) || sym == 0xff7e;
}
}  // namespace

class QtKeyMonitor::Filter : public QObject {
public:
    explicit Filter(QtKeyMonitor& owner) : owner_(owner) {
        if (auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>())
            symbols_ = xcb_key_symbols_alloc(x->connection());
    }
    ~Filter() override {
        if (symbols_) xcb_key_symbols_free(symbols_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key event reaches the window first, then its widgets: the window's is the one taken.
        if (owner_.monitors_.empty() || !qobject_cast<QWindow*>(watched)) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // no shortcut of ours fires while recording
            return true;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto keycode = static_cast<xcb_keycode_t>(key->nativeScanCode());
        const xcb_keysym_t sym = symbols_ ? xcb_key_symbols_get_keysym(symbols_, keycode, 0) : 0;
        if (isModifierKeysym(sym)) return false;
        const std::optional<std::uint16_t> virtualCode = X11KeyCodeMap::virtualKeyCodeFor(sym);
        if (!virtualCode) return true;
        const auto state = static_cast<std::uint16_t>(key->nativeModifiers());
        return owner_.deliver(KeyPress{*virtualCode, X11KeyCodeMap::flagsFor(state)});
    }

private:
    QtKeyMonitor& owner_;
    xcb_key_symbols_t* symbols_ = nullptr;
};

QtKeyMonitor::QtKeyMonitor() : filter_(std::make_unique<Filter>(*this)) {}

QtKeyMonitor::~QtKeyMonitor() { setFiltering(false); }

void QtKeyMonitor::setFiltering(bool on) {
    if (on == filtering_ || !QCoreApplication::instance()) return;
    filtering_ = on;
    // Safe from within the filter too: Qt lets a filter go during its own call.
    if (on) QCoreApplication::instance()->installEventFilter(filter_.get());
    else QCoreApplication::instance()->removeEventFilter(filter_.get());
}

KeyMonitor::Token QtKeyMonitor::addLocalKeyDownMonitor(Handler handler) {
    const Token t = next_++;
    monitors_[t] = std::make_shared<Handler>(std::move(handler));
    setFiltering(true);
    return t;
}

void QtKeyMonitor::removeMonitor(Token token) {
    monitors_.erase(token);
    if (monitors_.empty()) setFiltering(false);
}

bool QtKeyMonitor::deliver(const KeyPress& press) {
    // A handler may remove monitors (its own too) while it runs.
    std::vector<std::shared_ptr<Handler>> handlers;
    for (auto& [token, handler] : monitors_) handlers.push_back(handler);
    bool consumed = false;
    for (auto& h : handlers)
        if ((*h)(press) == KeyPressDisposition::Consume) {
            consumed = true;
            break;
        }
    if (afterDelivery) afterDelivery();
    return consumed;
}

}  // namespace loftwing
