#include "backends/linux/shell/QtKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <vector>

namespace loftwing {

class QtKeyMonitor::Filter : public QObject {
public:
    explicit Filter(QtKeyMonitor& owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key event reaches the window first, then its widgets: the window's is the one taken.
        if (owner_.monitors_.empty() || !qobject_cast<QWindow*>(watched)) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // no shortcut of ours fires while recording
            return true;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const KeyPressTranslator::Translation t = owner_.keys_.translate(key->nativeScanCode(), key->nativeModifiers());
        switch (t.kind) {
        case KeyPressTranslator::Kind::Modifier: return false;
        case KeyPressTranslator::Kind::Outside: return true;
        case KeyPressTranslator::Kind::Key: break;
        }
        return owner_.deliver(t.press);
    }

private:
    QtKeyMonitor& owner_;
};

QtKeyMonitor::QtKeyMonitor(KeyPressTranslator& keys) : keys_(keys), filter_(std::make_unique<Filter>(*this)) {}

QtKeyMonitor::~QtKeyMonitor() { setFiltering(false); }

void QtKeyMonitor::setFiltering(bool on) {
    if (on == filtering_ || !QCoreApplication::instance()) return;
    filtering_ = on;
    // Safe from within the filter too: Qt lets a filter go during its own call.
    if (on) QCoreApplication::instance()->installEventFilter(filter_.get());
    else QCoreApplication::instance()->removeEventFilter(filter_.get());
}

KeyMonitor::Token QtKeyMonitor::addLocalKeyDownMonitor(Handler handler) {
    thread_.assertOnOwnThread();
    const Token t = next_++;
    monitors_[t] = std::make_shared<Handler>(std::move(handler));
    setFiltering(true);
    return t;
}

void QtKeyMonitor::removeMonitor(Token token) {
    thread_.assertOnOwnThread();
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
