// The X11 capture on a real display: the capturable windows, streams of a
// covered window, their pace, renaming after a resize and a new map, the
// window's end, and still pictures. Frames are server-side pictures; the
// tests read their pixels back from the server.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"

#include "backends/posix/ThreadSerialQueue.h"
#include "backends/x11/capture/X11CaptureErrors.h"
#include "backends/x11/capture/X11CaptureService.h"
#include "backends/x11/capture/X11CaptureStream.h"
#include "backends/x11/capture/X11LayerPicture.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace loftwing::desktop {
namespace {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// Records what a stream hands out: frames on the sample queue, the stop on the main loop.
class Recorder : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    void streamDidOutputSample(CaptureStream&, const CaptureSample& sample) override {
        std::lock_guard lock(mutex_);
        samples_.push_back(sample);
        lastAt_ = std::chrono::steady_clock::now();
    }
    // When the last frame came.
    std::chrono::steady_clock::time_point lastAt() {
        std::lock_guard lock(mutex_);
        return lastAt_;
    }
    void streamDidStop(CaptureStream&, const CaptureError& error) override {
        std::lock_guard lock(mutex_);
        stops_.push_back(error);
    }
    std::size_t frames() {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }
    CaptureSample last() {
        std::lock_guard lock(mutex_);
        return samples_.back();
    }
    std::vector<CaptureError> stops() {
        std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    std::mutex mutex_;
    std::vector<CaptureSample> samples_;
    std::chrono::steady_clock::time_point lastAt_;
    std::vector<CaptureError> stops_;
};

const X11LayerPicture& pictureOf(const CaptureSample& s) {
    return dynamic_cast<const X11LayerPicture&>(*s.pixelBuffer->surface);
}

class OverlayCaptureTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (env) queue = std::make_shared<ThreadSerialQueue>("test.frames");
    }
    void TearDown() override {
        // Frames hold pictures of the environment's connection.
        recorder.reset();
        queue.reset();
        DesktopTest::TearDown();
    }
    X11CaptureService& capture() { return env->capture(); }
    xcb_connection_t* c() { return session->connection(); }

    std::shared_ptr<X11CaptureStream> startStream(xcb_window_t window, double interval) {
        StreamConfiguration config;
        config.minimumFrameInterval = MediaTime::fromSeconds(interval, 600);
        auto filter = capture().makeFilter(std::make_shared<CaptureWindow>(window, std::nullopt));
        auto stream = std::static_pointer_cast<X11CaptureStream>(capture().makeStream(filter, config, recorder));
        EXPECT_FALSE(stream->addStreamOutput(recorder, StreamOutputType::Screen, queue));
        bool done = false;
        std::optional<CaptureError> error;
        stream->startCapture([&](std::optional<CaptureError> e) {
            error = std::move(e);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_FALSE(error) << error->description();
        return stream;
    }
    // The pixel of the part a picture shows, once the server has drawn
    // everything asked of it on the environment's connection.
    std::optional<std::uint32_t> pixelOfPicture(const LayerContentsRef& picture, int x, int y) {
        syncConnection(env->connection().connection());
        const auto& p = dynamic_cast<const X11LayerPicture&>(*picture);
        return pixelOf(c(), p.pixmap(), p.originX() + x, p.originY() + y);
    }
    LayerContentsRef still(xcb_window_t w) {
        LayerContentsRef picture;
        bool answered = false;
        capture().captureImage(capture().makeFilter(std::make_shared<CaptureWindow>(w, std::nullopt)),
                               StreamConfiguration{},
                               [&](LayerContentsRef image, const std::optional<CaptureError>& e) {
                                   EXPECT_FALSE(e);
                                   picture = std::move(image);
                                   answered = true;
                               });
        EXPECT_FALSE(answered);  // never before captureImage returns
        EXPECT_TRUE(waitFor([&] { return answered; }));
        return picture;
    }
    std::optional<std::uint32_t> framePixel(int x, int y) {
        return pixelOfPicture(recorder->last().pixelBuffer->surface, x, y);
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<SerialQueue> queue;
};

TEST_F(OverlayCaptureTest, ListsTheClientWindowsWithTheirTitlesAndNotTheirFrames) {
    const Client listed = startFixture("Listed for capture");
    ASSERT_NE(listed.window, 0u);
    const xcb_window_t frame = session->topLevelOf(listed.window);
    ASSERT_NE(frame, listed.window);

    std::optional<ShareableContent> content;
    bool answered = false;
    capture().getShareableContent(false, false,
                                  [&](std::optional<ShareableContent> c, const std::optional<CaptureError>& e) {
                                      EXPECT_FALSE(e);
                                      content = std::move(c);
                                      answered = true;
                                  });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(content);
    auto has = [&](xcb_window_t w) {
        return std::find_if(content->windows.begin(), content->windows.end(),
                            [&](const CaptureWindowRef& cw) { return cw->windowID == w; });
    };
    auto it = has(listed.window);
    ASSERT_NE(it, content->windows.end());
    EXPECT_EQ((*it)->title, std::optional<std::string>("Listed for capture"));
    EXPECT_EQ(has(frame), content->windows.end());
}

TEST_F(OverlayCaptureTest, AStreamShowsTheCoveredWindowAndHandsOutFramesOnlyWhenItChanges) {
    PlainWindow target(*session, 100, 100, 300, 200, kRed, "covered target");
    PlainWindow cover(*session, 150, 150, 400, 300, kBlue, "cover");
    ASSERT_TRUE(waitFor([&] { return session->isViewable(cover.id) && session->isViewable(target.id); }));
    // Both have painted: the target's free corner and the cover.
    ASSERT_TRUE(waitFor([&] { return session->pixel(120, 120) == kRed && session->pixel(300, 300) == kBlue; }));

    auto stream = startStream(target.id, 0);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 1; }));
    const CaptureSample first = recorder->last();
    EXPECT_EQ(first.type, StreamOutputType::Screen);
    ASSERT_TRUE(first.frameStatus);
    EXPECT_EQ(*first.frameStatus, FrameStatus::Complete);
    EXPECT_EQ(first.pixelBuffer->width, 300);
    EXPECT_EQ(first.pixelBuffer->height, 200);
    // The cover lies over (250, 150) of the target, yet the frame shows the target.
    EXPECT_EQ(framePixel(250, 150), kRed);
    EXPECT_EQ(framePixel(10, 10), kRed);

    // Nothing changes: no frame.
    const std::size_t still = recorder->frames();
    ASSERT_TRUE(settle());  // every damage event up to now has been handled
    EXPECT_EQ(recorder->frames(), still);

    target.setColour(kGreen);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() > still; }));
    EXPECT_EQ(framePixel(250, 150), kGreen);

    // The redirection ends a while after the stream stops.
    bool stopped = false;
    stream->stopCapture([&](const std::optional<CaptureError>& e) {
        EXPECT_FALSE(e);
        stopped = true;
    });
    ASSERT_TRUE(waitFor([&] { return stopped; }));
    EXPECT_FALSE(stream->isRunning());
    EXPECT_TRUE(capture().isCapturing(target.id));
    EXPECT_TRUE(waitFor([&] { return !capture().isCapturing(target.id); }, X11CaptureService::lingerSeconds + 2));
    // Stopping a stream that does not run is an error.
    std::optional<CaptureError> again;
    stream->stopCapture([&](std::optional<CaptureError> e) { again = std::move(e); });
    ASSERT_TRUE(waitFor([&] { return again.has_value(); }));
    EXPECT_EQ(again->code, X11CaptureErrors::InvalidState);
}

