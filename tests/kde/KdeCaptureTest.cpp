// The KDE capture's streams and still pictures on a real KWin (each case in
// a session of its own, tests/kde/kde-session): an XWayland client's four
// quadrants through KWin's window stream and PipeWire, at the configured
// rate, cropped, and a window that closes while its stream starts.
#include "backends/kde/capture/KdeCaptureService.h"
#include "backends/kde/capture/KdeCaptureStream.h"
#include "backends/kde/capture/KdeScreencast.h"
#include "backends/kde/windows/KdePlasmaWindows.h"
#include "backends/linux/loop/MainThreadSerialQueue.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/wayland/connection/WaylandConnection.h"

#include "KdeTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace loftwing {
namespace {

// What a stream handed out and whether it stopped, in order.
class Receiver : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    explicit Receiver(MainLoop& loop) : loop_(loop) {}
    struct Frame {
        KdeFramePictureRef picture;
        TimePoint at = 0;
    };
    void streamDidOutputSample(CaptureStream&, const CaptureSample& sample) override {
        ASSERT_EQ(sample.frameStatus, FrameStatus::Complete);
        ASSERT_TRUE(sample.pixelBuffer);
        auto picture = std::dynamic_pointer_cast<const KdeFramePicture>(sample.pixelBuffer->surface);
        ASSERT_TRUE(picture) << "a frame's surface is not the window's picture";
        EXPECT_EQ(sample.pixelBuffer->width, picture->width());
        EXPECT_EQ(sample.pixelBuffer->height, picture->height());
        frames.push_back({picture, loop_.now()});
    }
    void streamDidStop(CaptureStream&, const CaptureError& error) override { stops.push_back(error); }
    std::vector<Frame> frames;
    std::vector<CaptureError> stops;

private:
    MainLoop& loop_;
};

// The colours of the fixture's quadrants, as 0xRRGGBB, after n turns
// (SIGHUP moves each colour one quadrant on, clockwise).
struct Quadrants {
    std::uint32_t topLeft, topRight, bottomRight, bottomLeft;
};
Quadrants afterTurns(int n) {
    const std::uint32_t clockwise[] = {0xff0000u, 0x00ff00u, 0xffff00u, 0x0000ffu};  // from the top-left
    auto at = [&](int quadrant) { return clockwise[((quadrant - n) % 4 + 4) % 4]; };
    return {at(0), at(1), at(2), at(3)};
}
Quadrants quadrantsOf(const KdeFramePicture& p) {
    const int w = p.width(), h = p.height();
    auto rgb = [&](int x, int y) { return p.argbAt(x, y) & 0xffffffu; };
    return {rgb(w / 4, h / 4), rgb(3 * w / 4, h / 4), rgb(3 * w / 4, 3 * h / 4), rgb(w / 4, 3 * h / 4)};
}
bool operator==(const Quadrants& a, const Quadrants& b) {
    return a.topLeft == b.topLeft && a.topRight == b.topRight && a.bottomRight == b.bottomRight &&
           a.bottomLeft == b.bottomLeft;
}
std::ostream& operator<<(std::ostream& out, const Quadrants& q) {
    return out << std::hex << q.topLeft << " " << q.topRight << " / " << q.bottomLeft << " " << q.bottomRight
               << std::dec;
}

class KdeCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("LOFTWING_KDE_SESSION"), nullptr) << "run inside tests/kde/kde-session";
        std::string error;
        connection_ = WaylandConnection::open("", error);
        ASSERT_TRUE(connection_) << error;
        windows_ = std::make_unique<KdePlasmaWindows>(*connection_, loop_);
        ASSERT_TRUE(windows_->available()) << windows_->problem();
        screencast_ = std::make_unique<KdeScreencast>(*connection_);
        ASSERT_TRUE(screencast_->available()) << screencast_->problem();
        connection_->startDispatching();
        service_ = std::make_unique<KdeCaptureService>(*screencast_, *windows_, loop_);
    }
    void TearDown() override {
        streams_.clear();
        service_.reset();
        clients_.clear();
        screencast_.reset();
        windows_.reset();
        connection_.reset();
    }

    bool waitFor(const std::function<bool()>& condition) {
        return kdetest::waitFor([&] { return connection_->broken() || condition(); }) && !connection_->broken();
    }

    // The fixture's X11 window on XWayland, 300×200, and its number once listed.
    kdetest::Client& startTarget(const std::string& title, WindowID& number) {
        clients_.push_back(
            std::make_unique<kdetest::Client>(std::vector<std::string>{kdetest::fixture("lw_fixture_client"), "--title",
                                                                       title, "--geometry", "300x200+50+60"},
                                              std::map<std::string, std::string>{}));
        EXPECT_GT(clients_.back()->pid(), 0);
        number = kNullWindowID;
        EXPECT_TRUE(waitFor([&] {
            for (const KdeWindow* w : windows_->windows().frontToBack())
                if (w->title == title) number = w->id;
            return number != kNullWindowID;
        })) << "the window was never listed";
        return *clients_.back();
    }

    // The capture's handle of the window, as the core finds it.
    CaptureWindowRef lookUp(WindowID number) {
        std::optional<ShareableContent> content;
        std::optional<CaptureError> error;
        bool answered = false;
        service_->getShareableContent(false, false,
                                      [&](std::optional<ShareableContent> c, std::optional<CaptureError> e) {
                                          content = std::move(c);
                                          error = std::move(e);
                                          answered = true;
                                      });
        if (!waitFor([&] { return answered; }) || !content) {
            ADD_FAILURE() << "no capturable windows: " << (error ? error->description() : "no answer");
            return nullptr;
        }
        for (const auto& w : content->windows)
            if (w->windowID == number) return w;
        ADD_FAILURE() << "the window is not capturable";
        return nullptr;
    }

    // A still picture, or the error; false when no answer came.
    bool still(WindowID number, std::optional<Rect> part, KdeFramePictureRef& picture,
               std::optional<CaptureError>& error) {
        StreamConfiguration c;
        c.sourceRect = part;
        bool answered = false;
        service_->captureImage(service_->makeFilter(std::make_shared<CaptureWindow>(number, std::nullopt)), c,
                               [&](LayerContentsRef contents, std::optional<CaptureError> e) {
                                   picture = std::dynamic_pointer_cast<const KdeFramePicture>(contents);
                                   error = std::move(e);
                                   answered = true;
                               });
        return waitFor([&] { return answered; });
    }

    // A stream of the window at the interval, handing its frames to the receiver.
    std::shared_ptr<CaptureStream> streamOf(const CaptureWindowRef& window, double interval,
                                            const std::shared_ptr<Receiver>& receiver) {
        StreamConfiguration c;
        c.width = 300;
        c.height = 200;
        c.minimumFrameInterval = MediaTime::fromSeconds(interval, 600);
        auto stream = service_->makeStream(service_->makeFilter(window), c, receiver);
        EXPECT_EQ(stream->addStreamOutput(receiver, StreamOutputType::Screen, queue_), std::nullopt);
        streams_.push_back(stream);
        return stream;
    }

    QtMainLoop loop_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<MainThreadSerialQueue>(loop_, "frames");
    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<KdePlasmaWindows> windows_;
    std::unique_ptr<KdeScreencast> screencast_;
    std::unique_ptr<KdeCaptureService> service_;
    std::vector<std::shared_ptr<CaptureStream>> streams_;
    std::vector<std::unique_ptr<kdetest::Client>> clients_;
};

