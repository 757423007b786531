#include "backends/sim/MemoryDefaults.h"
#include "kestrin/shortcut/KestrinHotkeyRegistry.h"
#include "platform/overlay/InputEvent.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace loftwing;

namespace {
std::string storedText(const Defaults& d) {
    auto v = d.objectForKey(KestrinHotkeyRegistry::defaultsKey);
    if (!v || !v->dataValue()) return "<no data>";
    return std::string(v->dataValue()->begin(), v->dataValue()->end());
}
}  // namespace

TEST(KestrinHotkeyRegistry, PublishesTheExactBytes) {
    MemoryDefaults d;
    KestrinHotkeyRegistry::publish(d, {{"Fissa o sblocca finestra", 35, ModifierFlag::Control | ModifierFlag::Command,
                                        KestrinHotkey::ActiveContext::anywhere}});
    EXPECT_EQ(
        storedText(d),
        R"([{"actionTitle":"Fissa o sblocca finestra","keyCode":35,"modifiers":1310720,"activeContext":"anywhere"}])");
    KestrinHotkeyRegistry::publish(d, {});
    EXPECT_EQ(storedText(d), "[]");
    KestrinHotkeyRegistry::publish(d, {{"x", 0, ModifierFlag::Command, KestrinHotkey::ActiveContext::browser}});
    EXPECT_EQ(storedText(d), R"([{"actionTitle":"x","keyCode":0,"modifiers":1048576,"activeContext":"browser"}])");
}

TEST(KestrinHotkey, RoundTripsAndComparesAllFields) {
    std::vector<KestrinHotkey> list{{"A \"quoted\" — title", 65535, 0x1E0000, KestrinHotkey::ActiveContext::browser},
                                    {"B", 0, 0, KestrinHotkey::ActiveContext::anywhere}};
    auto back = KestrinHotkey::decodeList(KestrinHotkey::encodeList(list));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    KestrinHotkey other = list[0];
    other.modifiers = 0;
    EXPECT_NE(other, list[0]);
    std::unordered_set<KestrinHotkey> set{list[0], list[0], list[1]};
    EXPECT_EQ(set.size(), 2u);
}

TEST(KestrinHotkey, DecoderRejectsTheWholeDocumentOnAnyFault) {
    const char* rejected[] = {
        R"([{"keyCode":35,"modifiers":0,"activeContext":"anywhere"}])",                  // missing title
        R"([{"actionTitle":"a","modifiers":0,"activeContext":"anywhere"}])",             // missing key code
        R"([{"actionTitle":"a","keyCode":35,"activeContext":"anywhere"}])",              // missing modifiers
        R"([{"actionTitle":"a","keyCode":35,"modifiers":0}])",                           // missing context
        R"([{"actionTitle":1,"keyCode":35,"modifiers":0,"activeContext":"anywhere"}])",  // title not a string
        R"([{"actionTitle":"a","keyCode":"35","modifiers":0,"activeContext":"anywhere"}])",
        R"([{"actionTitle":"a","keyCode":35.5,"modifiers":0,"activeContext":"anywhere"}])",
        R"([{"actionTitle":"a","keyCode":65536,"modifiers":0,"activeContext":"anywhere"}])",
        R"([{"actionTitle":"a","keyCode":-1,"modifiers":0,"activeContext":"anywhere"}])",
        R"([{"actionTitle":"a","keyCode":35,"modifiers":-1,"activeContext":"anywhere"}])",
        R"([{"actionTitle":"a","keyCode":35,"modifiers":0,"activeContext":"Anywhere"}])",  // letter case
        R"([{"actionTitle":"a","keyCode":35,"modifiers":0,"activeContext":"anywhere"}, 3])",
        R"({"actionTitle":"a"})",
        "not json",
    };
    for (const char* doc : rejected) EXPECT_FALSE(KestrinHotkey::decodeList(doc)) << doc;
    EXPECT_TRUE(
        KestrinHotkey::decodeList(R"([{"activeContext":"anywhere","modifiers":0,"keyCode":65535,"actionTitle":"a"}])"));
}
