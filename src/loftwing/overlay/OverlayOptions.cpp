#include "loftwing/overlay/OverlayOptions.h"

namespace loftwing {

bool OverlayOptions::setOpacityPercent(int percent) {
    if (percent < minimumOpacity || percent > 100 || percent == opacity_) return false;
    opacity_ = percent;
    changed();
    return true;
}

bool OverlayOptions::setClickThrough(bool on) {
    if (on == clickThrough_) return false;
    clickThrough_ = on;
    changed();
    return true;
}

bool OverlayOptions::setKeepsProportions(bool on) {
    if (on == keepsProportions_) return false;
    keepsProportions_ = on;
    changed();
    return true;
}

void OverlayOptions::changed() {
    if (onChange) onChange();
    center_.post({didChangeNotification, Value(Dictionary{{"window", Value(windowID_)}})});
}

}  // namespace loftwing
