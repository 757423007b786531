// The rules that decide who owns a window, case by case, without a display.
// The end-to-end cases are in WindowOwnerDesktopTest.
#include "backends/x11/windows/X11WindowOwner.h"

#include <gtest/gtest.h>

namespace loftwing {
namespace {

using Source = X11WindowOwner::Source;

constexpr ProcessID kRunningHere = 4242;  // the only pid "running" in these cases
constexpr std::uint32_t kBase = 0x00600000;

struct Case {
    const char* what;
    std::optional<ProcessID> netWmPid;
    std::optional<std::string> machine;
    std::optional<ProcessID> clientPid;
    std::optional<ProcessID> owner;  // none: the X client
    Source source;
};

TEST(WindowOwnerRules, EachWindowGetsTheOwnerItsFactsAllow) {
    const Case cases[] = {
        {"confirmed pid", 4242, "box", 4242, 4242, Source::NetWmPid},
        {"confirmed pid, another machine named", 4242, "elsewhere", 4242, 4242, Source::NetWmPid},
        {"no pid", std::nullopt, std::nullopt, 4242, 4242, Source::XResource},
        {"a pid of another namespace", 17, "box", 4242, 4242, Source::XResource},
        {"forwarded from another host", 17, "elsewhere", 4242, std::nullopt, Source::XClient},
        {"forwarded, no pid", std::nullopt, "elsewhere", 4242, std::nullopt, Source::XClient},
        {"TCP, a running pid", 4242, std::nullopt, std::nullopt, 4242, Source::NetWmPid},
        {"TCP, a running pid, this host by its full name", 4242, "BOX.example.org", std::nullopt, 4242,
         Source::NetWmPid},
        {"TCP, a running pid, localhost", 4242, "localhost", std::nullopt, 4242, Source::NetWmPid},
        {"TCP, a running pid of another host", 4242, "elsewhere", std::nullopt, std::nullopt, Source::XClient},
        {"TCP, a pid that names nothing here", 99, std::nullopt, std::nullopt, std::nullopt, Source::XClient},
        {"TCP, no pid", std::nullopt, std::nullopt, std::nullopt, std::nullopt, Source::XClient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const X11WindowOwner::Facts facts{c.netWmPid, c.machine, c.clientPid, kBase};
        const X11WindowOwner owner = X11WindowOwner::decide(facts, "box.example.org",
                                                            [](ProcessID p) { return p == kRunningHere; });
        EXPECT_EQ(owner.pid, c.owner.value_or(X11WindowOwner::forXClient(kBase)));
        EXPECT_EQ(owner.source, c.source);
        EXPECT_EQ(X11WindowOwner::isXClient(owner.pid), !c.owner.has_value());
    }
}

TEST(WindowOwnerRules, XClientOwnersNeverNameAProcessAndTellTheirClientsApart) {
    // Resource-id bases have 29 bits; Linux pids go up to 2^22.
    for (std::uint32_t base : {0x00200000u, 0x00400000u, 0x1FE00000u}) {
        const ProcessID owner = X11WindowOwner::forXClient(base);
        EXPECT_TRUE(X11WindowOwner::isXClient(owner)) << base;
        EXPECT_GT(owner, 1 << 22) << base;
    }
    EXPECT_NE(X11WindowOwner::forXClient(0x00200000), X11WindowOwner::forXClient(0x00400000));
    EXPECT_FALSE(X11WindowOwner::isXClient(1 << 22));
}

}  // namespace
}  // namespace loftwing
