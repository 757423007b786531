#pragma once

#include "kestrin/windows/KestrinWindowSlots.h"

namespace loftwing {

// What the kit's windows share: where a new window goes, and how a kept one
// is brought back.
class KestrinWindowHelper {
public:
    // The first screen whose frame holds the pointer, else the main screen.
    static std::optional<Screen> activeDisplay(KestrinWindowSlots& windowSlots);
    // Centres the window on the visible frame of the screen under the
    // pointer (not rounded); with no screen at all the window system places it.
    static void centreOnActiveDisplay(KestrinWindowSlots& windowSlots, AppWindow& window);
    // Shows a kept window again in front with the keyboard focus: a closed
    // one comes to the desktop the user is on and afterwards stays there
    // like any window. Then activates the application.
    static void bringBack(KestrinWindowSlots& windowSlots, const std::shared_ptr<AppWindow>& window);
};

}  // namespace loftwing