TEST_F(OverlayCaptureTest, AChangeInPhaseWithItsSlotGoesAsItComesWhileAnEarlierOneWaits) {
    using namespace std::chrono_literals;
    PlainWindow target(*session, 100, 100, 200, 150, kRed, "phased target");
    ASSERT_TRUE(waitFor([&] { return session->isViewable(target.id); }));
    // An interval of 4 s: the slot's quarter and the end of a wait are a second apart.
    auto stream = startStream(target.id, 4.0);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 1; }));
    const auto first = recorder->lastAt();
    target.setColour(kGreen);  // too early: waits for the slot, 4 s on, and its quarter
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->frames(), 1u);
    // 3.5 s on, within a quarter interval of the slot: this change is seen
    // and goes as it comes, with the green one, not when the wait ends at 5 s.
    ASSERT_TRUE(waitFor([&] { return std::chrono::steady_clock::now() - first >= 3.5s; }));
    target.setColour(kBlue);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 2; }));
    EXPECT_LT(recorder->lastAt() - first, 4.6s);
    EXPECT_EQ(recorder->frames(), 2u);
}

TEST_F(OverlayCaptureTest, FramesComeNoFasterThanTheMinimumInterval) {
    PlainWindow target(*session, 100, 100, 200, 150, kRed, "busy target");
    ASSERT_TRUE(waitFor([&] { return session->isViewable(target.id); }));
    auto stream = startStream(target.id, 0.1);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 1; }));
    const std::size_t before = recorder->frames();

    // The window changes about every 5 ms for one second.
    const double start = rt().mainLoop.now();
    int painted = 0;
    while (rt().mainLoop.now() - start < 1.0) {
        target.setColour(painted++ % 2 ? kRed : kGreen);
        pumpFor(0.005);  // a change every 5 ms: the pace is the test's
    }
    ASSERT_TRUE(settle());
    const std::size_t frames = recorder->frames() - before;
    EXPECT_GT(painted, 50);
    EXPECT_LE(frames, 11u);  // at most one per 0.1 s
    EXPECT_GE(frames, 3u);   // but the changes do come through

    // A new interval applies to the running stream.
    bool applied = false;
    stream->updateConfiguration(
        [] {
            StreamConfiguration c;
            c.minimumFrameInterval = MediaTime::fromSeconds(0.5, 600);
            return c;
        }(),
        [&](auto&&...) { applied = true; });
    ASSERT_TRUE(waitFor([&] { return applied; }));
    // A frame the old interval let through may still be on its way.
    ASSERT_TRUE(settle());
    const std::size_t slower = recorder->frames();
    const double again = rt().mainLoop.now();
    while (rt().mainLoop.now() - again < 1.0) {
        target.setColour(painted++ % 2 ? kRed : kGreen);
        pumpFor(0.005);
    }
    EXPECT_LE(recorder->frames() - slower, 3u);
}

