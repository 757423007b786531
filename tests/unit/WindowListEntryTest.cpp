#include "platform/desktop/WindowListEntry.h"

#include <gtest/gtest.h>

using namespace loftwing;

namespace {
namespace Key = WindowInfoKey;

Value boundsOf(double x, double y, double w, double h) {
    return Value(Dictionary{{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}});
}
}  // namespace

TEST(WindowListEntry, EachFieldIsReadByItsTypeAndRange) {
    struct Case {
        const char* what;
        Dictionary entry;
        WindowListEntry expected;
    } cases[] = {
        {"a whole entry",
         {{Key::Number, 42},
          {Key::OwnerPID, 501},
          {Key::Layer, 0},
          {Key::Name, "Notes"},
          {Key::Bounds, boundsOf(10, 20, 300, 200)}},
         {42u, 501, 0, "Notes", Rect(10, 20, 300, 200)}},
        {"nothing at all", {}, {}},
        // Window numbers are unsigned 32-bit.
        {"negative number", {{Key::Number, -5}}, {}},
        {"number 2^32", {{Key::Number, 4294967296LL}}, {}},
        {"largest number", {{Key::Number, 4294967295LL}}, {.number = 4294967295u}},
        {"integral double number", {{Key::Number, 7.0}}, {.number = 7u}},
        {"fractional number", {{Key::Number, 7.5}}, {}},
        {"number as text", {{Key::Number, "7"}}, {}},
        // Process ids are signed 32-bit.
        {"pid 2^31", {{Key::OwnerPID, 2147483648LL}}, {}},
        {"smallest pid", {{Key::OwnerPID, -2147483648LL}}, {.ownerPID = -2147483647 - 1}},
        {"pid as text", {{Key::OwnerPID, "501"}}, {}},
        // Layers are any integer, negative ones included.
        {"desktop layer", {{Key::Layer, -2147483624}}, {.layer = -2147483624}},
        {"fractional layer", {{Key::Layer, 0.5}}, {}},
        {"layer as text", {{Key::Layer, "0"}}, {}},
        {"infinite layer", {{Key::Layer, 1.0 / 0.0}}, {}},
        // Names are strings, possibly empty.
        {"empty name", {{Key::Name, ""}}, {.name = ""}},
        {"name as number", {{Key::Name, 42}}, {}},
        // The bounds rule: a dictionary of numbers, a missing key counting as 0.
        {"bounds with keys missing",
         {{Key::Bounds, Value(Dictionary{{"X", 5}, {"Height", 9.5}})}},
         {.bounds = Rect(5, 0, 0, 9.5)}},
        {"empty bounds", {{Key::Bounds, Value(Dictionary{})}}, {.bounds = Rect(0, 0, 0, 0)}},
        {"bounds with a text member", {{Key::Bounds, Value(Dictionary{{"X", 5}, {"Y", "1"}})}}, {}},
        {"bounds as text", {{Key::Bounds, "{0, 0, 10, 10}"}}, {}},
        // The pause's fields: booleans as the preferences read them, a string.
        {"on screen", {{Key::IsOnscreen, true}}, {.isOnscreen = true}},
        {"off screen as the number 0", {{Key::IsOnscreen, 0}}, {.isOnscreen = false}},
        {"on screen as the number 2", {{Key::IsOnscreen, 2}}, {}},
        {"why off screen", {{Key::OffscreenCause, "minimised"}}, {.offscreenCause = "minimised"}},
        {"why off screen as a number", {{Key::OffscreenCause, 1}}, {}},
        {"not responding", {{Key::IsResponding, false}}, {.isResponding = false}},
        {"responding as text", {{Key::IsResponding, "yes"}}, {}},
        {"bounds as an array", {{Key::Bounds, Value(Array{0, 0, 10, 10})}}, {}},
        // A bad field spoils only itself.
        {"bad number, good rest",
         {{Key::Number, -1}, {Key::OwnerPID, 9}, {Key::Name, "x"}},
         {.ownerPID = 9, .name = "x"}},
    };
    for (const auto& c : cases) EXPECT_TRUE(WindowListEntry::read(c.entry) == c.expected) << c.what;
}

TEST(WindowListEntry, AListIsReadOnlyWhenItIsAnArrayOfDictionaries) {
    const Dictionary one{{Key::Number, 1}}, two{{Key::Number, 2}};
    auto numbers = [](const std::optional<std::vector<WindowListEntry>>& list) {
        std::vector<WindowID> out;
        for (const auto& e : *list) out.push_back(e.number.value_or(0));
        return out;
    };
    auto list = WindowListEntry::readList(Value(Array{one, two}));
    ASSERT_TRUE(list);
    EXPECT_EQ(numbers(list), (std::vector<WindowID>{1, 2}));  // front to back, as listed
    ASSERT_TRUE(WindowListEntry::readList(Value(Array{})));
    EXPECT_TRUE(WindowListEntry::readList(Value(Array{}))->empty());
    EXPECT_FALSE(WindowListEntry::readList(std::nullopt));
    EXPECT_FALSE(WindowListEntry::readList(Value(Array{one, Value("not a dictionary")})));
    EXPECT_FALSE(WindowListEntry::readList(Value(one)));
}

TEST(WindowListEntry, TheDictionaryOfAnEntryReadsBackAsTheEntry) {
    const WindowListEntry whole{42u, 501, -3, "Notes", Rect(10.5, -20, 300, 200), false, "minimised", true};
    const WindowListEntry cases[] = {whole, {}, {.number = 7u}, {.name = ""}, {.bounds = Rect(0, 0, 0, 0)}};
    for (const auto& e : cases) EXPECT_TRUE(WindowListEntry::read(e.dictionary()) == e) << e.name.value_or("?");
    // What a backend that builds its dictionaries from entries hands out.
    const Dictionary d = whole.dictionary();
    EXPECT_EQ(find(d, Key::Layer)->integerValue(), -3);
    EXPECT_EQ(*find(d, Key::OffscreenCause)->stringValue(), "minimised");
    EXPECT_EQ(find(d, Key::IsOnscreen)->boolIfBool() ? *find(d, Key::IsOnscreen)->boolIfBool() : true, false);
    EXPECT_EQ(WindowListEntry{}.dictionary().size(), 0u);
}
