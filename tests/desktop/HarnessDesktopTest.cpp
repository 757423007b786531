// The harness itself: XTest input reaches a fixture client the way a
// person's would, and the fixture logs it with its coordinates.
#include "DesktopTest.h"

#include <fstream>

namespace loftwing::desktop {
namespace {

class HarnessTest : public DesktopTest {
protected:
    bool wantsEnvironment() const override { return false; }

    std::vector<std::string> events(const std::string& title) const {
        std::vector<std::string> out;
        std::ifstream in(fixtureLog(title));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool logged(const std::string& title, const std::string& prefix) const {
        for (const auto& e : events(title))
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

TEST_F(HarnessTest, TheFixtureLogsThePointerAndKeysAPersonGives) {
    const Client c = startFixture("Logger", {"--geometry", "300x200+200+100"});
    ASSERT_NE(c.window, 0u);
    const auto r = session->clientRect(c.window);
    ASSERT_TRUE(r);

    session->click(r->x + 30, r->y + 40);
    EXPECT_TRUE(waitFor([&] {
        return logged("Logger", "w1 button-press button=1 x=30 y=40 root-x=" + std::to_string(r->x + 30) +
                                    " root-y=" + std::to_string(r->y + 40));
    }));
    EXPECT_TRUE(logged("Logger", "w1 enter x="));
    EXPECT_TRUE(waitFor([&] { return logged("Logger", "w1 focus-in"); }));
    session->click(r->x + 100, r->y + 100, 4);  // one wheel step up
    EXPECT_TRUE(waitFor([&] { return logged("Logger", "w1 button-press button=4 x=100 y=100"); }));
    session->typeText("a");
    EXPECT_TRUE(waitFor([&] { return logged("Logger", "w1 key-press keycode="); }));
    for (const auto& e : events("Logger")) {
        if (e.find("send-event=") != std::string::npos) {
            EXPECT_NE(e.find("send-event=0"), std::string::npos) << e;
        }
    }
}

}  // namespace
}  // namespace loftwing::desktop
