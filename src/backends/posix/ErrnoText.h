#pragma once

#include <string>

namespace loftwing {

// The text of an errno value, safe on any thread: std::strerror's buffer is
// shared between threads (and so is std::generic_category().message, which
// uses it in libstdc++ 12). "error N" for a value without a text.
std::string errnoText(int error);

}  // namespace loftwing
