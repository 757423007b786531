#include "SimFixture.h"
#include "backends/sim/overlay/SimScrollArea.h"
#include "loftwing/input/AXScroller.h"

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {

struct Scroller : SimFixture {
    ProcessID pid = 801;
    WindowID wid = 0;
    std::shared_ptr<SimAXNode> window;

    Scroller() {
        desktop.addApp(pid, "Reader");
        wid = desktop.addWindow(pid, "Book", Rect(0, 0, 1000, 800)).number;
        window = desktop.window(wid)->axNode;
    }
    void scrollAt(Point p, double dy = 10) {
        AXScroller::scroll(rt, pid, wid, dy, p);
        env.queues.runAll();
    }
    std::vector<std::string> linesStartingWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& l : env.logMessages())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::size_t count(const std::string& prefix) { return linesStartingWith(prefix).size(); }
    std::string w() const { return std::to_string(wid); }
};

}  // namespace

TEST_F(Scroller, TheInnermostAreaUnderThePointerScrolls) {
    auto outer = SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    auto inner = SimScrollArea::add(*outer.area, Rect(100, 100, 300, 300));
    struct Case {
        Point p;
        bool innerMoves;
    } cases[] = {
        {{150, 150}, true},
        {{100, 100}, true},   // the minimum edges are inside
        {{400, 250}, false},  // the maximum edges are not
        {{600, 600}, false},
    };
    for (const auto& c : cases) {
        const auto innerWrites = inner.writtenValues().size(), outerWrites = outer.writtenValues().size();
        scrollAt(c.p);
        EXPECT_EQ(inner.writtenValues().size(), innerWrites + (c.innerMoves ? 1 : 0)) << c.p.x;
        EXPECT_EQ(outer.writtenValues().size(), outerWrites + (c.innerMoves ? 0 : 1)) << c.p.x;
    }
    EXPECT_EQ(window->messagingTimeout, 0.25f);

    // Outside every area nothing happens and nothing is logged about it.
    scrollAt({2000, 2000});
    EXPECT_EQ(count("axscroll: set failed"), 0u);
}

TEST_F(Scroller, AmongAreasOfEqualSizeTheFirstFoundWins) {
    auto first = SimScrollArea::add(*window, Rect(0, 0, 500, 500));
    auto second = SimScrollArea::add(*window, Rect(0, 0, 250, 1000));
    scrollAt({100, 100});
    EXPECT_EQ(first.writtenValues().size(), 1u);
    EXPECT_TRUE(second.writtenValues().empty());
}

TEST_F(Scroller, StepsMoveTheBarBySensitivityTimesDeltaWithinZeroToOne) {
    auto area = SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    struct Case {
        double value, dy;
        std::optional<double> sensitivity;
        std::optional<double> written;
    } cases[] = {
        {0.5, 10, std::nullopt, 0.485},
        {0.5, 10, 0.01, 0.4},
        {0.5, 10, 0.0, 0.485},  // not above 0: the default
        {0.5, 10, -1.0, 0.485},
        {0.5, -20, std::nullopt, 0.53},
        {0.0, 5, std::nullopt, std::nullopt},   // already at the top
        {1.0, -5, std::nullopt, std::nullopt},  // already at the bottom
        {0.99, -100, std::nullopt, 1.0},
        {0.02, 100, std::nullopt, 0.0},
        {0.5, 0.006, std::nullopt, std::nullopt},  // a change of 0.000009
        {0.5, 0.01, std::nullopt, 0.499985},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.dy));
        if (c.sensitivity) env.defaults.setDouble("axScrollSensitivity", *c.sensitivity);
        else env.defaults.removeObjectForKey("axScrollSensitivity");
        area.bar->attributes.insert_or_assign(AXAttr::Value, Value(c.value));
        area.bar->writes.clear();
        scrollAt({10, 10}, c.dy);
        if (c.written) {
            ASSERT_EQ(area.writtenValues().size(), 1u);
            EXPECT_NEAR(area.writtenValues()[0], *c.written, 1e-12);
        } else {
            EXPECT_TRUE(area.writtenValues().empty());
        }
    }
}

TEST_F(Scroller, AnUnreadableBarDropsTheCachedAreasSilently) {
    auto area = SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    scrollAt({10, 10});
    ASSERT_EQ(rt.axScroller.cache.count(wid), 1u);
    area.bar->copyErrors[AXAttr::Value] = AXErr::CannotComplete;
    const auto logged = env.logMessages().size();
    scrollAt({10, 10});
    EXPECT_EQ(rt.axScroller.cache.count(wid), 0u);
    EXPECT_EQ(env.logMessages().size(), logged);
}

