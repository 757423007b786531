#include "SimFixture.h"
#include "backends/sim/overlay/SimScrollArea.h"
#include "loftwing/input/AXScroller.h"

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {

struct Probe : SimFixture {
    ProcessID pid = 901, finder = 902, intruder = 903;
    WindowID wid = 0;
    std::shared_ptr<SimAXNode> window;

    Probe() {
        env.defaults.setBool("axScrollProbe", true);
        desktop.addApp(pid, "Reader");
        desktop.addApp(finder, "Finder");
        desktop.addApp(intruder, "Intruder");
        wid = desktop.addWindow(pid, "Book", Rect(0, 0, 1000, 800)).number;
        window = desktop.window(wid)->axNode;
        desktop.activateApp(finder);
    }
    SimScrollArea addArea(double value, std::optional<double> min = 0.0, std::optional<double> max = 1.0) {
        auto a = SimScrollArea::add(*window, Rect(0, 0, 1000, 800), value);
        if (min) a.bar->attributes.insert_or_assign(AXAttr::MinValue, Value(*min));
        if (max) a.bar->attributes.insert_or_assign(AXAttr::MaxValue, Value(*max));
        return a;
    }
    std::vector<std::string> run() {
        AXScroller::probe(rt, pid, wid);
        env.queues.runAll();
        env.loop.runUntilIdle();  // the outcome comes back to the main loop
        // The workspace belongs to the main loop: the queue never reads it.
        EXPECT_EQ(desktop.workspaceReadsOffMainLoop, 0);
        std::vector<std::string> out;
        for (auto& l : env.logMessages())
            if (l.rfind("axprobe: ", 0) == 0) out.push_back(l);
        return out;
    }
    std::string start() const { return "axprobe: START pid=901 wid=" + std::to_string(wid) + " frontmost=Finder"; }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(Probe, OffByDefaultNothingIsQueuedOrLogged) {
    env.defaults.removeObjectForKey("axScrollProbe");
    addArea(0.5);
    EXPECT_TRUE(run().empty());
    env.defaults.setBool("axScrollProbe", false);
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(env.queues.queues("loftwingapp.floating.axprobe").empty());
}

TEST_F(Probe, AScrollThatMovesWithoutStealingFocusWorks) {
    auto area = addArea(0.5);
    EXPECT_EQ(run(), (Lines{
                         start(),
                         "axprobe: found 1 AXScrollArea(s)",
                         "axprobe: scrollbar value=0.5000 min=0.0000 max=1.0000 settable=true (err=0)",
                         "axprobe: set value 0.5000 -> 0.6000 result=0",
                         "axprobe: value after=0.6000 moved=true frontmost=Finder (was Finder)",
                         "axprobe: RESULT \u2014 SCROLLED, and focus did not move. This route WORKS.",
                     }));
    EXPECT_EQ(env.sleeper.sleeps, (std::vector<double>{0.2}));
    EXPECT_EQ(window->messagingTimeout, 0.25f);
    EXPECT_DOUBLE_EQ(*area.value(), 0.6);  // not restored
}

TEST_F(Probe, NearTheEndOfTheRangeTheStepGoesBackwards) {
    addArea(0.9, std::nullopt, std::nullopt);  // treated as 0 to 1
    const Lines l = run();
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[2], "axprobe: scrollbar value=0.9000 min=nil max=nil settable=true (err=0)");
    EXPECT_EQ(l[3], "axprobe: set value 0.9000 -> 0.8000 result=0");
}

TEST_F(Probe, TheStepIsATenthOfTheBarsOwnRange) {
    auto area = addArea(40, 20, 220);  // 220 - 30 > 40: forwards by 20
    EXPECT_EQ(run()[3], "axprobe: set value 40.0000 -> 60.0000 result=0");
    area.bar->attributes.insert_or_assign(AXAttr::Value, Value(200.0));  // within the last 30: backwards
    std::filesystem::remove(env.logPath());
    EXPECT_EQ(run()[3], "axprobe: set value 200.0000 -> 180.0000 result=0");
}

TEST_F(Probe, AFrontmostChangeDuringTheWaitIsReportedAsStolenFocus) {
    addArea(0.5);
    env.sleeper.whileAsleep = [&] { desktop.activateApp(intruder); };
    const Lines l = run();
    EXPECT_EQ(l[4], "axprobe: value after=0.6000 moved=true frontmost=Intruder (was Finder)");
    EXPECT_EQ(l[5], "axprobe: RESULT \u2014 scrolled, but the frontmost app CHANGED. Focus was stolen.");
}

TEST_F(Probe, AWriteThatChangesNothingClosesTheRoute) {
    auto refused = addArea(0.5);
    refused.bar->setErrors[AXAttr::Value] = AXErr::CannotComplete;
    Lines l = run();
    EXPECT_EQ(l[3], "axprobe: set value 0.5000 -> 0.6000 result=-25204");
    EXPECT_EQ(l[4], "axprobe: value after=0.5000 moved=false frontmost=Finder (was Finder)");
    EXPECT_EQ(l[5], "axprobe: RESULT \u2014 the set was accepted but nothing moved. This route is closed.");
}

TEST_F(Probe, AValueThatCannotBeReadAfterTheWaitCountsAsNotMoved) {
    auto area = addArea(0.5);
    env.sleeper.whileAsleep = [&] { area.bar->copyErrors[AXAttr::Value] = AXErr::CannotComplete; };
    const Lines l = run();
    EXPECT_EQ(l[4], "axprobe: value after=nil moved=false frontmost=Finder (was Finder)");
    EXPECT_EQ(l[5], "axprobe: RESULT \u2014 the set was accepted but nothing moved. This route is closed.");
}

TEST_F(Probe, ItDrivesTheFirstAreaFoundNotTheSmallest) {
    auto first = addArea(0.5);
    auto inner = SimScrollArea::add(*first.area, Rect(10, 10, 50, 50), 0.5);
    EXPECT_EQ(run()[1], "axprobe: found 2 AXScrollArea(s)");
    EXPECT_EQ(first.writtenValues().size(), 1u);
    EXPECT_TRUE(inner.writtenValues().empty());
}

TEST_F(Probe, EveryDeadEndEndsWithItsOwnLine) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Lines tail;  // the lines after START
    };
    const std::string notSettable = "axprobe: RESULT \u2014 the scroll position is NOT settable. This route is closed.";
    std::vector<Case> cases = {
        {"no window",
         [&] { desktop.window(wid)->axFrame = Rect(50, 50, 10, 10); },
         {"axprobe: could not find the AX window \u2014 cannot proceed"}},
        {"no scroll area",
         [] {},
         {"axprobe: found 0 AXScrollArea(s)",
          "axprobe: RESULT \u2014 no scroll area in this window. Nothing to drive."}},
        {"no vertical bar",
         [&] { addArea(0.5).area->attributes.erase(AXAttr::VerticalScrollBar); },
         {"axprobe: found 1 AXScrollArea(s)", "axprobe: RESULT \u2014 scroll area has no vertical scroll bar."}},
        {"not settable",
         [&] { addArea(0.25).bar->settable.clear(); },
         {"axprobe: found 1 AXScrollArea(s)",
          "axprobe: scrollbar value=0.2500 min=0.0000 max=1.0000 settable=false (err=0)", notSettable}},
        {"unreadable value",
         [&] { addArea(0.25).bar->copyErrors[AXAttr::Value] = AXErr::NoValue; },
         {"axprobe: found 1 AXScrollArea(s)",
          "axprobe: scrollbar value=nil min=0.0000 max=1.0000 settable=true (err=0)", notSettable}},
        {"value not a number",
         [&] { addArea(0.25).bar->attributes.insert_or_assign(AXAttr::Value, Value("a quarter")); },
         {"axprobe: found 1 AXScrollArea(s)",
          "axprobe: scrollbar value=nil min=0.0000 max=1.0000 settable=true (err=0)", notSettable}},
        {"zero range",
         [&] { addArea(1.0, 1.0, 1.0); },
         {"axprobe: found 1 AXScrollArea(s)",
          "axprobe: scrollbar value=1.0000 min=1.0000 max=1.0000 settable=true (err=0)",
          "axprobe: RESULT \u2014 zero scroll range, nothing to move."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->children.clear();
        desktop.window(wid)->axFrame.reset();
        c.arrange();
        std::filesystem::remove(env.logPath());
        Lines expected{start()};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(run(), expected);
    }
    EXPECT_TRUE(env.sleeper.sleeps.empty());  // no dead end waits
}

TEST_F(Probe, NoFrontmostApplicationIsWrittenAsAQuestionMark) {
    desktop.clearFrontmost();
    addArea(0.5);
    const Lines l = run();
    EXPECT_EQ(l[0], "axprobe: START pid=901 wid=" + std::to_string(wid) + " frontmost=?");
    EXPECT_EQ(l[4], "axprobe: value after=0.6000 moved=true frontmost=? (was ?)");
}