TEST_F(KdeCaptureTest, TheStreamShowsTheWindowNoFasterThanItsRateAndTheCroppedPartAlone) {
    WindowID number = kNullWindowID;
    kdetest::Client& target = startTarget("kde paced", number);
    ASSERT_NE(number, kNullWindowID);
    CaptureWindowRef window = lookUp(number);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "kde paced");

    // The still picture before the copy shows: the whole window.
    KdeFramePictureRef picture;
    std::optional<CaptureError> error;
    // KWin's first picture of a window that has just mapped may come before
    // the program has drawn it: asked again until the program's is there.
    ASSERT_TRUE(waitFor([&] {
        if (!still(number, std::nullopt, picture, error)) return true;  // no answer: fails below
        return picture && quadrantsOf(*picture) == afterTurns(0);
    })) << "the still picture never showed the window";
    ASSERT_TRUE(picture) << error->description();
    EXPECT_EQ(picture->width(), 300);
    EXPECT_EQ(picture->height(), 200);
    EXPECT_EQ(quadrantsOf(*picture), afterTurns(0));

    // The live stream, at two frames a second: its first frame is the window as it is.
    constexpr double interval = 0.5;
    auto receiver = std::make_shared<Receiver>(loop_);
    auto stream = streamOf(window, interval, receiver);
    std::optional<CaptureError> startError;
    bool started = false;
    stream->startCapture([&](std::optional<CaptureError> e) {
        startError = std::move(e);
        started = true;
    });
    ASSERT_TRUE(waitFor([&] { return started; }));
    ASSERT_EQ(startError, std::nullopt) << startError->description();
    ASSERT_TRUE(waitFor([&] { return !receiver->frames.empty(); })) << "no frame came";
    EXPECT_EQ(quadrantsOf(*receiver->frames.front().picture), afterTurns(0));

    // The window changes again each time KWin has sent its new picture, as
    // fast as the compositor goes: more pictures come than frames go.
    int turns = 0;
    std::uint64_t seen = KdeFramePicture::copiesMade();
    const std::uint64_t copiesBefore = seen;
    auto turn = [&] {
        ASSERT_EQ(::kill(target.pid(), SIGHUP), 0);
        ++turns;
    };
    turn();
    ASSERT_TRUE(waitFor([&] {
        if (KdeFramePicture::copiesMade() != seen) {
            seen = KdeFramePicture::copiesMade();
            turn();
        }
        return receiver->frames.size() >= 5;
    })) << "the stream stopped following the window";
    const auto& frames = receiver->frames;
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i].at - frames[i - 1].at, interval - 0.002) << "frame " << i << " came too soon";
    EXPECT_GT(KdeFramePicture::copiesMade() - copiesBefore, frames.size() - 1)
        << "every picture went out: the window changed no faster than the rate, so the pace was not tried";

    // The crop: the top-right quadrant alone, without a change of the window.
    // The window's last change is shown before the crop.
    ASSERT_TRUE(waitFor([&] { return quadrantsOf(*frames.back().picture) == afterTurns(turns); }))
        << "the last frame shows " << quadrantsOf(*frames.back().picture) << ", not " << afterTurns(turns);
    const std::size_t before = frames.size();
    const std::uint32_t topRight = afterTurns(turns).topRight;
    StreamConfiguration cropped = static_cast<KdeCaptureStream&>(*stream).configuration();
    cropped.sourceRect = Rect{{150, 0}, {150, 100}};
    stream->updateConfiguration(cropped, nullptr);
    ASSERT_TRUE(waitFor([&] { return frames.size() > before && frames.back().picture->width() == 150; }))
        << "no frame of the part came";
    const KdeFramePicture& part = *frames.back().picture;
    EXPECT_EQ(part.height(), 100);
    for (const auto& [x, y] : {std::pair{0, 0}, {149, 0}, {0, 99}, {149, 99}, {75, 50}})
        EXPECT_EQ(part.argbAt(x, y) & 0xffffffu, topRight) << "at " << x << "," << y;

    // The still picture of the part too.
    ASSERT_TRUE(still(number, Rect{{0, 100}, {150, 100}}, picture, error));
    ASSERT_TRUE(picture) << error->description();
    EXPECT_EQ(picture->width(), 150);
    EXPECT_EQ(picture->height(), 100);
    EXPECT_EQ(picture->argbAt(75, 50) & 0xffffffu, afterTurns(turns).bottomLeft);
    // A part outside the window gives none.
    ASSERT_TRUE(still(number, Rect{{400, 0}, {50, 50}}, picture, error));
    EXPECT_FALSE(picture);
    EXPECT_TRUE(error.has_value());

    // The window closes: the stream stops by itself, once.
    target.end();
    ASSERT_TRUE(waitFor([&] { return !receiver->stops.empty() && !service_->isCapturing(number); }))
        << "the stream outlived its window";
    EXPECT_EQ(receiver->stops.size(), 1u);
}

TEST_F(KdeCaptureTest, AWindowClosedWhileItsStreamStartsStopsItOnceWithoutAPicture) {
    WindowID number = kNullWindowID;
    kdetest::Client& target = startTarget("kde closing", number);
    ASSERT_NE(number, kNullWindowID);
    CaptureWindowRef window = lookUp(number);
    ASSERT_TRUE(window);

    // The stream starts and a still picture is asked for, and the window
    // closes before KWin has answered either.
    auto receiver = std::make_shared<Receiver>(loop_);
    auto stream = streamOf(window, 1.0 / 30, receiver);
    std::optional<CaptureError> startError;
    bool started = false;
    stream->startCapture([&](std::optional<CaptureError> e) {
        startError = std::move(e);
        started = true;
    });
    bool stillAnswered = false;
    service_->captureImage(service_->makeFilter(window), StreamConfiguration{},
                           [&](LayerContentsRef, std::optional<CaptureError>) { stillAnswered = true; });
    target.end();
    ASSERT_TRUE(waitFor([&] { return started && stillAnswered; })) << "the start or the still picture hung";
    // Whether KWin's first picture came before the end or not, the stream stops, once.
    ASSERT_TRUE(waitFor([&] { return !receiver->stops.empty() && !service_->isCapturing(number); }))
        << "the stream of a closed window never stopped";
    EXPECT_EQ(receiver->stops.size(), 1u);
    EXPECT_FALSE(static_cast<KdeCaptureStream&>(*stream).isRunning());

    // Afterwards the window is no longer there to capture: refused, at once.
    KdeFramePictureRef picture;
    std::optional<CaptureError> error;
    ASSERT_TRUE(still(number, std::nullopt, picture, error));
    EXPECT_FALSE(picture);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, 1) << error->description();
    auto again = std::make_shared<Receiver>(loop_);
    auto restarted = streamOf(window, 1.0 / 30, again);
    started = false;
    restarted->startCapture([&](std::optional<CaptureError> e) {
        startError = std::move(e);
        started = true;
    });
    ASSERT_TRUE(waitFor([&] { return started; }));
    EXPECT_TRUE(startError.has_value());
    EXPECT_TRUE(again->stops.empty());
}

}  // namespace
}  // namespace loftwing
