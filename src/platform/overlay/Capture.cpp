#include "platform/overlay/Capture.h"

#include <cmath>
#include <limits>

namespace loftwing {

std::string CaptureError::description() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + text + "\"";
}

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t preferredTimescale) {
    const double ticks = std::round(seconds * preferredTimescale);
    if (!std::isfinite(ticks)) return {};
    constexpr double limit = 9.2e18;  // inside the 64-bit range
    return {static_cast<std::int64_t>(std::fmax(-limit, std::fmin(limit, ticks))), preferredTimescale};
}

}  // namespace loftwing
