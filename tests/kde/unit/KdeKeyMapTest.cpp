// The shortcut's keys as KDE's global shortcuts name them.
#include "backends/kde/shortcut/KdeKeyMap.h"
#include "platform/overlay/InputEvent.h"

#include <Qt>
#include <gtest/gtest.h>

namespace loftwing {
namespace {

constexpr std::int64_t kKeyP = 35;
constexpr std::uint64_t kControlSuper = ModifierFlag::Control | ModifierFlag::Command;

TEST(KdeKeyMap, QtKeysAndBack) {
    struct Case {
        const char* what;
        std::int64_t keyCode;
        std::uint64_t modifiers;
        int qt;
    };
    const Case cases[] = {
        {"Control+Super+P", kKeyP, kControlSuper, int(Qt::Key_P) | int(Qt::ControlModifier) | int(Qt::MetaModifier)},
        {"Shift+Option+F5", 96, ModifierFlag::Shift | ModifierFlag::Option,
         int(Qt::Key_F5) | int(Qt::ShiftModifier) | int(Qt::AltModifier)},
        {"the left arrow alone", 123, 0, Qt::Key_Left},
        {"digit 5 (its own position)", 23, ModifierFlag::Control, int(Qt::Key_5) | int(Qt::ControlModifier)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KdeKeyMap::qtKeyFor(c.keyCode, c.modifiers), c.qt);
        const auto back = KdeKeyMap::shortcutFor(c.qt);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->keyCode, c.keyCode);
        EXPECT_EQ(back->modifiers, c.modifiers);
    }
    // Caps Lock takes no part; a key outside the table has no Qt key.
    EXPECT_EQ(KdeKeyMap::qtKeyFor(kKeyP, kControlSuper | ModifierFlag::CapsLock),
              KdeKeyMap::qtKeyFor(kKeyP, kControlSuper));
    EXPECT_FALSE(KdeKeyMap::qtKeyFor(10, 0));
    EXPECT_FALSE(KdeKeyMap::shortcutFor(Qt::Key_Print));
}

}  // namespace
}  // namespace loftwing
