#pragma once

#include "platform/base/DiagnosticLog.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/EventTap.h"

#include <memory>

namespace loftwing {

// The shortcut's key tap on X11. X gives no tap that sees every key of the
// session, so a tap here asks for exactly the shortcut its callback matches:
// a passive key grab on the root window, once for every combination of the
// lock modifiers (Caps Lock and Num Lock, whose modifier bit is read from the
// server's modifier mapping), so that neither lock stops it matching. The
// grab takes the key press away from the focused window; each grabbed press
// is handed to the callback as a key-down with the virtual key code of the
// core's numbering and its flags.
//
// The grab follows the shortcut the callback matches (the tap's `watched`
// function): it is taken again when the tap is told the shortcut changed,
// when the keyboard mapping changes, and whenever a press arrives while the
// grab no longer fits. Disabling the tap releases the grab, enabling it takes
// it again. A combination another client holds already is refused by the
// server (BadAccess) and written to the debug log: while any combination is
// refused no tap is made (the caller retries), and a live tap keeps what it
// was granted and asks again for the rest every 2 s. A modifier key of the
// shortcut that another client grabs itself (icewm's Win-key menu) keeps the
// key pressed after it from the grab; the user is told once.
//
// The tap reads its own connection to the display on the main thread
// through the Qt event loop, so a QCoreApplication must exist before the
// grabber is made.
class X11KeyGrabber : public EventTapService {
public:
    // Connects to the display (none: $DISPLAY).
    explicit X11KeyGrabber(DiagnosticLog& log, const char* displayName = nullptr);
    ~X11KeyGrabber() override;
    X11KeyGrabber(const X11KeyGrabber&) = delete;
    X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

    bool isConnected() const;
    // Nothing when there is no connection to the display.
    std::shared_ptr<EventTap> createKeyDownTap(Callback callback, WatchedShortcut watched) override;

private:
    struct Core;
    class Tap;
    std::shared_ptr<Core> core_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
