#pragma once

#include "platform/base/Defaults.h"
#include "platform/desktop/SystemInfo.h"
#include "platform/overlay/InputEvent.h"

namespace loftwing {

// Every preference key the program reads or writes, with the default each
// reader applies. No defaults are registered: an absent key reads as the zero
// value and the readers below turn that into the default.
namespace PreferenceKey {
constexpr const char* captureRate = "captureRate";                     // double, frames per second; 30
constexpr const char* forwardEvents = "forwardEvents";                 // bool; see Preferences::forwardEvents
constexpr const char* pinToAllSpaces = "pinToAllSpaces";               // bool; false
constexpr const char* shortcutKeyCode = "shortcutKeyCode";             // integer 0-65535; P
constexpr const char* shortcutModifiers = "shortcutModifiers";         // integer mask; Control + Command
constexpr const char* registeredHotkeys = "KestrinRegisteredHotkeys";  // data, JSON list; written only
constexpr const char* menuBarPillEnabled = "menuBarPillEnabled";       // bool; false
// Followed by the bundle identifier (or "unknown"); built by the visibility type.
constexpr const char* statusItemHiddenPrefix = "KestrinStatusItemVisibility.Hidden.";
constexpr const char* debugLogging = "debugLogging";                // bool; false; set by hand only
constexpr const char* axScrollSensitivity = "axScrollSensitivity";  // double; 0.0015 unless > 0
constexpr const char* axScrollProbe = "axScrollProbe";              // bool; false; set by hand only
// bool; false: whether the desktop's accessibility, turned on while Loftwing
// runs, stays on when it ends (so programs started later expose their tree).
constexpr const char* keepDesktopAccessibilityOn = "keepDesktopAccessibilityOn";
// bool; false: the pinned windows are remembered and pinned again at the
// next start (PinMemory, which keeps them under a key of its own).
constexpr const char* rememberPinnedWindows = "rememberPinnedWindows";
constexpr const char* didPromptForAccessibilityStableIdentity = "didPromptForAccessibilityStableIdentity";
constexpr const char* didMigratePillColorV2 = "didMigratePillColorV2";
constexpr const char* menuBarPillColor = "menuBarPillColor";  // legacy; only removed
}  // namespace PreferenceKey

namespace Preferences {

constexpr double defaultCaptureRate = 30;
constexpr double defaultAXScrollSensitivity = 0.0015;
// The built-in shortcut, Control + Command + P (virtual key code 35,
// kVK_ANSI_P), in force until the user stores another.
constexpr std::uint16_t defaultShortcutKeyCode = 35;
constexpr std::uint64_t defaultShortcutModifiers = ModifierFlag::Control | ModifierFlag::Command;

// From this major version of the system on (a "new system"), presses on a copy
// switch to the real window, only scrolling reaches it (through
// accessibility), and forwardEvents defaults to false.
constexpr int newSystemMajorVersion = 27;
bool isNewSystem(SystemInfo& system);

// The rate as stored when greater than 0, else 30 (what the log prints).
double captureRateForDisplay(const Defaults& d);
// Seconds between frames: 1 / max(rate, 0.1) for a stored rate above 0, else 1/30.
double minimumFrameInterval(const Defaults& d);
// A stored value that reads as a boolean, else true before a new system and false on one.
bool forwardEvents(const Defaults& d, SystemInfo& system);
// The stored sensitivity when greater than 0, else 0.0015.
double axScrollSensitivity(const Defaults& d);

}  // namespace Preferences
}  // namespace loftwing