TEST_F(Scroller, ARefusedWriteIsLoggedAndTheNextStepSearchesAgain) {
    auto area = SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    area.bar->setErrors[AXAttr::Value] = AXErr::Failure;
    scrollAt({10, 10});
    EXPECT_EQ(count("axscroll: set failed err=-25200, dropping the cached bar"), 1u);
    EXPECT_EQ(rt.axScroller.cache.count(wid), 0u);
    const int queries = desktop.windowListQueries;
    scrollAt({10, 10});
    EXPECT_GT(desktop.windowListQueries, queries);  // the window was looked up again
}

TEST_F(Scroller, SearchResultsAreReusedForLessThanFiveSeconds) {
    SimScrollArea::add(*window, Rect(0, 0, 500, 800));
    scrollAt({10, 10});
    auto late = SimScrollArea::add(*window, Rect(500, 0, 500, 800));
    env.advanceBy(4.99);
    scrollAt({600, 10});
    EXPECT_TRUE(late.writtenValues().empty());
    env.advanceBy(0.01);
    scrollAt({600, 10});
    EXPECT_EQ(late.writtenValues().size(), 1u);
}

TEST_F(Scroller, TheSearchStopsBelowDepthElevenAndAtEightAreas) {
    // A chain of groups: the area at depth 11 is found, the one at depth 12 is not.
    SimAXNode* parent = window.get();
    std::optional<SimScrollArea> at11, at12;
    for (int depth = 1; depth <= 12; ++depth) {
        if (depth == 11) at11 = SimScrollArea::add(*parent, Rect(0, 0, 100, 100));
        if (depth == 12) at12 = SimScrollArea::add(*parent, Rect(200, 0, 100, 100));
        if (depth < 11) parent = parent->addChild("AXGroup").get();
        else if (depth == 11) parent = at11->area.get();
    }
    scrollAt({50, 50});
    scrollAt({250, 50});
    EXPECT_EQ(at11->writtenValues().size(), 1u);
    EXPECT_TRUE(at12->writtenValues().empty());

    // Nine areas side by side after the chain's one: only the first seven more are candidates.
    std::vector<SimScrollArea> row;
    row.reserve(9);
    for (int i = 0; i < 9; ++i) row.push_back(SimScrollArea::add(*window, Rect(100.0 * i, 500, 100, 100)));
    env.advanceBy(5);
    for (int i = 0; i < 9; ++i) scrollAt({100.0 * i + 50, 550});
    for (int i = 0; i < 9; ++i) EXPECT_EQ(row[i].writtenValues().size(), i < 7 ? 1u : 0u) << i;
    EXPECT_EQ(count("axscroll: resolved 8 scrollable area(s) for wid=" + w()), 1u);
}

TEST_F(Scroller, AreasWithoutASettableVerticalBarOrAFrameAreSkipped) {
    auto noBar = SimScrollArea::add(*window, Rect(0, 0, 100, 100));
    noBar.area->attributes.erase(AXAttr::VerticalScrollBar);
    auto notSettable = SimScrollArea::add(*window, Rect(0, 0, 100, 100));
    notSettable.bar->settable.clear();
    auto barIsNotAnElement = SimScrollArea::add(*window, Rect(0, 0, 100, 100));
    barIsNotAnElement.area->attributes.insert_or_assign(AXAttr::VerticalScrollBar, Value("bar"));
    auto noFrame = SimScrollArea::add(*window, Rect(0, 0, 100, 100));
    noFrame.area->copyErrors[AXAttr::Size] = AXErr::NoValue;

    scrollAt({10, 10});
    scrollAt({10, 10});
    // Nothing is cached, so every step searches and logs again.
    EXPECT_EQ(count("axscroll: no settable scroll bar in wid=" + w() + "; scrolling unavailable here"), 2u);
    EXPECT_EQ(rt.axScroller.cache.count(wid), 0u);

    auto good = SimScrollArea::add(*window, Rect(0, 0, 100, 100));
    scrollAt({10, 10});
    EXPECT_EQ(good.writtenValues().size(), 1u);
    EXPECT_EQ(rt.axScroller.cache.at(wid).areas.size(), 1u);
}

TEST_F(Scroller, AWindowThatCannotBeFoundIsLoggedAtEveryStep) {
    SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    desktop.app(pid)->answersAccessibility = false;
    scrollAt({10, 10});
    scrollAt({10, 10});
    EXPECT_EQ(count("axscroll: no AX window for wid=" + w()), 2u);
}

TEST_F(Scroller, TheShapeOfTheAreasIsLoggedOnlyWhenItChanges) {
    SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    auto side = SimScrollArea::add(*window, Rect(10.9, 20.2, 300.7, 200.99));
    scrollAt({10, 10});
    EXPECT_EQ(linesStartingWith("axscroll: resolved"),
              (std::vector<std::string>{"axscroll: resolved 2 scrollable area(s) for wid=" + w() +
                                        ": 1000x800@0,0 300x200@10,20"}));
    env.advanceBy(5);
    scrollAt({10, 10});
    EXPECT_EQ(count("axscroll: resolved"), 1u);  // same shape

    side.area->setFrame(Rect(600, 20, 300, 250));
    env.advanceBy(5);
    scrollAt({10, 10});
    EXPECT_EQ(count("axscroll: resolved 2 scrollable area(s) for wid=" + w() + ": 1000x800@0,0 300x250@600,20"), 1u);

    // A move that keeps the sizes is the same shape.
    side.area->setFrame(Rect(0, 500, 300, 250));
    env.advanceBy(5);
    scrollAt({10, 10});
    EXPECT_EQ(count("axscroll: resolved"), 2u);
}

