#pragma once

#include "../desktop/XvfbSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loftwing::wayland {

// A Wayland desktop of the test's own: sway on its headless backend (software
// rendering, no input devices, one 1280x1024 output), with XWayland for the
// X11 clients and a virtual pointer and keyboard (lw_wayland_input) as a
// person's input. Every window floats, as on a stacking desktop.
//
// sway refuses to run as root; a root test runs it as the user "nobody",
// with its folder (configuration, runtime folder, home) given to that user
// and the XWayland display opened to root by xhost. Every process started
// here is ended by its pid when the session ends, the compositor last.
class WaylandSession {
public:
    explicit WaylandSession(std::string workDir);

    // What is missing to run a session ("sway"...), empty when nothing is.
    static std::string missingPrograms();

    // Starts the compositor and XWayland, attaches the X side and plugs in the
    // input devices. False, with problem() saying why, when it cannot.
    bool start();
    const std::string& problem() const { return problem_; }

    // The X side: XWayland's display, the clients' process table and queries.
    desktop::XvfbSession& x() { return x_; }
    // What a Wayland client needs in its environment (WAYLAND_DISPLAY, as a path).
    std::vector<std::string> waylandEnvironment() const { return {"WAYLAND_DISPLAY=" + waylandSocket_}; }
    // The name of XWayland's display, as DISPLAY gives it.
    const std::string& display() const { return x_.display(); }

    // Runs one sway command (swaymsg); whether sway carried it out.
    bool command(const std::string& text);
    // The title of the window that has the keyboard, as sway says; empty for none.
    std::string focusedTitle();
    // Types a chord ("ctrl super p") on the virtual keyboard; true once sway has taken its events.
    bool typeKeys(const std::string& chord);

    // The colour (0xRRGGBB) of one pixel of the output, as the compositor
    // shows it (a grim screenshot); nothing when no picture could be taken.
    std::optional<std::uint32_t> pixel(int x, int y);
    // Saves the output as a PNG. True when written.
    bool screenshot(const std::string& path);

private:
    // Runs a program here to its end; its exit status and output.
    struct Run {
        bool succeeded = false;
        std::string output;
    };
    Run run(const std::vector<std::string>& argv, const std::string& name);
    std::string readLog(const std::string& name) const;

    std::string workDir_;
    std::string problem_;
    desktop::XvfbSession x_;
    std::string waylandSocket_;
    std::string swaySocket_;
    std::string commandFifo_;
    int typed_ = 0;
    int runs_ = 0;
};

}  // namespace loftwing::wayland
