#pragma once

// A real XEmbed system tray (trayer, from the Debian archive) along the top
// edge of a test's display, and what a person sees of icons in it: where the
// red pin is and how much of it there is.

#include "OverlayTestSupport.h"
#include "XvfbSession.h"
#include "backends/x11/connection/XReply.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace loftwing::desktop {

class TrayHost {
public:
    static constexpr int kHeight = 32;
    // The strip of the screen the tray may take (right-aligned on the top edge).
    static constexpr int kStripWidth = 400;

    // Starts trayer; false when it never took the tray's selection.
    bool start(XvfbSession& session) {
        session_ = &session;
        pid_ = session.launch({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                               std::to_string(kHeight), "--SetDockType", "true", "--transparent", "false", "--tint",
                               "0x303030", "--distance", "0"},
                              "trayer");
        return pid_ > 0 && XvfbSession::waitUntil([&] { return owner() != XCB_WINDOW_NONE; }, 30);
    }
    pid_t pid() const { return pid_; }

    // The window that owns the tray's selection, or none.
    xcb_window_t owner() const {
        xcb_connection_t* c = session_->connection();
        XReply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, session_->atom("_NET_SYSTEM_TRAY_S0")), nullptr));
        return r ? r->owner : xcb_window_t{XCB_WINDOW_NONE};
    }

    struct RedPixels {
        int count = 0;
        int sumX = 0, sumY = 0;
        // Their centre, in root coordinates.
        int x() const { return count ? sumX / count : -1; }
        int y() const { return count ? sumY / count : -1; }
    };
    // The red pixels (our tinted pin) in the tray's strip, as the screen shows them.
    RedPixels red() const {
        RedPixels out;
        xcb_connection_t* c = session_->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const int x0 = screen->width_in_pixels - kStripWidth;
        const std::vector<std::uint8_t> img = imageOf(c, screen->root, x0, 0, kStripWidth, kHeight);
        const std::uint8_t* p = img.data();
        if (img.size() >= std::size_t{kStripWidth} * kHeight * 4) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kStripWidth; ++x) {
                    const std::uint8_t* px = p + static_cast<std::ptrdiff_t>(y * kStripWidth + x) * 4;  // B, G, R, pad
                    if (px[2] > 170 && px[1] < 110 && px[0] < 110) {
                        ++out.count;
                        out.sumX += x0 + x;
                        out.sumY += y;
                    }
                }
        }
        return out;
    }

private:
    XvfbSession* session_ = nullptr;
    pid_t pid_ = -1;
};

}  // namespace loftwing::desktop