TEST_F(Scroller, ShapesAreRememberedWhileLoggingIsOff) {
    auto area = SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    env.defaults.setBool("debugLogging", false);
    scrollAt({10, 10});
    env.defaults.setBool("debugLogging", true);
    env.advanceBy(5);
    scrollAt({10, 10});
    EXPECT_EQ(count("axscroll: resolved"), 0u);
    area.area->setFrame(Rect(0, 0, 900, 800));
    env.advanceBy(5);
    scrollAt({10, 10});
    EXPECT_EQ(count("axscroll: resolved 1 scrollable area(s) for wid=" + w() + ": 900x800@0,0"), 1u);
}

TEST_F(Scroller, ForgetDropsTheAreasButKeepsTheLastLoggedShape) {
    SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    scrollAt({10, 10});
    AXScroller::forget(rt, wid);
    EXPECT_EQ(rt.axScroller.cache.count(wid), 1u);  // queued, not done yet
    env.queues.runAll();
    EXPECT_EQ(rt.axScroller.cache.count(wid), 0u);
    EXPECT_EQ(rt.axScroller.lastLoggedShape.count(wid), 1u);
    scrollAt({10, 10});  // searched again, same shape: not logged again
    EXPECT_EQ(count("axscroll: resolved"), 1u);
}

TEST_F(Scroller, WorkRunsInOrderOnOneQueueMadeOnFirstUse) {
    EXPECT_TRUE(env.queues.queues("loftwingapp.floating.axprobe").empty());
    auto area = SimScrollArea::add(*window, Rect(0, 0, 1000, 800));
    AXScroller::scroll(rt, pid, wid, 10, {10, 10});
    AXScroller::scroll(rt, pid, wid, -40, {10, 10});
    EXPECT_TRUE(area.writtenValues().empty());  // queued, returned at once
    env.queues.runAll();
    EXPECT_EQ(env.queues.queues("loftwingapp.floating.axprobe").size(), 1u);
    ASSERT_EQ(area.writtenValues().size(), 2u);
    EXPECT_NEAR(area.writtenValues()[0], 0.485, 1e-12);
    EXPECT_NEAR(area.writtenValues()[1], 0.545, 1e-12);
}

// Where the arrows of an item view's bar are found, from the view's frame
// and its cells' (window-server coordinates, top-left origin).
TEST(AXScrollerArrows, TheBarLiesRightOfTheCellsAndItsArrowsAreAsTallAsItIsWide) {
    const Rect view(120, 120, 480, 360);  // maxX 600, maxY 480; the bar's inner edge is at 599
    struct Case {
        const char* what;
        std::vector<Rect> cells;
        bool found;
        Point up, down;
    };
    const std::vector<Case> cases = {
        {"a list that overflows, its cells up to 585: a 14 px bar",
         {Rect(121, 121, 464, 14), Rect(121, 470, 464, 14)},
         true,
         {592, 128},
         {592, 472}},
        {"a wider bar (20 px) is measured",
         {Rect(121, 121, 458, 14), Rect(121, 700, 458, 14)},
         true,
         {589, 131},
         {589, 469}},
        {"a table of narrow columns: the style's 14 px",
         {Rect(152, 139, 99, 29), Rect(252, 139, 99, 29), Rect(152, 900, 99, 29)},
         true,
         {592, 128},
         {592, 472}},
        {"cells wider than the view: a horizontal bar below, the lower arrow above it",
         {Rect(152, 139, 400, 29), Rect(552, 139, 400, 29), Rect(152, 900, 400, 29)},
         true,
         {592, 128},
         {592, 458}},
        {"a view scrolled down overflows upwards",
         {Rect(121, -400, 464, 14), Rect(121, 200, 464, 14)},
         true,
         {592, 128},
         {592, 472}},
        {"cells that fit: no bar", {Rect(121, 121, 478, 14), Rect(121, 135, 478, 14)}, false, {}, {}},
        {"no cells", {}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto arrows = AXScroller::arrowArea(view, c.cells);
        ASSERT_EQ(arrows.has_value(), c.found);
        if (!arrows) continue;
        EXPECT_EQ(arrows->frame, view);
        EXPECT_DOUBLE_EQ(arrows->up.x, c.up.x);
        EXPECT_DOUBLE_EQ(arrows->up.y, c.up.y);
        EXPECT_DOUBLE_EQ(arrows->down.x, c.down.x);
        EXPECT_DOUBLE_EQ(arrows->down.y, c.down.y);
    }
}