TEST_F(OverlayCaptureTest, TheWindowIsNamedAgainAfterAResizeAndAfterItIsMappedAgain) {
    PlainWindow target(*session, 100, 100, 300, 200, kRed, "changing target");
    ASSERT_TRUE(waitFor([&] { return session->isViewable(target.id); }));
    auto stream = startStream(target.id, 0);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 1; }));
    const CaptureSample first = recorder->last();

    target.resize(420, 260);
    ASSERT_TRUE(waitFor([&] { return recorder->last().pixelBuffer->width == 420; }));
    EXPECT_EQ(recorder->last().pixelBuffer->height, 260);
    EXPECT_EQ(framePixel(410, 250), kRed);
    // The earlier frame's picture stays readable, frozen at its size.
    EXPECT_EQ(pictureOf(first).width(), 300);
    EXPECT_EQ(pixelOf(c(), pictureOf(first).pixmap(), 299, 199), kRed);

    // Unmapped, it keeps its last picture; mapped again, it is live again.
    const LayerContentsRef beforeUnmap = recorder->last().pixelBuffer->surface;
    target.unmap();
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(target.id); }));
    target.setColour(kYellow);
    ASSERT_TRUE(settle());  // the stream has had every event of the change
    EXPECT_EQ(recorder->last().pixelBuffer->surface, beforeUnmap);
    target.map();
    ASSERT_TRUE(waitFor([&] { return recorder->last().pixelBuffer->surface != beforeUnmap; }));
    target.setColour(kBlue);
    ASSERT_TRUE(waitFor([&] { return framePixel(200, 100) == kBlue; }));
}

TEST_F(OverlayCaptureTest, AStreamStopsWithAnErrorWhenItsWindowGoes) {
    auto target = std::make_unique<PlainWindow>(*session, 100, 100, 300, 200, kRed, "doomed target");
    ASSERT_TRUE(waitFor([&] { return session->isViewable(target->id); }));
    const xcb_window_t id = target->id;
    auto stream = startStream(id, 0);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 1; }));

    target.reset();
    ASSERT_TRUE(waitFor([&] { return !recorder->stops().empty(); }));
    EXPECT_EQ(recorder->stops().front().domain, X11CaptureErrors::Domain);
    EXPECT_EQ(recorder->stops().front().code, X11CaptureErrors::WindowGone);
    EXPECT_FALSE(stream->isRunning());
    EXPECT_FALSE(capture().isCapturing(id));

    // A gone window cannot be started again.
    std::optional<CaptureError> error;
    bool done = false;
    stream->startCapture([&](std::optional<CaptureError> e) {
        error = std::move(e);
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, X11CaptureErrors::WindowGone);
}

