#pragma once

#include "backends/linux/shell/KeyPressTranslator.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/KeyMonitor.h"

#include <functional>
#include <map>
#include <memory>

class QObject;

namespace loftwing {

// Local key-down monitors on Qt: an event filter on the application sees
// every key press that reaches one of our windows before any widget does.
// The filter is installed only while a monitor is: an application's filter
// is called for every event of the loop, a copy's frames included.
// The window-system backend's translator makes the key press the core's key
// (on X11: the virtual key code of the key's unshifted keysym, the X state
// as its flags). While a monitor is installed, no shortcut of our windows
// fires (Escape, Ctrl+Q): the key goes to the monitors. Modifier keys alone
// are not key-downs; a key outside the table is held back from the widgets
// while monitors are installed, unseen by them. Main thread only; a
// QApplication must exist.
class QtKeyMonitor : public KeyMonitor {
public:
    // The translator must outlive the monitor.
    explicit QtKeyMonitor(KeyPressTranslator& keys);
    ~QtKeyMonitor() override;
    QtKeyMonitor(const QtKeyMonitor&) = delete;
    QtKeyMonitor& operator=(const QtKeyMonitor&) = delete;

    Token addLocalKeyDownMonitor(Handler handler) override;
    void removeMonitor(Token token) override;

    // Run after a key press went to the monitors (the windows show what it changed).
    std::function<void()> afterDelivery;

private:
    class Filter;
    // True when a monitor consumed it.
    bool deliver(const KeyPress& press);
    void setFiltering(bool on);

    KeyPressTranslator& keys_;
    Token next_ = 1;
    std::map<Token, std::shared_ptr<Handler>> monitors_;
    std::unique_ptr<Filter> filter_;
    bool filtering_ = false;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
