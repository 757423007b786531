#include "loftwing/commands/DecimalText.h"

#include <charconv>
#include <cmath>

namespace loftwing::DecimalText {

std::string shortest(double value) {
    char buf[400];  // the longest fixed form of a double fits
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    std::string s(buf, end);
    if (std::isfinite(value) && s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::trunc(std::fmax(-limit, std::fmin(limit, value))));
}

}  // namespace loftwing::DecimalText
