#pragma once

#include <cstdint>
#include <string>

namespace loftwing::DecimalText {

// The shortest decimal text that reads back as the same double, with ".0"
// after a whole number: 30 gives "30.0", 0.5 gives "0.5", 0.05 gives "0.05".
std::string shortest(double value);

// The value truncated towards zero, held to the 64-bit range (NaN gives 0).
std::int64_t truncated(double value);

}  // namespace loftwing::DecimalText
