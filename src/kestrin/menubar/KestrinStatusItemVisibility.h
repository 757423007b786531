#pragma once

#include "platform/base/Defaults.h"
#include "platform/base/NotificationCenter.h"

#include <string>

namespace loftwing {

// The persistent flag that hides the status item, and the notification that
// announces each change of it. The flag is stored per application, under a
// key that ends with the application id.
class KestrinStatusItemVisibility {
public:
    static constexpr const char* didChangeNotification = "kestrinsoft.KestrinKit.StatusItemVisibilityDidChange";
    static constexpr const char* keyPrefix = "KestrinStatusItemVisibility.Hidden.";

    // "…Hidden." followed by the id, or by "unknown" without one.
    static std::string key(const std::string& applicationID);
    static bool isVisible(const Defaults& defaults, const std::string& applicationID);
    // Writes and posts only when the visibility changes.
    static void setVisible(Defaults& defaults, NotificationCenter& center, const std::string& applicationID,
                           bool visible);
    // Opening the running application again: the icon comes back.
    static void handleReopen(Defaults& defaults, NotificationCenter& center, const std::string& applicationID) {
        setVisible(defaults, center, applicationID, true);
    }
};

}  // namespace loftwing
