#pragma once

#include "platform/overlay/Capture.h"

#include <string>

namespace loftwing {

// The errors the X11 capture reports. X11 has no screen-capture permission,
// so none of them is the refusal the core waits for.
namespace X11CaptureErrors {
constexpr const char* Domain = "X11CaptureErrorDomain";
constexpr std::int64_t WindowGone = 1;        // the window does not exist (any more)
constexpr std::int64_t NotCapturable = 2;     // unmapped, no picture format, redirection refused
constexpr std::int64_t Unavailable = 3;       // the server lacks an extension the capture needs
constexpr std::int64_t InvalidState = 4;      // started twice, stopped while not running
constexpr std::int64_t InvalidParameter = 5;  // an output type other than the screen

inline CaptureError make(std::int64_t code, std::string text) { return CaptureError{Domain, code, std::move(text)}; }
}  // namespace X11CaptureErrors

}  // namespace loftwing
