// The one formatter of keys shown to the user, in both notations.
#include "kestrin/shortcut/KestrinKeyNotation.h"
#include "platform/overlay/InputEvent.h"

#include <gtest/gtest.h>

using namespace loftwing;
using namespace loftwing::ModifierFlag;

namespace {

constexpr const char* kMacOnly[] = {"\u2303", "\u2325", "\u21E7", "\u2318", "\u21A9", "\u21E5", "\u232B", "\u238B"};

TEST(KeyNotation, ShortcutsInBothNotations) {
    struct Case {
        std::uint64_t mods;
        std::uint16_t key;
        const char* symbols;
        const char* names;
    } cases[] = {
        {Control | Command, 35, "\u2303\u2318P", "Ctrl+Super+P"},
        {Control | Option, 40, "\u2303\u2325K", "Ctrl+Alt+K"},
        // Each notation's own order, whatever the order of the bits.
        {Command | Shift | Option | Control, 35, "\u2303\u2325\u21E7\u2318P", "Ctrl+Alt+Shift+Super+P"},
        {Shift | Command, 0, "\u21E7\u2318A", "Shift+Super+A"},
        {0, 96, "F5", "F5"},
        {Control, 96, "\u2303F5", "Ctrl+F5"},
        // Flags a shortcut does not count are left out.
        {Shift | CapsLock | NumericPad | Function, 49, "\u21E7Spazio", "Shift+Spazio"},
        {Option, 36, "\u2325\u21A9", "Alt+Invio"},
        {Control, 48, "\u2303\u21E5", "Ctrl+Tab"},
        {Command, 51, "\u2318\u232B", "Super+Backspace"},
        {Control | Shift, 53, "\u2303\u21E7\u238B", "Ctrl+Shift+Esc"},
        {Command, 123, "\u2318\u2190", "Super+\u2190"},
        {Control, 43, "\u2303,", "Ctrl+,"},
        {Control, 65, "\u2303?65", "Ctrl+?65"},
        {Option, 10, "\u2325?10", "Alt+?10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KestrinKeyNotation::shortcut(KeyNotation::Symbols, c.mods, c.key), c.symbols) << c.names;
        EXPECT_EQ(KestrinKeyNotation::shortcut(KeyNotation::Names, c.mods, c.key), c.names) << c.names;
    }
}

TEST(KeyNotation, ModifiersKeyEquivalentsAndNoSymbolInTheNames) {
    const std::tuple<std::uint64_t, const char*, const char*> modifiers[] = {
        {Control, "\u2303", "Ctrl"},  {Option, "\u2325", "Alt"}, {Shift, "\u21E7", "Shift"},
        {Command, "\u2318", "Super"}, {CapsLock, "", ""},        {Control | Command, "", ""},
    };
    for (const auto& [flag, symbol, name] : modifiers) {
        EXPECT_EQ(KestrinKeyNotation::modifierName(KeyNotation::Symbols, flag), symbol) << flag;
        EXPECT_EQ(KestrinKeyNotation::modifierName(KeyNotation::Names, flag), name) << flag;
    }
    const std::tuple<const char*, const char*, const char*> equivalents[] = {
        {"q", "\u2318Q", "Ctrl+Q"},
        {",", "\u2318,", "Ctrl+,"},
        {"Q", "\u2318Q", "Ctrl+Q"},
        {"", "", ""},
    };
    for (const auto& [character, symbols, names] : equivalents) {
        EXPECT_EQ(KestrinKeyNotation::keyEquivalent(KeyNotation::Symbols, character), symbols) << character;
        EXPECT_EQ(KestrinKeyNotation::keyEquivalent(KeyNotation::Names, character), names) << character;
    }
    // Every key code a shortcut can have, with every modifier: the names
    // never carry one of the symbol notation's signs.
    for (unsigned code = 0; code < 128; ++code) {
        const std::string text = KestrinKeyNotation::shortcut(KeyNotation::Names, ShiftControlOptionCommand,
                                                              static_cast<std::uint16_t>(code));
        for (const char* sign : kMacOnly) EXPECT_EQ(text.find(sign), std::string::npos) << code << " " << text;
    }
}

}  // namespace
