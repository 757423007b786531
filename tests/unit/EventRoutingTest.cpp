#include "OverlayFixture.h"
#include "backends/sim/overlay/SimScrollArea.h"
#include "loftwing/input/EventForwarder.h"

#include <limits>

using namespace loftwing;
using loftwing::test::OverlayFixture;
using E = loftwing::EventType;

namespace {

// A copy in front at 200, 200, 800 × 600 (screen) over a target at 200, 100,
// 800 × 600 (window server).
struct Routing : OverlayFixture {
    void SetUp() override { makeInFront(); }
    void useNewSystem() { desktop.osVersion = {Preferences::newSystemMajorVersion, 0, 0}; }
    void send(EventType type, double x, double y, std::uint64_t flags = 0) { panel->deliver(event(type, x, y, flags)); }
    InputEvent scroll(double x, double y, double dy, double dx = 0, bool precise = false) {
        InputEvent e = event(E::ScrollWheel, x, y);
        e.scrollingDeltaY = dy;
        e.scrollingDeltaX = dx;
        e.hasPreciseScrollingDeltas = precise;
        return e;
    }
    std::vector<EventType> postedTypes() const {
        std::vector<EventType> out;
        for (const auto& p : env.eventPoster.posted) out.push_back(p.event.type);
        return out;
    }
    std::size_t switches() { return count("overlay: switching to real window wid=" + std::to_string(wid)); }
};

}  // namespace

TEST_F(Routing, OlderSystemForwardsClicksWithoutActivatingTheTarget) {
    send(E::LeftMouseDown, 400, 300);
    send(E::LeftMouseUp, 400, 300);
    ASSERT_EQ(postedTypes(), (std::vector<EventType>{E::LeftMouseDown, E::LeftMouseUp}));
    for (const auto& p : env.eventPoster.posted) {
        EXPECT_EQ(p.pid, pid);
        EXPECT_EQ(p.event.location, (Point{600, 400}));  // the centre of the real window
        EXPECT_EQ(p.event.button, MouseButton::Left);
    }
    EXPECT_TRUE(desktop.activations.empty());
    EXPECT_TRUE(inFront());
    EXPECT_EQ(switches(), 0u);
}

TEST_F(Routing, OlderSystemForwardsEveryButtonDragAndScroll) {
    const std::vector<EventType> forwarded = {E::LeftMouseUp,      E::RightMouseDown,    E::RightMouseUp,
                                              E::LeftMouseDragged, E::RightMouseDragged, E::OtherMouseDown,
                                              E::OtherMouseUp,     E::OtherMouseDragged};
    for (EventType t : forwarded) send(t, 400, 300);
    panel->deliver(scroll(400, 300, 2));
    // Each posted with its own type, the scroll last.
    auto expected = forwarded;
    expected.push_back(E::ScrollWheel);
    EXPECT_EQ(postedTypes(), expected);
    // Pointer motion goes to the canvas, never to the target.
    send(E::MouseMoved, 10, 10);
    EXPECT_EQ(env.eventPoster.posted.size(), 9u);
    EXPECT_FALSE(canvas().moveGrip->isHidden());
}

