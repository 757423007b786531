#include "backends/x11/input/X11KeyCodeMap.h"

#include "platform/overlay/InputEvent.h"

#include <X11/keysym.h>
#include <xcb/xproto.h>

namespace loftwing {

namespace {
struct ModifierPair {
    std::uint64_t flag;
    std::uint16_t xMask;
};
constexpr ModifierPair kModifiers[] = {
    {ModifierFlag::Shift, XCB_MOD_MASK_SHIFT},
    {ModifierFlag::Control, XCB_MOD_MASK_CONTROL},
    {ModifierFlag::Option, XCB_MOD_MASK_1},
    {ModifierFlag::Command, XCB_MOD_MASK_4},
};
}  // namespace

std::uint16_t X11KeyCodeMap::xModifiersFor(std::uint64_t modifiers) {
    std::uint16_t x = 0;
    for (const auto& m : kModifiers)
        if (modifiers & m.flag) x |= m.xMask;
    return x;
}

std::uint64_t X11KeyCodeMap::flagsFor(std::uint16_t xState) {
    std::uint64_t flags = (xState & XCB_MOD_MASK_LOCK) ? ModifierFlag::CapsLock : 0;
    for (const auto& m : kModifiers)
        if (xState & m.xMask) flags |= m.flag;
    return flags;
}

const std::vector<std::pair<std::uint16_t, X11KeyCodeMap::Keysym>>& X11KeyCodeMap::entries() {
    // Laid out by hand, in rows by kind of key.
    // clang-format off
    static const std::vector<std::pair<std::uint16_t, Keysym>> table = {
        // Letters
        {0, XK_a}, {1, XK_s}, {2, XK_d}, {3, XK_f}, {4, XK_h}, {5, XK_g}, {6, XK_z}, {7, XK_x}, {8, XK_c},
        {9, XK_v}, {11, XK_b}, {12, XK_q}, {13, XK_w}, {14, XK_e}, {15, XK_r}, {16, XK_y}, {17, XK_t},
        {31, XK_o}, {32, XK_u}, {34, XK_i}, {35, XK_p}, {37, XK_l}, {38, XK_j}, {40, XK_k}, {45, XK_n},
        {46, XK_m},
        // Digits
        {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {22, XK_6}, {23, XK_5}, {25, XK_9}, {26, XK_7},
        {28, XK_8}, {29, XK_0},
        // Punctuation
        {24, XK_equal}, {27, XK_minus}, {30, XK_bracketright}, {33, XK_bracketleft}, {39, XK_apostrophe},
        {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma}, {44, XK_slash}, {47, XK_period},
        {50, XK_grave},
        // Special keys
        {36, XK_Return}, {48, XK_Tab}, {49, XK_space}, {51, XK_BackSpace}, {53, XK_Escape},
        // Function keys
        {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6}, {98, XK_F7},
        {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12}, {105, XK_F13},
        {107, XK_F14}, {113, XK_F15}, {106, XK_F16}, {64, XK_F17}, {79, XK_F18}, {80, XK_F19},
        {90, XK_F20},
        // Arrows
        {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up},
    };
    // clang-format on
    return table;
}

std::optional<X11KeyCodeMap::Keysym> X11KeyCodeMap::keysymFor(std::uint16_t virtualKeyCode) {
    for (const auto& [code, sym] : entries())
        if (code == virtualKeyCode) return sym;
    return std::nullopt;
}

std::optional<std::uint16_t> X11KeyCodeMap::virtualKeyCodeFor(Keysym keysym) {
    // A mapping may list a letter key by its capital first.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    for (const auto& [code, sym] : entries())
        if (sym == keysym) return code;
    return std::nullopt;
}

}  // namespace loftwing