TEST_F(OverlayCaptureTest, AStillPictureShowsTheCoveredWindowAndIsACopy) {
    // The fixture paints its quadrants when it is exposed, as clients do:
    // right after the redirection the covered part holds the cover's pixels
    // until the fixture has repainted it, and the still must wait for that.
    const Client fixture = startFixture("Still target", {"--geometry", "300x200+100+100"});
    ASSERT_NE(fixture.window, 0u);
    PlainWindow cover(*session, 150, 150, 400, 300, kBlue, "still cover");
    ASSERT_TRUE(waitFor([&] { return session->isViewable(cover.id); }));
    ASSERT_TRUE(waitFor([&] { return session->pixel(300, 300) == kBlue; }));  // the cover has painted
    const LayerContentsRef covered = still(fixture.window);
    ASSERT_TRUE(covered);
    EXPECT_EQ(pixelOfPicture(covered, 50, 50), kRed);
    EXPECT_EQ(pixelOfPicture(covered, 250, 150), kYellow);  // under the cover

    // A copy: the window's later change does not reach it.
    PlainWindow plain(*session, 700, 100, 200, 100, kRed, "plain still target");
    ASSERT_TRUE(waitFor([&] { return session->isViewable(plain.id); }));
    const LayerContentsRef copy = still(plain.id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(pixelOfPicture(copy, 100, 50), kRed);
    plain.setColour(kGreen);
    ASSERT_TRUE(waitFor([&] { return session->pixel(800, 150) == kGreen; }));  // the window itself has changed
    EXPECT_EQ(pixelOfPicture(copy, 100, 50), kRed);

    // A window that does not exist gives an error and no picture.
    bool failed = false;
    capture().captureImage(capture().makeFilter(std::make_shared<CaptureWindow>(0x7ffffff0u, std::nullopt)),
                           StreamConfiguration{},
                           [&](const LayerContentsRef& image, const std::optional<CaptureError>& e) {
                               EXPECT_FALSE(image);
                               ASSERT_TRUE(e);
                               EXPECT_EQ(e->code, X11CaptureErrors::WindowGone);
                               failed = true;
                           });
    EXPECT_TRUE(waitFor([&] { return failed; }));
}

TEST_F(OverlayCaptureTest, FramesAndStillsShowTheWindowLessTheShadowItsClientDraws) {
    const Client fixture = startFixture("Shadowed target", {"--geometry", "300x200+100+100"});
    ASSERT_NE(fixture.window, 0u);
    setShadowMargin(*session, fixture.window, {10, 20, 30, 40});
    auto stream = startStream(fixture.window, 0);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 1; }));
    EXPECT_EQ(recorder->last().pixelBuffer->width, 270);
    EXPECT_EQ(recorder->last().pixelBuffer->height, 130);
    // The quadrants meet at (150, 100) of the window: (140, 70) of its visible part.
    struct Shown {
        int x, y;
        std::uint32_t colour;
    } shown[] = {{0, 0, kRed},   {139, 69, kRed},   {140, 0, kGreen},   {269, 69, kGreen},
                 {0, 70, kBlue}, {139, 129, kBlue}, {140, 70, kYellow}, {269, 129, kYellow}};
    const LayerContentsRef picture = still(fixture.window);
    ASSERT_TRUE(picture);
    EXPECT_EQ(pictureOf(recorder->last()).width(), 270);
    for (const Shown& p : shown) {
        EXPECT_EQ(framePixel(p.x, p.y), p.colour) << "frame " << p.x << "," << p.y;
        // The still is drawn from the visible part into a pixmap of its own.
        EXPECT_EQ(pixelOf(c(), dynamic_cast<const X11LayerPicture&>(*picture).pixmap(), p.x, p.y), p.colour)
            << "still " << p.x << "," << p.y;
    }

    // GTK announces another margin when the window is maximised, tiled or
    // restored, not always with a resize: the next frame shows the new part.
    setShadowMargin(*session, fixture.window, {0, 0, 0, 0});
    ASSERT_TRUE(waitFor([&] { return recorder->last().pixelBuffer->width == 300; }));
    EXPECT_EQ(recorder->last().pixelBuffer->height, 200);
    EXPECT_EQ(framePixel(0, 0), kRed);
    EXPECT_EQ(framePixel(299, 199), kYellow);
    setShadowMargin(*session, fixture.window, {5, 5, 5, 5});
    ASSERT_TRUE(waitFor([&] { return recorder->last().pixelBuffer->width == 290; }));
    EXPECT_EQ(recorder->last().pixelBuffer->height, 190);
    EXPECT_EQ(framePixel(144, 94), kRed);
    EXPECT_EQ(framePixel(145, 95), kYellow);
}

}  // namespace
}  // namespace loftwing::desktop