TEST_F(Routing, ACommandClickSwitchesToTheRealWindow) {
    const WindowID cover = desktop.addWindow(702, "Cover", Rect(0, 0, 1440, 900)).number;
    desktop.addApp(702, "Cover");
    send(E::LeftMouseDown, 400, 300, ModifierFlag::Command | ModifierFlag::Shift);
    EXPECT_EQ(switches(), 1u);
    EXPECT_TRUE(env.eventPoster.posted.empty());
    EXPECT_FALSE(inFront());
    EXPECT_EQ(panel->level, -1);
    EXPECT_EQ(desktop.stack().front()->number, wid);  // raised over the cover
    EXPECT_NE(desktop.stack().front()->number, cover);
    EXPECT_EQ(desktop.activations, (std::vector<ProcessID>{pid}));
    const auto l = lines();
    auto at = [&](const std::string& prefix) {
        return std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    // Logged first, then behind, then raised.
    EXPECT_LT(at("overlay: switching to real window"), at("overlay: sendBehind"));
    EXPECT_LT(at("overlay: sendBehind"), at("raiseWindow: AXRaise wid=" + std::to_string(wid)));
}

TEST_F(Routing, OlderSystemWithForwardingOff) {
    env.defaults.setBool("forwardEvents", false);
    send(E::RightMouseDown, 400, 300);
    send(E::RightMouseUp, 400, 300);
    panel->deliver(scroll(400, 300, 3));
    EXPECT_TRUE(env.eventPoster.posted.empty());
    EXPECT_EQ(switches(), 0u);
    EXPECT_TRUE(inFront());

    // The grips still work.
    send(E::MouseMoved, 10, 10);
    panel->windowDragOffset = {30, 0};
    send(E::LeftMouseDown, 10, 10);
    send(E::LeftMouseUp, 10, 10);
    EXPECT_EQ(panel->frame().x(), 230);
    EXPECT_EQ(switches(), 0u);

    // A left click on the picture switches.
    send(E::LeftMouseDown, 400, 300);
    EXPECT_EQ(switches(), 1u);
    EXPECT_FALSE(inFront());
}

TEST_F(Routing, ACopyBehindPassesEventsToItsOwnHandling) {
    overlay->sendBehind();
    send(E::RightMouseDown, 400, 300);
    panel->deliver(scroll(400, 300, 3));
    EXPECT_TRUE(env.eventPoster.posted.empty());
    send(E::LeftMouseDown, 400, 300);  // reaches the panel's mouseDown
    EXPECT_EQ(switches(), 1u);
}

TEST_F(Routing, NewSystemPressesSwitchAndReleasesAndDragsAreDropped) {
    useNewSystem();
    for (EventType t : {E::LeftMouseUp, E::RightMouseUp, E::OtherMouseUp, E::LeftMouseDragged, E::RightMouseDragged,
                        E::OtherMouseDragged})
        send(t, 400, 300);
    panel->deliver(scroll(400, 300, 3));  // forwarding is off by default on a new system
    EXPECT_TRUE(env.eventPoster.posted.empty());
    EXPECT_EQ(switches(), 0u);

    for (EventType press : {E::LeftMouseDown, E::RightMouseDown, E::OtherMouseDown}) {
        SCOPED_TRACE(eventTypeNumber(press));
        overlay->bringToFront();
        settle();
        const std::size_t before = switches();
        send(press, 400, 300);
        EXPECT_EQ(switches(), before + 1);
        EXPECT_FALSE(inFront());
    }
    EXPECT_TRUE(env.eventPoster.posted.empty());
    // Behind, a left press still ends in the panel's own handling.
    send(E::LeftMouseDown, 400, 300);
    EXPECT_EQ(switches(), 4u);
}

TEST_F(Routing, NewSystemWithForwardingScrollsThroughAccessibility) {
    useNewSystem();
    env.defaults.setBool("forwardEvents", true);
    // A scroll area over the top-left quarter of the real window.
    auto quarter = SimScrollArea::add(*desktop.window(wid)->axNode, Rect(200, 100, 400, 300), 0.5);
    panel->deliver(scroll(100, 500, 10));  // top-left of the copy
    settle();
    EXPECT_DOUBLE_EQ(*quarter.value(), 0.485);
    panel->deliver(scroll(700, 100, 10));     // bottom-right: no area there
    panel->deliver(scroll(100, 500, 0, 25));  // horizontal only: dropped
    settle();
    EXPECT_EQ(quarter.writtenValues().size(), 1u);
    EXPECT_TRUE(env.eventPoster.posted.empty());
    // Presses still switch.
    send(E::LeftMouseDown, 400, 300);
    EXPECT_EQ(switches(), 1u);
}

TEST_F(Routing, AStoredForwardEventsThatIsNotABooleanCountsAsAbsent) {
    env.defaults.setObject("forwardEvents", Value("yes"));
    send(E::RightMouseDown, 400, 300);
    EXPECT_EQ(env.eventPoster.posted.size(), 1u);  // older system: on
    useNewSystem();
    send(E::RightMouseDown, 400, 300);
    EXPECT_EQ(env.eventPoster.posted.size(), 1u);  // new system: off, the press switches
    EXPECT_EQ(switches(), 1u);
}

TEST_F(Routing, APressInTheMoveZoneButOutsideTheGripSwitchesAndClearsTheMoveDrag) {
    send(E::MouseMoved, 27, 27);
    ASSERT_FALSE(canvas().moveGrip->isHidden());
    send(E::LeftMouseDown, 27, 27);  // inside the 28-point zone, outside the 26-point grip
    EXPECT_EQ(switches(), 1u);
    EXPECT_TRUE(panel->windowDrags.empty());
    // No move drag is left over: back in front, a press is forwarded again.
    overlay->bringToFront();
    settle();
    send(E::RightMouseDown, 400, 300);
    EXPECT_EQ(env.eventPoster.posted.size(), 1u);
}

TEST_F(Routing, AMoveDragTakesEveryEventUntilTheLeftButtonGoesUp) {
    send(E::MouseMoved, 10, 10);
    send(E::LeftMouseDown, 10, 10);
    EXPECT_EQ(panel->windowDrags.size(), 1u);
    send(E::LeftMouseDragged, 300, 300);
    send(E::RightMouseDown, 300, 300);
    panel->deliver(scroll(300, 300, 4));
    EXPECT_TRUE(env.eventPoster.posted.empty());
    send(E::LeftMouseUp, 300, 300);
    send(E::RightMouseDown, 300, 300);
    EXPECT_EQ(env.eventPoster.posted.size(), 1u);
}

TEST_F(Routing, APressInTheResizeZoneGoesToTheGripNotTheTarget) {
    send(E::MouseMoved, 790, 10);
    send(E::LeftMouseDown, 790, 10);  // the nested tracking finds no more events and ends
    EXPECT_TRUE(env.eventPoster.posted.empty());
    EXPECT_EQ(switches(), 0u);
    // The grip took it: the copy keeps its size when the target's changes.
    desktop.window(wid)->bounds.size = {500, 400};
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame().size, (Size{800, 600}));
}

