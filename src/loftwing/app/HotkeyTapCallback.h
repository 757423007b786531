#pragma once

#include "loftwing/app/Runtime.h"
#include "platform/desktop/EventTap.h"

namespace loftwing {

// The shortcut's tap callback: re-enables a tap the system disabled, and
// swallows a key-down that matches the live shortcut (key code and the four
// modifier bits), scheduling the shortcut's action on the main queue.
TapDisposition hotkeyTapCallback(Runtime& rt, const TapEvent& event);

}  // namespace loftwing
