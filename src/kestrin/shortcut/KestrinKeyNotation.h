#pragma once

#include "platform/desktop/SystemInfo.h"

#include <cstdint>
#include <string>

namespace loftwing {

// The one formatter of keys shown to the user, in the desktop's notation:
// the shortcut in the settings window and its recorder, the hints that name
// a modifier, and the menus' key equivalents. Key codes are the ANSI
// layout's key positions the core uses everywhere (35 is P); modifiers are
// ModifierFlag bits.
namespace KestrinKeyNotation {

// One modifier's symbol or name (Command: the symbol, or "Super"); empty
// for a flag that is not one of Shift, Control, Option and Command.
std::string modifierName(KeyNotation notation, std::uint64_t modifier);

// The key's name ("P", "F5", "Spazio"); "?" and the number for a code
// without a name.
std::string keyName(KeyNotation notation, std::uint16_t keyCode);

// Modifiers and key: the symbols run together, or the names joined with "+".
// Flags other than the four a shortcut counts are left out.
std::string shortcut(KeyNotation notation, std::uint64_t modifiers, std::uint16_t keyCode);

// A menu's key equivalent: the character, upper-cased, with the desktop's
// command modifier (Command with symbols, Ctrl with names); empty for none.
std::string keyEquivalent(KeyNotation notation, const std::string& character);

}  // namespace KestrinKeyNotation
}  // namespace loftwing