TEST_F(Routing, ADragThatLeavesTheCopyIsDroppedOutside) {
    send(E::LeftMouseDown, 400, 300);
    send(E::LeftMouseDragged, 800, 0);    // on the copy's edge: still forwarded
    send(E::LeftMouseDragged, 900, 300);  // beyond the right edge
    send(E::LeftMouseDragged, 400, -1);   // below the bottom edge
    send(E::LeftMouseUp, 900, 300);
    EXPECT_EQ(postedTypes(), (std::vector<EventType>{E::LeftMouseDown, E::LeftMouseDragged}));
    EXPECT_EQ(env.eventPoster.posted[1].event.location, (Point{1000, 700}));
}

TEST_F(Routing, TheCentreOfAnyCopyMapsToTheCentreOfTheRealWindow) {
    for (Size s : {Size{800, 600}, Size{333, 77}, Size{1200, 1000}}) {
        panel->setFrame(Rect(Point{50, 50}, s), false);
        send(E::RightMouseDown, s.width / 2, s.height / 2);
        EXPECT_EQ(env.eventPoster.posted.back().event.location, (Point{600, 400})) << s.width;
    }
}

TEST_F(Routing, ForwardingDropsWhatCannotBeMapped) {
    panel->setFrame(Rect(200, 200, 0, 600), false);
    send(E::RightMouseDown, 0, 300);
    panel->setFrame(Rect(200, 200, 800, 600), false);
    desktop.windowListFailure = SimDesktop::WindowListFailure::Unreadable;
    send(E::RightMouseDown, 400, 300);
    desktop.windowListFailure = SimDesktop::WindowListFailure::None;
    env.eventPoster.failMouseCreation = true;
    send(E::RightMouseDown, 400, 300);
    env.eventPoster.failScrollCreation = true;
    panel->deliver(scroll(400, 300, 1));
    EXPECT_TRUE(env.eventPoster.posted.empty());
}

