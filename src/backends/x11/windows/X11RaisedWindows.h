#pragma once

#include "platform/desktop/WindowServer.h"

#include <xcb/xcb.h>

#include <map>
#include <mutex>
#include <optional>

namespace loftwing {

// The window of each application that was raised last through accessibility
// ("AXRaise"). Switching to a pinned window raises it and then activates its
// application; the workspace activates this very window then, not whichever
// of the application's windows the window manager has in front by the time
// (it may not have carried out the raise yet).
//
// Written on whatever thread raises, read on the main thread: guarded by a
// mutex.
class X11RaisedWindows {
public:
    void raised(ProcessID owner, xcb_window_t window);
    // The window raised last for this owner, forgotten as it is handed out:
    // a later activation that follows no raise goes by the stacking order.
    std::optional<xcb_window_t> take(ProcessID owner);

private:
    std::mutex mutex_;
    std::map<ProcessID, xcb_window_t> last_;
};

}  // namespace loftwing
