#pragma once

#include "platform/overlay/Capture.h"

#include <string>

namespace loftwing {

// The errors the KDE capture reports. KWin asks nothing before it streams a
// window, so none of them is the refusal the core waits for.
namespace KdeCaptureErrors {
constexpr const char* Domain = "KdeCaptureErrorDomain";
constexpr std::int64_t WindowGone = 1;        // the window is not in Plasma's list (any more)
constexpr std::int64_t NotCapturable = 2;     // KWin or PipeWire gave no picture of it
constexpr std::int64_t Unavailable = 3;       // the compositor offers no window stream
constexpr std::int64_t InvalidState = 4;      // started twice, stopped while not running
constexpr std::int64_t InvalidParameter = 5;  // an output type other than the screen

inline CaptureError make(std::int64_t code, std::string text) { return CaptureError{Domain, code, std::move(text)}; }
}  // namespace KdeCaptureErrors

}  // namespace loftwing