TEST_F(Routing, PostedMouseEventsCarryTheirFieldsInOrder) {
    InputEvent up = event(E::LeftMouseUp, 200, 450);
    up.clickCount = 2;
    up.pressure = 0.5;
    up.buttonNumber = 7;  // not carried for the left button
    up.modifierFlags = ModifierFlag::Shift | ModifierFlag::Option | ModifierFlag::Control | ModifierFlag::CapsLock |
                       ModifierFlag::Function | ModifierFlag::NumericPad;
    panel->deliver(up);
    InputEvent other = event(E::OtherMouseDown, 200, 450);
    other.clickCount = 0;
    other.buttonNumber = 4;
    other.modifierFlags = ModifierFlag::Command;
    panel->deliver(other);

    ASSERT_EQ(env.eventPoster.posted.size(), 2u);
    const SyntheticEvent& a = env.eventPoster.posted[0].event;
    EXPECT_EQ(a.kind, SyntheticEvent::Kind::Mouse);
    EXPECT_EQ(a.location, (Point{400, 250}));
    EXPECT_EQ(a.flags, ModifierFlag::Shift | ModifierFlag::Option | ModifierFlag::Control);
    using IntFields = std::vector<std::pair<std::uint32_t, std::int64_t>>;
    using DoubleFields = std::vector<std::pair<std::uint32_t, double>>;
    const std::int64_t w = wid;
    EXPECT_EQ(a.integerFields, (IntFields{{1, 2}, {40, 701}, {91, w}, {92, w}, {51, w}, {58, 1}}));
    EXPECT_EQ(a.doubleFields, (DoubleFields{{2, 0.5}}));

    const SyntheticEvent& b = env.eventPoster.posted[1].event;
    EXPECT_EQ(b.type, E::OtherMouseDown);
    EXPECT_EQ(b.button, MouseButton::Center);
    EXPECT_EQ(b.flags, ModifierFlag::Command);
    EXPECT_EQ(b.integerFields, (IntFields{{1, 1}, {3, 4}, {40, 701}, {91, w}, {92, w}, {51, w}, {58, 1}}));
}

TEST_F(Routing, PostedScrollEventsCarryStepsAndForPreciseDeltasThePoints) {
    env.eventPoster.pointerLocation = {5, 5};
    InputEvent trackpad = scroll(400, 300, 0.3, -2.4, true);
    trackpad.modifierFlags = ModifierFlag::Control | ModifierFlag::CapsLock;
    panel->deliver(trackpad);
    panel->deliver(scroll(400, 300, 2.6));
    ASSERT_EQ(env.eventPoster.posted.size(), 2u);
    using IntFields = std::vector<std::pair<std::uint32_t, std::int64_t>>;
    using DoubleFields = std::vector<std::pair<std::uint32_t, double>>;
    const std::int64_t w = wid;

    const SyntheticEvent& t = env.eventPoster.posted[0].event;
    EXPECT_EQ(t.kind, SyntheticEvent::Kind::ScrollWheel);
    EXPECT_EQ(t.units, ScrollUnit::Pixel);
    EXPECT_EQ(t.wheelCount, 2u);
    EXPECT_EQ(t.wheels, (std::array<std::int32_t, 3>{1, -2, 0}));
    EXPECT_EQ(t.location, (Point{600, 400}));
    EXPECT_EQ(t.flags, ModifierFlag::Control);
    EXPECT_EQ(t.integerFields, (IntFields{{88, 1}, {40, 701}, {91, w}, {92, w}, {51, w}, {58, 1}}));
    EXPECT_EQ(t.doubleFields, (DoubleFields{{96, 0.3}, {97, -2.4}}));

    const SyntheticEvent& m = env.eventPoster.posted[1].event;
    EXPECT_EQ(m.units, ScrollUnit::Line);
    EXPECT_EQ(m.wheels, (std::array<std::int32_t, 3>{3, 0, 0}));
    EXPECT_EQ(m.integerFields, (IntFields{{40, 701}, {91, w}, {92, w}, {51, w}, {58, 1}}));
    EXPECT_TRUE(m.doubleFields.empty());
    EXPECT_EQ(m.location, (Point{600, 400}));
}

