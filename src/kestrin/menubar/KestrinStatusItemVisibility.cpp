#include "kestrin/menubar/KestrinStatusItemVisibility.h"

namespace loftwing {

std::string KestrinStatusItemVisibility::key(const std::string& applicationID) {
    return keyPrefix + (applicationID.empty() ? std::string("unknown") : applicationID);
}

bool KestrinStatusItemVisibility::isVisible(const Defaults& defaults, const std::string& applicationID) {
    return !defaults.boolForKey(key(applicationID));
}

void KestrinStatusItemVisibility::setVisible(Defaults& defaults, NotificationCenter& center,
                                             const std::string& applicationID, bool visible) {
    if (visible == isVisible(defaults, applicationID)) return;
    defaults.setBool(key(applicationID), !visible);
    center.post({didChangeNotification, std::nullopt});
}

}  // namespace loftwing
