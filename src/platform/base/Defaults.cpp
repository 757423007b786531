#include "platform/base/Defaults.h"

#include <cmath>

namespace loftwing {

bool Defaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return false;
    auto n = v->numberValue();
    return n && *n != 0.0;
}

std::int64_t Defaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto i = v->integerValue()) return *i;
    auto n = v->numberValue();
    // Non-integral doubles truncate; values beyond the range give 0 rather
    // than undefined behaviour.
    if (!n || !std::isfinite(*n) || *n <= -9223372036854775808.0 || *n >= 9223372036854775808.0) return 0;
    return static_cast<std::int64_t>(std::trunc(*n));
}

double Defaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0.0;
    return v->numberValue().value_or(0.0);
}

}  // namespace loftwing