TEST_F(Routing, OneEventSourceServesEveryPostedEvent) {
    send(E::RightMouseDown, 400, 300);
    panel->deliver(scroll(400, 300, 1));
    send(E::RightMouseUp, 400, 300);
    EXPECT_EQ(env.eventPoster.sourcesCreated, 1);
    auto source = std::dynamic_pointer_cast<const SimEventSource>(env.eventPoster.posted[0].event.source);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->state, EventSourceState::CombinedSession);
    for (const auto& p : env.eventPoster.posted) EXPECT_EQ(p.event.source, env.eventPoster.posted[0].event.source);
}

TEST_F(Routing, AnEventSourceThatCannotBeMadeIsNotAskedForAgain) {
    env.eventPoster.failSourceCreation = true;
    send(E::RightMouseDown, 400, 300);
    send(E::RightMouseUp, 400, 300);
    EXPECT_EQ(env.eventPoster.sourcesCreated, 1);
    ASSERT_EQ(env.eventPoster.posted.size(), 2u);
    EXPECT_EQ(env.eventPoster.posted[1].event.source, nullptr);
}

TEST(EventForwarderMapping, MouseTypesAndButtons) {
    using M = EventForwarder::MouseMapping;
    struct Case {
        EventType type;
        std::optional<M> mapping;
    } cases[] = {
        {E::LeftMouseDown, M{E::LeftMouseDown, MouseButton::Left}},
        {E::LeftMouseUp, M{E::LeftMouseUp, MouseButton::Left}},
        {E::RightMouseDown, M{E::RightMouseDown, MouseButton::Right}},
        {E::RightMouseUp, M{E::RightMouseUp, MouseButton::Right}},
        {E::LeftMouseDragged, M{E::LeftMouseDragged, MouseButton::Left}},
        {E::RightMouseDragged, M{E::RightMouseDragged, MouseButton::Right}},
        {E::OtherMouseDown, M{E::OtherMouseDown, MouseButton::Center}},
        {E::OtherMouseUp, M{E::OtherMouseUp, MouseButton::Center}},
        {E::OtherMouseDragged, M{E::OtherMouseDragged, MouseButton::Center}},
        {E::MouseMoved, std::nullopt},
        {E::MouseEntered, std::nullopt},
        {E::ScrollWheel, std::nullopt},
        {E::None, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(EventForwarder::mouseType(c.type), c.mapping) << eventTypeNumber(c.type);
}

TEST(EventForwarderMapping, ScrollStepsAreWholeAndNeverZeroForAMovement) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        double delta;
        std::int32_t steps;
    } cases[] = {
        {0, 0},   {-0.0, 0},  {0.3, 1},    {-0.3, -1},   {1e-300, 1},
        {0.5, 1}, {-0.5, -1}, {1.49, 1},   {1.5, 2},     {-2.5, -3},
        {2.6, 3}, {-7, -7},   {1e12, max}, {-1e12, min}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(EventForwarder::scrollSteps(c.delta), c.steps) << c.delta;
}
