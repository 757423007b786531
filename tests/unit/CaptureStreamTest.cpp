#include "OverlayFixture.h"
#include "backends/sim/overlay/SimPicture.h"
#include "loftwing/commands/DecimalText.h"

using namespace loftwing;
using loftwing::test::OverlayFixture;

namespace {

struct Capture : OverlayFixture {
    std::string w() const { return std::to_string(wid); }
    const SimPicture* shownPicture() const { return dynamic_cast<const SimPicture*>(contentLayer().contents().get()); }
};

const CaptureError kRefused{"SCStreamErrorDomain", -3801,
                            "The user declined TCCs for application, window, display capture"};

}  // namespace

TEST_F(Capture, StreamConfigurationFollowsTheCopysSizeAndTheRatePreference) {
    struct Case {
        std::optional<double> captureRate;
        float pointPixelScale;
        Size target;
        std::int64_t width, height;
        MediaTime interval;
        const char* maxFPS;
    } cases[] = {
        {std::nullopt, 2.0f, {800, 600}, 1600, 1200, {20, 600}, "30.0"},
        {0.0, 2.0f, {800, 600}, 1600, 1200, {20, 600}, "30.0"},
        {-4.0, 2.0f, {800, 600}, 1600, 1200, {20, 600}, "30.0"},
        {0.05, 2.0f, {800, 600}, 1600, 1200, {6000, 600}, "0.05"},  // raised to 0.1 for the interval
        {0.5, 2.0f, {800, 600}, 1600, 1200, {1200, 600}, "0.5"},
        {60.0, 1.0f, {800, 600}, 800, 600, {10, 600}, "60.0"},
        {7.0, 1.5f, {333.3, 0.2}, 499, 1, {86, 600}, "7.0"},  // truncated, at least 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxFPS);
        if (c.captureRate) env.defaults.setDouble("captureRate", *c.captureRate);
        else env.defaults.removeObjectForKey("captureRate");
        env.capture.pointPixelScale = c.pointPixelScale;
        wid = desktop.addWindow(pid, "Doc", Rect(Point{200, 100}, c.target)).number;
        makeInFront();
        const StreamConfiguration& s = stream().configuration;
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.minimumFrameInterval, c.interval);
        EXPECT_EQ(s.captureResolution, 1);
        EXPECT_TRUE(s.scalesToFit);
        EXPECT_FALSE(s.showsCursor);
        EXPECT_EQ(s.pixelFormat, 0x42475241u);
        EXPECT_EQ(s.queueDepth, 5);
        EXPECT_EQ(count("overlay: stream starting wid=" + w() + " maxFPS=" + c.maxFPS), 1u);
        overlay->hideOverlay();
    }
}

TEST_F(Capture, AFilterScaleBelowOneMakesTheStreamUseTheDisplayScale) {
    struct Case {
        const char* name;
        std::vector<Screen> screens;
        bool panelOnNoScreen;
        Rect target;  // window-server bounds
        double expected;
    } cases[] = {
        {"the panel's screen", {{Rect(0, 0, 1440, 900), 3.0}}, false, Rect(200, 100, 800, 600), 3.0},
        {"first intersecting screen",
         {{Rect(0, 0, 1440, 900), 1.0}, {Rect(1440, 0, 1440, 900), 1.5}},
         true,
         Rect(1600, 100, 400, 300),
         1.5},
        {"main screen", {{Rect(0, 0, 1440, 900), 1.25}}, true, Rect(5000, 100, 400, 300), 1.25},
        {"no screen at all", {}, true, Rect(200, 100, 400, 300), 2.0},
    };
    env.capture.pointPixelScale = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.screenList = c.screens;
        wid = desktop.addWindow(pid, "Doc", c.target).number;
        make();
        panel->screenUnknown = c.panelOnNoScreen;
        settle();
        overlay->bringToFront();
        settle();
        EXPECT_EQ(stream().configuration.width, DecimalText::truncated(c.target.width() * c.expected));
        // The still picture takes the filter's scale unchecked: 0 gives the 1 × 1 minimum.
        EXPECT_EQ(env.capture.images.back().configuration.width, 1);
        EXPECT_EQ(env.capture.images.back().configuration.height, 1);
        overlay->hideOverlay();
    }
}

