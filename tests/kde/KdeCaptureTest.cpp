// The KDE capture's streams and still pictures on a real KWin (each case in
// a session of its own, tests/kde/kde-session): an XWayland client's four
// quadrants through KWin's window stream and PipeWire, at the configured
// rate, cropped, a window that closes while its stream starts, and the
// copy's panel showing the stream's frames with its views over a native
// window that covers the real one.
#include "backends/kde/capture/KdeCaptureService.h"
#include "backends/kde/capture/KdeCaptureStream.h"
#include "backends/kde/capture/KdeScreencast.h"
#include "backends/kde/panel/KdePanel.h"
#include "backends/kde/windows/KdePlasmaWindows.h"
#include "backends/linux/loop/MainThreadSerialQueue.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/wayland/connection/WaylandConnection.h"
#include "backends/wayland/screens/WaylandScreens.h"

#include "KdeFakeInput.h"
#include "KdeScreenshot.h"
#include "KdeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    // A program of the case's own, and its window's number once listed.
    kdetest::Client& startClient(std::vector<std::string> argv, const std::string& title, WindowID& number,
                                 const std::map<std::string, std::string>& env = {}) {
        clients_.push_back(std::make_unique<kdetest::Client>(std::move(argv), env));
        EXPECT_GT(clients_.back()->pid(), 0);
        number = kNullWindowID;
        EXPECT_TRUE(waitFor([&] {
            for (const KdeWindow* w : windows_->windows().frontToBack())
                if (w->title == title) number = w->id;
            return number != kNullWindowID;
        })) << "the window was never listed";
        return *clients_.back();
    }
    // The fixture's X11 window on XWayland, 300×200 at 50,60.
    kdetest::Client& startTarget(const std::string& title, WindowID& number) {
        return startClient({kdetest::fixture("lw_fixture_client"), "--title", title, "--geometry", "300x200+50+60"},
                           title, number);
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
                               [&](const LayerContentsRef& contents, std::optional<CaptureError> e) {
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

    // What a start answered, once it did.
    struct Start {
        bool answered = false;
        std::optional<CaptureError> error;
    };
    std::shared_ptr<Start> startOf(CaptureStream& stream) {
        auto start = std::make_shared<Start>();
        stream.startCapture([start](std::optional<CaptureError> e) {
            start->error = std::move(e);
            start->answered = true;
        });
        return start;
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
    auto started = startOf(*stream);
    ASSERT_TRUE(waitFor([&] { return started->answered; }));
    ASSERT_EQ(started->error, std::nullopt) << started->error->description();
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
    auto started = startOf(*stream);
    bool stillAnswered = false;
    service_->captureImage(service_->makeFilter(window), StreamConfiguration{},
                           [&](const LayerContentsRef&, const std::optional<CaptureError>&) { stillAnswered = true; });
    target.end();
    ASSERT_TRUE(waitFor([&] { return started->answered && stillAnswered; })) << "the start or the still picture hung";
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
    auto restart = startOf(*restarted);
    ASSERT_TRUE(waitFor([&] { return restart->answered; }));
    EXPECT_TRUE(restart->error.has_value());
    EXPECT_TRUE(again->stops.empty());
}

// Every event the panel hands on, in order.
class Events : public PanelEventReceiver {
public:
    void sendEvent(const InputEvent& event) override { events.push_back(event); }
    const InputEvent* lastOf(EventType type) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
    std::vector<InputEvent> events;
};

// The copy's views: the window's picture filling it, and a white badge
// in its top-right corner (drawn strokes, as the paused badge is).
class Badge : public View {
public:
    using View::View;
    void draw(Painter& painter, const Rect&) const override {
        painter.fillRoundedRect(bounds(), 4, 4, Color::white(1));
    }
};

QRgb rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffffu; }

TEST_F(KdeCaptureTest, ThePanelShowsTheLiveCopyWithItsViewsAtItsAlphaAndHandsOnOrLetsThroughThePointer) {
    KdeFakeInput person;
    ASSERT_TRUE(person.ready()) << person.problem();
    WaylandScreens screens(*connection_);
    ASSERT_TRUE(waitFor([&] { return screens.primaryHeight() > 0; })) << "no output was described";
    ASSERT_EQ(screens.primaryHeight(), 720);

    WindowID number = kNullWindowID, coverNumber = kNullWindowID;
    kdetest::Client& target = startTarget("kde panel target", number);
    ASSERT_NE(number, kNullWindowID);
    const pid_t cover = startClient({kdetest::fixture("lw_forward_gtk"), "--title", "kde panel cover", "--geometry",
                                     "1200x700+0+0"},
                                    "kde panel cover", coverNumber, {{"GDK_BACKEND", "wayland"}})
                            .pid();
    ASSERT_TRUE(waitFor([&] {
        const KdeWindow* front = windows_->windows().activeWindow();
        const KdeWindow* covering = windows_->windows().find(coverNumber);
        return front && front->pid == cover && covering && covering->geometry &&
               covering->geometry->size.width >= 350 && covering->geometry->size.height >= 260;
    })) << "the cover never came to the front";
    const Rect place = *windows_->windows().find(number)->geometry;  // the compositor's coordinates
    auto shot = [&](const char* name) {
        QString why;
        QImage image = kdetest::captureArea(
            static_cast<int>(place.x()), static_cast<int>(place.y()), static_cast<int>(place.width()),
            static_cast<int>(place.height()), [&] { person.nudge(); }, why);
        EXPECT_FALSE(image.isNull()) << why.toStdString();
        if (!image.isNull()) kdetest::keep(image, name);
        return image;
    };
    auto quadrants = [](const QImage& image) {
        const int w = image.width(), h = image.height();
        return Quadrants{rgbAt(image, w / 4, h / 4), rgbAt(image, 3 * w / 4, h / 4), rgbAt(image, 3 * w / 4, 3 * h / 4),
                         rgbAt(image, w / 4, 3 * h / 4)};
    };
    const QImage covered = shot("panel-0-covered");
    ASSERT_FALSE(covered.isNull());
    ASSERT_NE(quadrants(covered), afterTurns(0));
    const QRgb coverColour = rgbAt(covered, 75, 50);

    // The panel at the window's place, in screen coordinates (y up).
    KdePanelFactory factory(*connection_, screens, loop_);
    const Rect frame{{place.x(), 720 - place.maxY()}, place.size};
    auto panel = std::static_pointer_cast<KdePanel>(factory.makePanel(frame, PanelConfiguration{}));
    auto content = std::make_shared<View>(Rect{});
    auto picture = std::make_shared<Layer>();
    picture->setContentsGravity(ContentsGravity::Resize);
    picture->setFrame(Rect{{0, 0}, place.size});
    content->addSublayer(picture);
    content->addSubview(std::make_shared<Badge>(Rect{{place.width() - 50, place.height() - 30}, {40, 20}}));
    panel->setContentView(content);
    auto events = std::make_shared<Events>();
    panel->setEventReceiver(events);

    // The stream's frames into the picture's layer, as the copy does.
    class Frames : public CaptureStreamOutput {
    public:
        explicit Frames(Layer& layer) : layer_(layer) {}
        void streamDidOutputSample(CaptureStream&, const CaptureSample& sample) override {
            if (sample.pixelBuffer) layer_.setContents(sample.pixelBuffer->surface);
        }

    private:
        Layer& layer_;
    };
    auto frames = std::make_shared<Frames>(*picture);
    auto receiver = std::make_shared<Receiver>(loop_);
    StreamConfiguration c;
    c.minimumFrameInterval = MediaTime::fromSeconds(1.0 / 30, 600);
    auto stream = service_->makeStream(service_->makeFilter(lookUp(number)), c, receiver);
    ASSERT_EQ(stream->addStreamOutput(frames, StreamOutputType::Screen, queue_), std::nullopt);
    streams_.push_back(stream);
    stream->startCapture(nullptr);
    panel->orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return panel->isMapped(); })) << "the panel never showed";

    // Over the cover: the window's colours and the badge, each at its place.
    QImage over;
    ASSERT_TRUE(waitFor([&] {
        over = shot("panel-1-over-the-cover");
        return !over.isNull() && quadrants(over) == afterTurns(0);
    })) << "the window's colours never showed on the panel";
    const int badgeX = static_cast<int>(place.width()) - 30, badgeY = 20;  // the badge's middle, y down
    EXPECT_EQ(rgbAt(over, badgeX, badgeY), 0xffffffu);
    EXPECT_EQ(rgbAt(over, badgeX, badgeY + 30), afterTurns(0).topRight);

    // At half its alpha, the cover shows through it.
    panel->setAlpha(0.5);
    ASSERT_TRUE(waitFor([&] {
        QImage image = shot("panel-2-half-alpha");
        if (image.isNull()) return false;
        const QRgb blended = rgbAt(image, 75, 50);
        auto near = [&](int shift) {
            const int want = ((0xff0000 >> shift & 0xff) + (static_cast<int>(coverColour) >> shift & 0xff)) / 2;
            return std::abs(static_cast<int>(blended >> shift & 0xff) - want) <= 4;
        };
        return near(16) && near(8) && near(0);
    })) << "the panel's alpha never showed";
    panel->setAlpha(1.0);

    // A click on it is the panel's, at its point (y up); the front window keeps the keyboard.
    person.click(place.x() + 40, place.y() + 30);
    ASSERT_TRUE(waitFor([&] { return events->lastOf(EventType::LeftMouseUp) != nullptr; }))
        << "the panel never saw the click";
    const InputEvent* down = events->lastOf(EventType::LeftMouseDown);
    ASSERT_NE(down, nullptr);
    EXPECT_NEAR(down->locationInWindow.x, 40, 1);
    EXPECT_NEAR(down->locationInWindow.y, place.height() - 30, 1);
    EXPECT_EQ(down->buttonNumber, 0);
    EXPECT_GE(down->clickCount, 1);
    EXPECT_NE(events->lastOf(EventType::MouseEntered), nullptr);
    EXPECT_EQ(windows_->windows().activeWindow()->pid, cover);

    // The wheel over it: a scroll of as many lines, down (negative: the
    // content's top moves away), at the pointer's point.
    person.wheel(place.x() + 70, place.y() + 50, 20);
    ASSERT_TRUE(waitFor([&] { return events->lastOf(EventType::ScrollWheel) != nullptr; }))
        << "the panel never saw the wheel";
    const InputEvent* scroll = events->lastOf(EventType::ScrollWheel);
    EXPECT_DOUBLE_EQ(scroll->scrollingDeltaY, -2.0);
    EXPECT_EQ(scroll->scrollingDeltaX, 0);
    EXPECT_NEAR(scroll->locationInWindow.x, 70, 1);
    EXPECT_NEAR(scroll->locationInWindow.y, place.height() - 50, 1);

    // Another copy elsewhere hears only of the clicks on it.
    auto other = std::static_pointer_cast<KdePanel>(factory.makePanel(Rect{{700, 200}, {100, 100}}, {}));
    other->setContentView(std::make_shared<Badge>(Rect{}));
    auto otherEvents = std::make_shared<Events>();
    other->setEventReceiver(otherEvents);
    other->orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return other->isMapped(); })) << "the other panel never showed";
    events->events.clear();
    person.click(place.x() + 60, place.y() + 40);
    ASSERT_TRUE(waitFor([&] { return events->lastOf(EventType::LeftMouseUp) != nullptr; }));
    person.click(750, 720 - 250);  // the other panel's middle, y down
    ASSERT_TRUE(waitFor([&] { return otherEvents->lastOf(EventType::LeftMouseUp) != nullptr; }))
        << "the other panel never saw the click on it";
    for (const auto* seen : {&events->events, &otherEvents->events})
        for (const InputEvent& e : *seen)
            if (e.type == EventType::LeftMouseDown) {
                const bool first = seen == &events->events;
                EXPECT_NEAR(e.locationInWindow.x, first ? 60 : 50, 1) << (first ? "the copy" : "the other copy");
                EXPECT_NEAR(e.locationInWindow.y, first ? place.height() - 40 : 50, 1);
            }
    EXPECT_EQ(std::count_if(events->events.begin(), events->events.end(),
                            [](const InputEvent& e) { return e.type == EventType::LeftMouseDown; }),
              1);
    other->orderOut();

    // Letting the pointer through: a click goes to what lies beneath, and
    // the next one, taken again, is the first the panel sees.
    panel->setIgnoresMouseEvents(true);
    events->events.clear();
    person.click(place.x() + 100, place.y() + 100);
    connection_->roundtrip();
    panel->setIgnoresMouseEvents(false);
    person.click(place.x() + 20, place.y() + 20);
    ASSERT_TRUE(waitFor([&] { return events->lastOf(EventType::LeftMouseUp) != nullptr; }))
        << "the panel never saw the click after taking the pointer again";
    for (const InputEvent& e : events->events)
        if (e.type == EventType::LeftMouseDown || e.type == EventType::LeftMouseUp) {
            EXPECT_NEAR(e.locationInWindow.x, 20, 1) << "a click that should have gone through reached the panel";
            EXPECT_NEAR(e.locationInWindow.y, place.height() - 20, 1);
        }

    // Ordered out, or at a level below the normal one, it leaves the screen.
    panel->orderOut();
    EXPECT_FALSE(panel->isMapped());
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(waitFor([&] {
        QImage image = shot("panel-3-ordered-out");
        return !image.isNull() && quadrants(image) == quadrants(covered);
    })) << "the panel stayed on screen";
    panel->setLevel(-1);
    panel->orderFrontRegardless();
    EXPECT_FALSE(panel->isMapped());
    panel->setLevel(KdePanel::normalLevel);
    ASSERT_TRUE(waitFor([&] { return panel->isMapped(); })) << "the panel did not map again at the normal level";
    ASSERT_TRUE(waitFor([&] {
        QImage image = shot("panel-4-back");
        return !image.isNull() && quadrants(image) == afterTurns(0);
    })) << "the panel did not come back";
    stream->stopCapture(nullptr);
    target.end();
}

}  // namespace
}  // namespace loftwing
