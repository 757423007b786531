#pragma once

#include "backends/linux/session/LinuxProcessWatch.h"
#include "backends/x11/windows/X11ClientWindow.h"
#include "backends/x11/windows/X11WindowCache.h"
#include "platform/base/DiagnosticLog.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace loftwing {

// The application windows of the desktop: the clients the window manager
// lists in _NET_CLIENT_LIST_STACKING, front to back, followed by the clients
// it listed earlier that their application has since withdrawn (unmapped)
// without destroying them. A withdrawn window is no longer managed, so the
// window manager drops it from its list; it still exists, it is only hidden,
// and it shows again when its application maps it.
//
// A remembered window counts only while it exists, is not viewable and
// has the owner it had when it was listed, so that a window number the
// server has since given to another client is not mistaken for it.
//
// The debug log says once per window (and again when its owner changes)
// which owner it has and how that was found (see X11WindowOwner).
//
// What the server says is read through the window cache (X11WindowCache), so
// a still desktop is not read again. Called from the main thread and from the
// accessibility and capture queues (the cache reads afresh there); the memory
// of listed windows is guarded by a mutex.
class X11ClientList {
public:
    // processes: where the end of a local owner is learnt without polling (none: ask LinuxProcess).
    X11ClientList(X11WindowCache& cache, DiagnosticLog& log, LinuxProcessWatch* processes = nullptr)
        : cache_(cache), log_(log), processes_(processes) {}

    struct Snapshot {
        std::vector<X11ClientWindow> windows;  // front to back; withdrawn ones last
        std::optional<std::uint32_t> currentDesktop;
        std::optional<xcb_window_t> active;  // 0: none active
    };
    // Nothing when the window manager's list cannot be read. The same
    // snapshot is handed out again while the window cache says nothing
    // changed, so a still desktop costs no new list.
    std::shared_ptr<const Snapshot> snapshot();
    // One client window, when it is a listed or withdrawn client.
    std::optional<X11ClientWindow> window(xcb_window_t id);

    XConnection& connection() { return cache_.connection(); }
    X11WindowCache& cache() { return cache_; }

    // Whether an owner still runs: a local process until it has ended (told
    // by the process watch when it watches the process, else by
    // LinuxProcess::isRunning), an X client while any window of the snapshot
    // belongs to it. The second form reads a snapshot for X client owners.
    bool ownerAlive(ProcessID owner, const Snapshot& snapshot);
    bool ownerAlive(ProcessID owner);
    // A local process that has not ended.
    bool processRunning(ProcessID pid);
    LinuxProcessWatch* processWatch() { return processes_; }

private:
    // The remembered windows that the window manager no longer lists.
    std::vector<xcb_window_t> unlisted(const std::vector<xcb_window_t>& listed);
    // Updates the memory from windows just read: a listed one is remembered
    // as it is now; an unlisted one is kept when it still qualifies as
    // withdrawn and forgotten otherwise. Answers whether the window counts.
    bool remember(const X11ClientWindow& w, bool listed);
    void forget(xcb_window_t id);

    X11WindowCache& cache_;
    DiagnosticLog& log_;
    LinuxProcessWatch* processes_ = nullptr;
    std::mutex mutex_;
    std::map<xcb_window_t, ProcessID> listed_;  // every client listed and not yet gone -> its owner
    std::shared_ptr<const Snapshot> last_;      // the snapshot of the cache's generation lastGeneration_
    std::uint64_t lastGeneration_ = 0;
};

}  // namespace loftwing
