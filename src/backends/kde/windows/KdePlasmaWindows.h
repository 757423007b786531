#pragma once

#include "backends/kde/windows/KdeWindowSource.h"
#include "backends/wayland/connection/WaylandConnection.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"

#include <map>
#include <memory>

struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace loftwing {

// Plasma's window list from the compositor (org_kde_plasma_window_management,
// version 13 or later for the windows' uuids): every window, native and
// XWayland, with its title, app id, pid, geometry, state bits and desktops,
// and the stacking order, as events (nothing is polled). A window is listed
// once the compositor has sent its initial state, and leaves the list when
// it is unmapped.
//
// KWin offers the protocol only to a program its desktop entry allows
// (X-KDE-Wayland-Interfaces); available() says whether it was offered.
//
// Main thread only.
class KdePlasmaWindows : public KdeWindowSource {
public:
    static constexpr std::uint32_t kInterface = 16;
    static constexpr std::uint32_t kOldestUsable = 13;
    static constexpr const char* kInterfaceName = "org_kde_plasma_window_management";

    KdePlasmaWindows(WaylandConnection& connection, MainLoop& loop);
    ~KdePlasmaWindows() override;
    KdePlasmaWindows(const KdePlasmaWindows&) = delete;
    KdePlasmaWindows& operator=(const KdePlasmaWindows&) = delete;

    // Whether the compositor offered a usable window management; why not in
    // problem when it did not.
    bool available() const { return manager_ != nullptr; }
    const std::string& problem() const { return problem_; }

    const KdeWindowList& windows() const override { return list_; }
    bool activate(WindowID id) override;
    Token observe(std::function<void()> changed) override;
    void unobserve(Token token) override;

private:
    // The protocol's event handlers.
    friend struct KdePlasmaWindowsEvents;
    struct Proxy;
    // The window's proxy is destroyed; it leaves the list.
    void forget(WindowID id);
    // Tells the observers once, at the end of this turn of the loop.
    void changed();

    WaylandConnection& connection_;
    MainLoop& loop_;
    org_kde_plasma_window_management* manager_ = nullptr;
    std::string problem_;
    KdeWindowList list_;
    std::map<WindowID, std::unique_ptr<Proxy>> proxies_;
    std::map<Token, std::function<void()>> observers_;
    Token nextToken_ = 1;
    bool tellPending_ = false;
    std::shared_ptr<KdePlasmaWindows*> alive_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