TEST_F(Capture, AStartRequestedWhileTheFirstLookupIsInFlightWaitsForTheNextFront) {
    make();
    overlay->bringToFront();  // the creation's lookup has not answered
    settle();
    EXPECT_EQ(count("overlay: resolved SCWindow for wid=" + w()), 1u);
    EXPECT_TRUE(env.capture.streams.empty());
    EXPECT_EQ(env.capture.lookups.size(), 1u);
    env.advanceBy(3);
    EXPECT_EQ(env.capture.lookups.size(), 1u);  // nothing retried

    overlay->bringToFront();
    settle();
    EXPECT_EQ(env.capture.lookups.size(), 1u);  // the window found then is kept
    ASSERT_EQ(env.capture.streams.size(), 1u);
    EXPECT_TRUE(stream().startRequested);
    EXPECT_TRUE(stream().outputAdded);
    EXPECT_EQ(stream().sampleQueue->label(), "loftwingapp.floating.frames");
}

TEST_F(Capture, AWindowNotListedIsLookedUpAgainEverySecondWhileTheCopyIsInFront) {
    desktop.addWindow(pid, "Other", Rect(0, 0, 100, 100));
    env.capture.unlisted = {wid};
    make();
    settle();
    EXPECT_EQ(count("overlay: SCWindow NOT FOUND for wid=" + w() + " (checked 1 windows)"), 1u);
    env.advanceBy(3);
    EXPECT_EQ(env.capture.lookups.size(), 1u);  // the creation's lookup is never retried

    overlay->bringToFront();
    settle();
    EXPECT_EQ(env.capture.lookups.size(), 2u);
    env.advanceBy(0.99);
    EXPECT_EQ(env.capture.lookups.size(), 2u);
    env.advanceBy(0.01);
    EXPECT_EQ(env.capture.lookups.size(), 3u);
    env.advanceBy(1);
    EXPECT_EQ(env.capture.lookups.size(), 4u);

    env.capture.unlisted.clear();
    env.advanceBy(1);
    settle();
    EXPECT_EQ(env.capture.lookups.size(), 5u);
    EXPECT_EQ(count("overlay: resolved SCWindow for wid=" + w()), 1u);
    ASSERT_EQ(env.capture.streams.size(), 1u);
    env.advanceBy(3);
    EXPECT_EQ(env.capture.lookups.size(), 5u);
}

TEST_F(Capture, RetriesEndWhenTheCopyGoesBehind) {
    env.capture.unlisted = {wid};
    make();
    settle();
    overlay->bringToFront();
    settle();
    overlay->sendBehind();
    env.advanceBy(5);
    EXPECT_EQ(env.capture.lookups.size(), 2u);
}

TEST_F(Capture, AContentErrorIsLoggedAndRetried) {
    env.capture.contentError = CaptureError{"SCStreamErrorDomain", -3805, "timed out"};
    make();
    settle();
    overlay->bringToFront();
    settle();
    EXPECT_EQ(count("overlay: SCShareableContent error: Error Domain=SCStreamErrorDomain Code=-3805 \"timed out\""),
              2u);
    env.advanceBy(1);
    EXPECT_EQ(env.capture.lookups.size(), 3u);
    // The refusal's code in another domain is just another error.
    env.capture.contentError = CaptureError{"OtherDomain", -3801, "x"};
    env.advanceBy(1);
    settle();
    env.advanceBy(1);
    EXPECT_EQ(env.capture.lookups.size(), 5u);
}

TEST_F(Capture, RefusedScreenCaptureStopsLookupsUntilAccessIsGranted) {
    env.capture.contentError = kRefused;
    desktop.screenCaptureAccess = false;
    make();
    settle();
    EXPECT_EQ(count("overlay: SCShareableContent error: Error Domain=SCStreamErrorDomain Code=-3801"), 1u);

    overlay->bringToFront();
    settle();
    overlay->bringToFront();
    env.advanceBy(5);
    settle();
    EXPECT_EQ(env.capture.lookups.size(), 1u);
    EXPECT_TRUE(env.capture.streams.empty());

    // Granted later: the next bringToFront resumes without a restart.
    desktop.screenCaptureAccess = true;
    env.capture.contentError.reset();
    env.advanceBy(5);
    EXPECT_EQ(env.capture.lookups.size(), 1u);
    overlay->bringToFront();
    settle();
    EXPECT_EQ(env.capture.lookups.size(), 2u);
    ASSERT_EQ(env.capture.streams.size(), 1u);
    EXPECT_TRUE(stream().startRequested);
}

