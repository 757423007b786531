#include "kestrin/WhileAlive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace loftwing;

namespace {
struct Owner {
    std::vector<std::string> calls;
    void tick() { calls.push_back("tick"); }
    bool accept(int bound, const std::string& given) {
        calls.push_back(std::to_string(bound) + given);
        return true;
    }
};
}  // namespace

TEST(WhileAlive, CallsTheOwnerWhileItLivesWithoutKeepingItAndNothingOnceItIsGone) {
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> weak = owner;
    std::function<void()> tick = whileAlive(weak, &Owner::tick);
    std::function<bool(const std::string&)> accept = whileAlive(weak, &Owner::accept, 7);
    std::function<int(int)> twice = whileAlive(weak, [](Owner& o, int x) {
        o.calls.push_back("twice");
        return 2 * x;
    });
    tick();
    EXPECT_TRUE(accept(":a"));  // the bound value first, then the callback's own
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"tick", "7:a", "twice"}));

    owner.reset();
    EXPECT_TRUE(weak.expired());  // the callbacks did not keep it
    tick();
    EXPECT_FALSE(accept(":b"));  // a value-initialised result
    EXPECT_EQ(twice(21), 0);
}
