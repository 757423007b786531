// The part of its window a copy shows: which rectangles can be a region, what
// of a region a window of some size shows, and who is told of a change.
#include "SimFixture.h"

#include "loftwing/overlay/OverlayCrop.h"

#include <limits>

namespace loftwing::test {
namespace {

struct Crop : SimFixture {
    OverlayCrop crop{env.defaultCenter, 42};
    std::vector<std::optional<Value>> posted;
    NotificationCenter::Token token = env.defaultCenter.addObserver(
        OverlayCrop::didChangeNotification, [this](const Notification& n) { posted.push_back(n.userInfo); });
    int told = 0;
    Crop() {
        crop.onChange = [this] { ++told; };
    }
};

}  // namespace

TEST(CropRegion, UsableRegionsHaveFiniteNumbersAnOriginInTheWindowAndRoomOnEachSide) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Rect region;
        bool usable;
    };
    const Case cases[] = {
        {Rect(0, 0, 8, 8), true},         {Rect(10, 20, 300, 200), true}, {Rect(5000, 5000, 40, 40), true},
        {Rect(0, 0, 7.9, 100), false},    {Rect(0, 0, 100, 7), false},    {Rect(-1, 0, 100, 100), false},
        {Rect(0, -0.5, 100, 100), false}, {Rect(0, 0, -100, 100), false}, {Rect(nan, 0, 100, 100), false},
        {Rect(0, 0, inf, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.region.x() << "," << c.region.y() << "," << c.region.width() << ","
                                        << c.region.height());
        EXPECT_EQ(OverlayCrop::usable(c.region), c.usable);
    }
}

TEST(CropRegion, AWindowShowsThePartOfTheRegionInsideItAndNothingWhenNoneIs) {
    struct Case {
        const char* name;
        std::optional<Rect> region;
        Size window;
        std::optional<Rect> shown;
    };
    const Case cases[] = {
        {"whole window", std::nullopt, {640, 480}, Rect(0, 0, 640, 480)},
        {"whole window of no size", std::nullopt, {0, 480}, std::nullopt},
        {"inside", Rect(10, 20, 100, 50), {640, 480}, Rect(10, 20, 100, 50)},
        {"to the edges", Rect(0, 0, 640, 480), {640, 480}, Rect(0, 0, 640, 480)},
        {"past the right and bottom", Rect(600, 400, 100, 100), {640, 480}, Rect(600, 400, 40, 80)},
        {"window shrank to its left part", Rect(300, 10, 100, 100), {350, 480}, Rect(300, 10, 50, 100)},
        {"touching the right edge only", Rect(640, 10, 100, 100), {640, 480}, std::nullopt},
        {"below the window", Rect(10, 500, 100, 100), {640, 480}, std::nullopt},
        {"window of no size", Rect(0, 0, 100, 100), {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayCrop::visiblePart(c.region, c.window), c.shown);
    }
}

TEST(CropRegion, ADescriptionGivesTheRegionBackAndAnythingElseGivesNone) {
    const Rect r(12, 34.5, 200, 100);
    EXPECT_EQ(OverlayCrop::fromDescription(Value(OverlayCrop::describe(r))), r);
    Dictionary d = OverlayCrop::describe(r);
    const std::vector<std::pair<const char*, Value>> broken = {
        {"a string", Value(Dictionary{{"x", "1"}, {"y", 0}, {"width", 100}, {"height", 100}})},
        {"a boolean", Value(Dictionary{{"x", true}, {"y", 0}, {"width", 100}, {"height", 100}})},
        {"a member missing", Value(Dictionary{{"x", 0}, {"y", 0}, {"width", 100}})},
        {"not usable", Value(Dictionary{{"x", 0}, {"y", 0}, {"width", 2}, {"height", 100}})},
        {"not a dictionary", Value(Array{0, 0, 100, 100})},
    };
    for (const auto& [name, value] : broken) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OverlayCrop::fromDescription(value), std::nullopt);
    }
}

TEST(CropRegion, TheCommandsTextIsFourWholeNumbersAndReadsBack) {
    EXPECT_EQ(OverlayCrop::parse("10,20,300,200"), Rect(10, 20, 300, 200));
    EXPECT_EQ(OverlayCrop::text(Rect(10, 20, 300, 200)), "10,20,300,200");
    EXPECT_EQ(OverlayCrop::text(Rect(0.5, 20, 300, 200.25)), "0.5,20,300,200.25");
    EXPECT_EQ(OverlayCrop::parse(OverlayCrop::text(Rect(0, 0, 8, 4096))), Rect(0, 0, 8, 4096));
    for (const char* bad :
         {"", "10,20,300", "10,20,300,200,5", "10,20,300,200,", "-10,20,300,200", "+10,20,300,200", "10, 20,300,200",
          "10,20,300,2e2", "10,20,300,200.5", "10,20,3,200", "a,b,c,d", "10,20,300,99999999999", "none"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(OverlayCrop::parse(bad), std::nullopt);
    }
}

TEST_F(Crop, EachChangeTellsTheCopyAtOnceAndIsPostedWithTheWindowAndRegion) {
    EXPECT_FALSE(crop.isCropped());
    ASSERT_TRUE(crop.set(Rect(10, 20, 300, 200)));
    EXPECT_EQ(told, 1);           // at once
    EXPECT_TRUE(posted.empty());  // the post is delivered by the loop
    env.loop.runUntilIdle();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(posted[0]);
    const Dictionary* info = posted[0]->dictionaryValue();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->at("window").uint32Value(), 42u);
    EXPECT_EQ(OverlayCrop::fromDescription(info->at("crop")), Rect(10, 20, 300, 200));
    EXPECT_EQ(crop.region(), Rect(10, 20, 300, 200));

    // The same region again, or one that cannot be, changes nothing and tells nobody.
    EXPECT_FALSE(crop.set(Rect(10, 20, 300, 200)));
    EXPECT_FALSE(crop.set(Rect(10, 20, 3, 200)));
    env.loop.runUntilIdle();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(crop.region(), Rect(10, 20, 300, 200));

    ASSERT_TRUE(crop.set(Rect(0, 0, 50, 50)));
    ASSERT_TRUE(crop.clear());
    EXPECT_FALSE(crop.clear());  // already whole
    env.loop.runUntilIdle();
    EXPECT_EQ(told, 3);
    ASSERT_EQ(posted.size(), 3u);
    const Dictionary* cleared = posted[2]->dictionaryValue();
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->contains("crop"));
    EXPECT_EQ(cleared->at("window").uint32Value(), 42u);
    EXPECT_FALSE(crop.isCropped());
}

}  // namespace loftwing::test