TEST_F(Capture, TheFirstFrameOfEachStreamIsLoggedOnceAndRunsTheProbe) {
    env.defaults.setBool("axScrollProbe", true);
    makeInFront();
    stream().deliverFrame();
    stream().deliverFrame();
    settle();
    const std::string line = "overlay: first frame 1600x1200px for 800x600pt @2.0x wid=" + w();
    EXPECT_EQ(count(line), 1u);
    EXPECT_EQ(count("axprobe: START pid=701 wid=" + w()), 1u);
    EXPECT_EQ(overlay->framesReceived(), 2);
    ASSERT_NE(shownPicture(), nullptr);
    EXPECT_EQ(shownPicture()->kind, "surface");
    EXPECT_EQ(shownPicture()->serial, 2);
    const auto held = stream().deliveredBuffers.back().lock();  // kept while it is shown
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->surface, contentLayer().contents());

    overlay->sendBehind();
    overlay->bringToFront();
    settle();
    stream().deliverFrame(FrameStatus::Complete, 640, 480);
    settle();
    EXPECT_EQ(count(line), 1u);
    EXPECT_EQ(count("overlay: first frame 640x480px for 800x600pt @2.0x wid=" + w()), 1u);
    EXPECT_EQ(count("axprobe: START"), 2u);
    EXPECT_EQ(overlay->framesReceived(), 3);  // never reset
}

TEST_F(Capture, TheFirstFrameLineTruncatesThePointSizeAndPrintsTheScale) {
    desktop.window(wid)->bounds = Rect(200, 100, 800.7, 600.9);
    env.capture.pointPixelScale = 1.5f;
    makeInFront();
    stream().deliverFrame();
    settle();
    EXPECT_EQ(count("overlay: first frame 1201x901px for 800x600pt @1.5x wid=" + w()), 1u);
    EXPECT_EQ(count("axprobe:"), 0u);  // the probe is off by default
}

