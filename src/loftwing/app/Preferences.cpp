#include "loftwing/app/Preferences.h"

#include <algorithm>

namespace loftwing::Preferences {

double captureRateForDisplay(const Defaults& d) {
    const double r = d.doubleForKey(PreferenceKey::captureRate);
    return r > 0 ? r : defaultCaptureRate;
}

double minimumFrameInterval(const Defaults& d) {
    const double r = d.doubleForKey(PreferenceKey::captureRate);
    return r > 0 ? 1.0 / std::max(r, 0.1) : 1.0 / defaultCaptureRate;
}

bool isNewSystem(SystemInfo& system) { return system.isOperatingSystemAtLeast(newSystemMajorVersion); }

bool forwardEvents(const Defaults& d, SystemInfo& system) {
    if (auto v = d.objectForKey(PreferenceKey::forwardEvents))
        if (auto b = v->boolValue()) return *b;
    return !isNewSystem(system);
}

double axScrollSensitivity(const Defaults& d) {
    const double s = d.doubleForKey(PreferenceKey::axScrollSensitivity);
    return s > 0 ? s : defaultAXScrollSensitivity;
}

}  // namespace loftwing::Preferences
