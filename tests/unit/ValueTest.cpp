#include "platform/base/Value.h"

#include <gtest/gtest.h>

using namespace loftwing;

TEST(Value, IntegerReadersCheckRangeAndIntegrality) {
    struct Case {
        Value v;
        std::optional<std::int32_t> i32;
        std::optional<std::uint32_t> u32;
    } cases[] = {
        {Value(5), 5, 5u},
        {Value(-1), -1, std::nullopt},
        {Value(4294967295LL), std::nullopt, 4294967295u},
        {Value(4294967296LL), std::nullopt, std::nullopt},
        {Value(2147483648LL), std::nullopt, 2147483648u},
        {Value(7.0), 7, 7u},
        {Value(7.5), std::nullopt, std::nullopt},
        {Value("7"), std::nullopt, std::nullopt},
        {Value(Dictionary{}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.int32Value(), c.i32);
        EXPECT_EQ(c.v.uint32Value(), c.u32);
    }
}

TEST(Value, ReadsAsBooleanOnlyForBooleansAndZeroOrOne) {
    EXPECT_EQ(Value(true).boolValue(), true);
    EXPECT_EQ(Value(0).boolValue(), false);
    EXPECT_EQ(Value(1.0).boolValue(), true);
    EXPECT_EQ(Value(2).boolValue(), std::nullopt);
    EXPECT_EQ(Value("true").boolValue(), std::nullopt);
}

TEST(Value, ArrayOfDictionariesNeedsEveryElementToBeOne) {
    EXPECT_EQ(Value(Array{Dictionary{}, Dictionary{}}).arrayOfDictionaries()->size(), 2u);
    EXPECT_TRUE(Value(Array{}).arrayOfDictionaries());
    EXPECT_FALSE(Value(Array{Dictionary{}, 3}).arrayOfDictionaries());
    EXPECT_FALSE(Value(Dictionary{}).arrayOfDictionaries());
}

namespace {
struct Thing : PlatformObject {
    int n = 3;
};
struct Other : PlatformObject {};
}  // namespace

TEST(Value, ObjectsAreRecoveredByType) {
    Value v(std::make_shared<Thing>());
    ASSERT_TRUE(v.objectAs<Thing>());
    EXPECT_EQ(v.objectAs<Thing>()->n, 3);
    EXPECT_FALSE(v.objectAs<Other>());
    EXPECT_FALSE(Value(Array{v, Value(1)}).arrayOfObjects<Thing>());
    EXPECT_EQ(Value(Array{v, v}).arrayOfObjects<Thing>()->size(), 2u);
}
