#include "SimFixture.h"
#include "loftwing/pins/WindowLevelManager.h"

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {
struct Raise : SimFixture {
    ProcessID pid = 701;
    SimDesktop::Window* a = nullptr;
    SimDesktop::Window* b = nullptr;
    void SetUp() override {
        desktop.addApp(pid, "Preview");
        a = &desktop.addWindow(pid, "A", Rect(0, 0, 300, 200));
        b = &desktop.addWindow(pid, "B", Rect(400, 0, 300, 200));
    }
};
}  // namespace

TEST_F(Raise, MatchingWindowIsRaisedAndItsApplicationActivated) {
    WindowLevelManager::raiseWindow(rt, pid, a->number, true);
    EXPECT_EQ(a->axNode->performedActions, std::vector<std::string>{"AXRaise"});
    EXPECT_TRUE(b->axNode->performedActions.empty());
    EXPECT_EQ(desktop.stack().front()->number, a->number);
    EXPECT_EQ(desktop.activations, std::vector<ProcessID>{pid});
    EXPECT_EQ(env.logMessages(),
              (std::vector<std::string>{"raiseWindow: AXRaise wid=" + std::to_string(a->number) + " pid=701 result=0",
                                        "raiseWindow: activated app 'Preview'"}));
}

TEST_F(Raise, ToleranceIsStrictlyBelowFivePoints) {
    a->axFrame = Rect(4.9, -4.9, 304.9, 195.1);
    EXPECT_NE(WindowLevelManager::axWindow(rt, pid, a->number), nullptr);
    a->axFrame = Rect(5, 0, 300, 200);
    EXPECT_EQ(WindowLevelManager::axWindow(rt, pid, a->number), nullptr);
    WindowLevelManager::raiseWindow(rt, pid, a->number, true);
    EXPECT_TRUE(desktop.activations.empty());
    EXPECT_EQ(env.logMessages().back(),
              "raiseWindow: no AX window matched wid=" + std::to_string(a->number) + " pid=701; doing nothing");
}

TEST_F(Raise, FirstListedElementWinsWhenTwoAgree) {
    b->bounds = a->bounds;  // both agree with a's entry
    auto found = std::dynamic_pointer_cast<const SimAXElement>(WindowLevelManager::axWindow(rt, pid, a->number));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->node, b->axNode);  // b is listed first (front of the stack)
}

TEST_F(Raise, OffScreenWindowNeverMatches) {
    a->minimised = true;
    EXPECT_EQ(WindowLevelManager::axWindow(rt, pid, a->number), nullptr);
}

TEST_F(Raise, GoneApplicationLogsTheCopyError) {
    desktop.terminateApp(pid);
    WindowLevelManager::raiseWindow(rt, pid, 5, true);
    EXPECT_EQ(env.logMessages().back(), "raiseWindow: could not get windows for pid=701 axErr=" +
                                            std::to_string(AXErr::CannotComplete) + " trusted=true");
    desktop.trusted = false;
    WindowLevelManager::raiseWindow(rt, 702, 5, true);
    EXPECT_EQ(env.logMessages().back(), "raiseWindow: could not get windows for pid=702 axErr=" +
                                            std::to_string(AXErr::APIDisabled) + " trusted=false");
}

TEST_F(Raise, FailedRaiseIsLoggedAndStillActivates) {
    a->axNode->actionResults["AXRaise"] = AXErr::CannotComplete;
    WindowLevelManager::raiseWindow(rt, pid, a->number, true);
    auto lines = env.logMessages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "raiseWindow: AXRaise wid=" + std::to_string(a->number) + " pid=701 result=-25204");
    EXPECT_EQ(desktop.activations, std::vector<ProcessID>{pid});
}

TEST_F(Raise, OnlyAnEntryWithTheNumberThePidAndBoundsCanMatch) {
    a->minimised = true;  // its own entry leaves the on-screen list
    const Value bounds(Dictionary{{"X", 0}, {"Y", 0}, {"Width", 300}, {"Height", 200}});
    struct Case {
        const char* what;
        Dictionary entry;
        bool matches;
    } cases[] = {
        {"well typed",
         {{WindowInfoKey::Number, a->number}, {WindowInfoKey::OwnerPID, pid}, {WindowInfoKey::Bounds, bounds}},
         true},
        {"integral doubles",
         {{WindowInfoKey::Number, double(a->number)},
          {WindowInfoKey::OwnerPID, double(pid)},
          {WindowInfoKey::Bounds, bounds}},
         true},
        {"pid as text",
         {{WindowInfoKey::Number, a->number}, {WindowInfoKey::OwnerPID, "701"}, {WindowInfoKey::Bounds, bounds}},
         false},
        {"other pid",
         {{WindowInfoKey::Number, a->number}, {WindowInfoKey::OwnerPID, pid + 1}, {WindowInfoKey::Bounds, bounds}},
         false},
        {"no pid", {{WindowInfoKey::Number, a->number}, {WindowInfoKey::Bounds, bounds}}, false},
        {"number as text",
         {{WindowInfoKey::Number, std::to_string(a->number)},
          {WindowInfoKey::OwnerPID, pid},
          {WindowInfoKey::Bounds, bounds}},
         false},
        {"no bounds", {{WindowInfoKey::Number, a->number}, {WindowInfoKey::OwnerPID, pid}}, false},
        {"bounds as text",
         {{WindowInfoKey::Number, a->number}, {WindowInfoKey::OwnerPID, pid}, {WindowInfoKey::Bounds, "x"}},
         false},
    };
    for (const auto& c : cases) {
        desktop.extraEntriesInFront = {c.entry};
        EXPECT_EQ(WindowLevelManager::axWindow(rt, pid, a->number) != nullptr, c.matches) << c.what;
    }
}