TEST_F(Capture, OnlyCompleteScreenFramesWithASurfaceAreShown) {
    makeInFront();
    stream().deliverFrame();
    settle();
    const auto shown = contentLayer().contents();
    struct Case {
        const char* name;
        CaptureSample sample;
    };
    auto buffer = std::make_shared<PixelBuffer>(10, 10, std::make_shared<SimPicture>("surface", wid, 99));
    std::vector<Case> cases = {
        {"idle", {StreamOutputType::Screen, FrameStatus::Idle, buffer}},
        {"blank", {StreamOutputType::Screen, FrameStatus::Blank, buffer}},
        {"suspended", {StreamOutputType::Screen, FrameStatus::Suspended, buffer}},
        {"started", {StreamOutputType::Screen, FrameStatus::Started, buffer}},
        {"stopped", {StreamOutputType::Screen, FrameStatus::Stopped, buffer}},
        {"no status", {StreamOutputType::Screen, std::nullopt, buffer}},
        {"status of no known kind", {StreamOutputType::Screen, static_cast<FrameStatus>(99), buffer}},
        {"audio", {StreamOutputType::Audio, FrameStatus::Complete, buffer}},
        {"no pixel buffer", {StreamOutputType::Screen, FrameStatus::Complete, nullptr}},
        {"no surface",
         {StreamOutputType::Screen, FrameStatus::Complete, std::make_shared<PixelBuffer>(10, 10, nullptr)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stream().deliverSample(c.sample);
        settle();
        EXPECT_EQ(contentLayer().contents(), shown);
        EXPECT_EQ(overlay->framesReceived(), 1);
    }
}

TEST_F(Capture, FramesArrivingAfterTheStreamWasDetachedAreStillShown) {
    makeInFront();
    auto s = env.capture.latestStream();
    s->deliverFrame();
    settle();
    overlay->sendBehind();
    s->deliverFrame();
    settle();
    EXPECT_EQ(shownPicture()->serial, 2);
    EXPECT_EQ(overlay->framesReceived(), 2);
}

TEST_F(Capture, AStreamTheSystemStopsIsReplacedAfterAFreshLookup) {
    makeInFront();
    auto first = env.capture.latestStream();
    first->deliverFrame();
    settle();
    first->stopBySystem(CaptureError{"SCStreamErrorDomain", -3815, "display went away"});
    settle();
    EXPECT_EQ(count("overlay: stream stopped wid=" + w() +
                    ": Error Domain=SCStreamErrorDomain Code=-3815 \"display went away\""),
              1u);
    EXPECT_EQ(env.capture.lookups.size(), 2u);
    ASSERT_EQ(env.capture.streams.size(), 2u);
    EXPECT_NE(env.capture.latestStream(), first);
    EXPECT_TRUE(stream().running);
    EXPECT_NE(contentLayer().contents(), nullptr);  // a stop never clears the picture

    // Stopped while behind: cleared, not replaced until the copy comes to front.
    overlay->sendBehind();
    env.capture.latestStream()->stopBySystem(CaptureError{"SCStreamErrorDomain", -3815, "again"});
    env.advanceBy(3);
    settle();
    EXPECT_EQ(env.capture.lookups.size(), 2u);
    EXPECT_EQ(env.capture.streams.size(), 2u);
}

TEST_F(Capture, AnOutputThatCannotBeAddedLeavesNoStreamAndTheNextFrontTriesAgain) {
    make();
    settle();
    env.capture.addOutputError = CaptureError{"SCStreamErrorDomain", -3802, "no output"};
    overlay->bringToFront();
    settle();
    EXPECT_EQ(count("overlay: addStreamOutput failed wid=" + w() + ": Error Domain=SCStreamErrorDomain Code=-3802"),
              1u);
    EXPECT_FALSE(stream().startRequested);
    EXPECT_EQ(count("overlay: stream starting"), 0u);

    env.capture.addOutputError.reset();
    overlay->bringToFront();
    settle();
    EXPECT_EQ(env.capture.streams.size(), 2u);
    EXPECT_TRUE(stream().running);
}

TEST_F(Capture, AFailedStartIsLoggedAndClearedAndTheNextFrontStartsAnew) {
    makeInFront();
    overlay->sendBehind();
    env.capture.startError = CaptureError{"SCStreamErrorDomain", -3812, "cannot start"};
    overlay->bringToFront();
    // The stream is the copy's as soon as the output is added: a reassertion
    // before the start completes starts no other.
    overlay->bringToFront();
    EXPECT_EQ(env.capture.streams.size(), 2u);
    EXPECT_EQ(count("overlay: stream starting wid=" + w()), 2u);  // logged before the start completes
    settle();
    EXPECT_EQ(count("overlay: startCapture failed wid=" + w() + ": Error Domain=SCStreamErrorDomain Code=-3812"), 1u);

    env.capture.startError.reset();
    overlay->bringToFront();
    settle();
    EXPECT_EQ(env.capture.streams.size(), 3u);
    EXPECT_TRUE(stream().running);
}

TEST_F(Capture, ALateStartFailureLeavesANewerStreamAlone) {
    makeInFront();
    overlay->sendBehind();
    env.capture.startError = CaptureError{"SCStreamErrorDomain", -3812, "late"};
    overlay->bringToFront();
    overlay->sendBehind();  // detaches the failing stream before its completion
    env.capture.startError.reset();
    overlay->bringToFront();
    settle();
    EXPECT_EQ(env.capture.streams.size(), 3u);
    EXPECT_TRUE(stream().running);
    overlay->bringToFront();  // the newer stream is still the copy's
    EXPECT_EQ(env.capture.streams.size(), 3u);
}

TEST_F(Capture, StopAndReconfigurationErrorsAreOnlyLogged) {
    env.capture.stopError = CaptureError{"SCStreamErrorDomain", -3808, "stop"};
    env.capture.updateError = CaptureError{"SCStreamErrorDomain", -3809, "update"};
    makeInFront();
    overlay->applyCaptureRate();
    settle();
    EXPECT_EQ(count("overlay: updateConfiguration (rate) error: Error Domain=SCStreamErrorDomain Code=-3809"), 1u);
    overlay->sendBehind();
    settle();
    EXPECT_EQ(count("overlay: stopCapture error: Error Domain=SCStreamErrorDomain Code=-3808"), 1u);
}

TEST_F(Capture, ARunningStreamIsReconfiguredWhenTheCopysSizeMovesByMoreThanOnePoint) {
    makeInFront();
    env.capture.pointPixelScale = 3.0f;  // not looked up again
    desktop.window(wid)->bounds.size = {801, 600};
    env.advanceBy(0.5);
    EXPECT_TRUE(stream().updates.empty());
    desktop.window(wid)->bounds.size = {801.5, 600};
    env.advanceBy(0.5);
    ASSERT_EQ(stream().updates.size(), 1u);
    EXPECT_EQ(stream().updates[0].width, 1603);
    EXPECT_EQ(stream().updates[0].height, 1200);
    env.advanceBy(0.5);
    EXPECT_EQ(stream().updates.size(), 1u);
    // Measured from the size of that reconfiguration, not of the start.
    desktop.window(wid)->bounds.size = {802.4, 600};
    env.advanceBy(0.5);
    EXPECT_EQ(stream().updates.size(), 1u);

    // A rate change hands the running stream a new interval.
    env.defaults.setDouble("captureRate", 60);
    overlay->applyCaptureRate();
    ASSERT_EQ(stream().updates.size(), 2u);
    EXPECT_EQ(stream().updates[1].minimumFrameInterval, (MediaTime{10, 600}));

    // Without a stream nothing happens; the next start uses the new rate.
    overlay->sendBehind();
    env.defaults.setDouble("captureRate", 5);
    overlay->applyCaptureRate();
    EXPECT_EQ(stream().updates.size(), 2u);
    overlay->bringToFront();
    settle();
    EXPECT_EQ(stream().configuration.minimumFrameInterval, (MediaTime{120, 600}));
}
