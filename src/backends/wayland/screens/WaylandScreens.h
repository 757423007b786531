#pragma once

#include "backends/wayland/connection/WaylandConnection.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/Screens.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace loftwing {

// The compositor's outputs as the seam's screens: each output's logical
// place and size in the compositor's layout (xdg-output; without it, the
// current mode's size divided by the output's scale at the position
// wl_output gives), turned into screen coordinates, y upwards, as on X11:
// (x, H - (y + height)), H the primary output's height. The primary is the
// output at the layout's origin, else the first announced. The backing
// scale is the output's (the mode's pixels per logical pixel, which is
// fractional where the compositor scales by a fraction). No output tells
// the panels' area, so the visible frame is the whole frame.
//
// The outputs are read when it is made (a round trip) and kept up to date
// from their events; outputs announced later are not taken.
//
// Main thread only.
class WaylandScreens : public Screens {
public:
    // One output as the compositor describes it, in its coordinates (y down).
    struct Output {
        std::string name;
        std::int32_t x = 0, y = 0;                   // wl_output's position
        std::int32_t modeWidth = 0, modeHeight = 0;  // the current mode, in pixels
        std::int32_t scale = 1;                      // wl_output's integer scale
        std::optional<Rect> logical;                 // xdg-output's place and size
        bool done = false;                           // a first description is complete
    };

    explicit WaylandScreens(WaylandConnection& connection);
    ~WaylandScreens() override;
    WaylandScreens(const WaylandScreens&) = delete;
    WaylandScreens& operator=(const WaylandScreens&) = delete;

    std::vector<Screen> screens() override;
    // The primary: a client is told of no keyboard focus outside its own windows.
    std::optional<Screen> mainScreen() override;

    // The rule above, for the outputs given.
    static std::vector<Screen> toScreens(const std::vector<Output>& outputs);

private:
    friend struct WaylandScreensEvents;
    struct Bound {
        WaylandScreens* owner = nullptr;
        wl_output* output = nullptr;
        zxdg_output_v1* xdgOutput = nullptr;
        Output description;
    };

    WaylandConnection& connection_;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    std::vector<std::unique_ptr<Bound>> outputs_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
