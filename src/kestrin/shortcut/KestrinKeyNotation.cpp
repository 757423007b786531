#include "kestrin/shortcut/KestrinKeyNotation.h"

#include "platform/overlay/InputEvent.h"

#include <array>
#include <cctype>
#include <map>

namespace loftwing::KestrinKeyNotation {

namespace {

struct Modifier {
    std::uint64_t flag;
    const char* symbol;
    const char* name;
};

// In the order each notation writes them: Control, Option (Alt), Shift,
// Command (Super).
constexpr std::array<Modifier, 4> kModifiers{{
    {ModifierFlag::Control, "\u2303", "Ctrl"},
    {ModifierFlag::Option, "\u2325", "Alt"},
    {ModifierFlag::Shift, "\u21E7", "Shift"},
    {ModifierFlag::Command, "\u2318", "Super"},
}};

// The names both notations share: letters, digits, punctuation, the
// function keys and the arrows, by their ANSI key positions.
const std::map<std::uint16_t, std::string>& sharedNames() {
    static const std::map<std::uint16_t, std::string> names = {
        {0, "A"},        {1, "S"},        {2, "D"},     {3, "F"},     {4, "H"},     {5, "G"},        {6, "Z"},
        {7, "X"},        {8, "C"},        {9, "V"},     {11, "B"},    {12, "Q"},    {13, "W"},       {14, "E"},
        {15, "R"},       {16, "Y"},       {17, "T"},    {31, "O"},    {32, "U"},    {34, "I"},       {35, "P"},
        {37, "L"},       {38, "J"},       {40, "K"},    {45, "N"},    {46, "M"},    {18, "1"},       {19, "2"},
        {20, "3"},       {21, "4"},       {22, "6"},    {23, "5"},    {25, "9"},    {26, "7"},       {28, "8"},
        {29, "0"},       {24, "="},       {27, "-"},    {30, "]"},    {33, "["},    {39, "'"},       {41, ";"},
        {42, "\\"},      {43, ","},       {44, "/"},    {47, "."},    {50, "`"},    {49, "Spazio"},  {122, "F1"},
        {120, "F2"},     {99, "F3"},      {118, "F4"},  {96, "F5"},   {97, "F6"},   {98, "F7"},      {100, "F8"},
        {101, "F9"},     {109, "F10"},    {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"},    {113, "F15"},
        {106, "F16"},    {64, "F17"},     {79, "F18"},  {80, "F19"},  {90, "F20"},  {123, "\u2190"}, {124, "\u2192"},
        {125, "\u2193"}, {126, "\u2191"},
    };
    return names;
}

// Return, Tab, Backspace and Escape: symbols on the one side, the words
// printed on a PC keyboard's keys (Italian where the key says so) on the other.
struct NotationKey {
    std::uint16_t code;
    const char* symbol;
    const char* name;
};
constexpr std::array<NotationKey, 4> kNotationKeys{{
    {36, "\u21A9", "Invio"},
    {48, "\u21E5", "Tab"},
    {51, "\u232B", "Backspace"},
    {53, "\u238B", "Esc"},
}};

}  // namespace

std::string modifierName(KeyNotation notation, std::uint64_t modifier) {
    for (const Modifier& m : kModifiers)
        if (m.flag == modifier) return notation == KeyNotation::Symbols ? m.symbol : m.name;
    return {};
}

std::string keyName(KeyNotation notation, std::uint16_t keyCode) {
    for (const NotationKey& k : kNotationKeys)
        if (k.code == keyCode) return notation == KeyNotation::Symbols ? k.symbol : k.name;
    const auto& names = sharedNames();
    auto it = names.find(keyCode);
    return it != names.end() ? it->second : "?" + std::to_string(keyCode);
}

std::string shortcut(KeyNotation notation, std::uint64_t modifiers, std::uint16_t keyCode) {
    std::string s;
    for (const Modifier& m : kModifiers) {
        if (!(modifiers & m.flag)) continue;
        if (notation == KeyNotation::Symbols) {
            s += m.symbol;
        } else {
            s += m.name;
            s += '+';
        }
    }
    return s + keyName(notation, keyCode);
}

std::string keyEquivalent(KeyNotation notation, const std::string& character) {
    if (character.empty()) return {};
    std::string key = character;
    if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return notation == KeyNotation::Symbols ? kModifiers[3].symbol + key : std::string(kModifiers[0].name) + "+" + key;
}

}  // namespace loftwing::KestrinKeyNotation
