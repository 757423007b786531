#include "SimFixture.h"
#include "kestrin/shortcut/KestrinPermissionWatcher.h"

using namespace loftwing;
using loftwing::test::SimFixture;
using Pane = KestrinPermissionWatcher::Pane;

namespace {

// A watcher over a permission switched by the test, counting the reads and
// recording what its observer hears.
struct Watcher : SimFixture {
    bool granted = true;
    int reads = 0;
    std::vector<bool> heard;
    std::shared_ptr<KestrinPermissionWatcher> watcher;

    KestrinPermissionWatcher::Services services() { return {env.loop, env.defaultCenter, env.distributedCenter}; }
    void make(std::optional<std::string> announcement = std::nullopt) {
        watcher = KestrinPermissionWatcher::init(services(), std::move(announcement), [this] {
            ++reads;
            return granted;
        });
        watcher->observeGranted([this](bool v) { heard.push_back(v); });
    }
    void announce() { env.distributedCenter.post({KestrinPermissionWatcher::accessibilityAnnouncement, std::nullopt}); }
    void activate() { env.defaultCenter.post({"NSApplicationDidBecomeActiveNotification", std::nullopt}); }
    // Runs to the absolute time t.
    void runTo(double t) { env.advanceBy(t - env.loop.now()); }
};

}  // namespace

TEST_F(Watcher, StartsWithTheCheckAndTellsOnlyRealChanges) {
    make();
    EXPECT_TRUE(watcher->isGranted());
    EXPECT_EQ(reads, 1);
    runTo(5.0);
    EXPECT_EQ(reads, 6);  // one read a second
    EXPECT_TRUE(heard.empty());

    granted = false;
    runTo(6.0);
    EXPECT_FALSE(watcher->isGranted());
    runTo(9.0);
    granted = true;
    runTo(10.0);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(Watcher, PollsEverySecondInEveryRunLoopMode) {
    make();
    granted = false;
    runTo(0.99);
    EXPECT_TRUE(watcher->isGranted());
    env.loop.setMode(RunLoopMode::EventTracking);  // a menu is open, or a drag is tracked
    runTo(1.0);
    EXPECT_FALSE(watcher->isGranted());
    EXPECT_EQ(heard, (std::vector<bool>{false}));
}

TEST_F(Watcher, ActivationReadsAtOnce) {
    make();
    runTo(0.3);
    granted = false;
    activate();
    env.advanceBy(0);
    EXPECT_EQ(heard, (std::vector<bool>{false}));
    EXPECT_EQ(env.loop.now(), 0.3);
}

TEST_F(Watcher, AnnouncementSilencesReadsForOneAndAHalfSecondsThenReadsOnce) {
    make(std::string(KestrinPermissionWatcher::accessibilityAnnouncement));
    runTo(0.3);
    announce();
    env.advanceBy(0);
    const int before = reads;
    granted = false;
    runTo(1.0);  // a poll inside the quiet period reads nothing
    activate();
    runTo(1.5);  // nor does an activation
    EXPECT_EQ(reads, before);
    EXPECT_TRUE(watcher->isGranted());
    runTo(1.79);
    EXPECT_EQ(reads, before);
    runTo(1.8);  // the settling job reads once
    EXPECT_EQ(reads, before + 1);
    EXPECT_EQ(heard, (std::vector<bool>{false}));
    runTo(2.0);  // polling again
    EXPECT_EQ(reads, before + 2);
}

TEST_F(Watcher, TheEarliestSettlingJobEndsTheQuietPeriod) {
    make(std::string(KestrinPermissionWatcher::accessibilityAnnouncement));
    announce();
    env.advanceBy(0);
    runTo(1.0);  // the poll at 1.0 is quiet
    announce();  // moves the quiet period to 2.5
    env.advanceBy(0);
    const int before = reads;
    runTo(1.5);  // first job: quiet ends, one read
    EXPECT_EQ(reads, before + 1);
    runTo(2.0);  // the poll reads, although the second announcement asked for quiet until 2.5
    EXPECT_EQ(reads, before + 2);
    runTo(2.5);  // the second job reads once more
    EXPECT_EQ(reads, before + 3);
}

TEST_F(Watcher, AnnouncementsAreHeardOnlyOnTheDistributedCenterAndOnlyWhenGiven) {
    make();  // no announcement
    EXPECT_EQ(env.distributedCenter.observerCount(KestrinPermissionWatcher::accessibilityAnnouncement), 0u);
    EXPECT_EQ(env.defaultCenter.observerCount("NSApplicationDidBecomeActiveNotification"), 1u);

    make(std::string("other.announcement"));
    env.defaultCenter.post({"other.announcement", std::nullopt});
    env.advanceBy(0);
    const int before = reads;
    runTo(1.0);
    EXPECT_EQ(reads, before + 1);  // not quiet: the default center's post was not the announcement
}

TEST_F(Watcher, ReleasingStopsPollingObservingAndPendingJobs) {
    make(std::string(KestrinPermissionWatcher::accessibilityAnnouncement));
    announce();
    env.advanceBy(0);
    const int before = reads;
    watcher.reset();
    EXPECT_EQ(env.distributedCenter.observerCount(KestrinPermissionWatcher::accessibilityAnnouncement), 0u);
    EXPECT_EQ(env.defaultCenter.observerCount("NSApplicationDidBecomeActiveNotification"), 0u);
    granted = false;
    activate();
    runTo(10.0);
    EXPECT_EQ(reads, before);
    EXPECT_TRUE(heard.empty());
}

TEST_F(Watcher, FactoriesFollowTheirPermission) {
    auto ax = KestrinPermissionWatcher::accessibility(services(), desktop);
    auto screen = KestrinPermissionWatcher::screenRecording(services(), desktop);
    auto post = KestrinPermissionWatcher::postEvent(services(), desktop);
    EXPECT_TRUE(ax->isGranted() && screen->isGranted() && post->isGranted());
    EXPECT_EQ(env.distributedCenter.observerCount("com.apple.accessibility.api"), 1u);  // accessibility only
    EXPECT_EQ(env.defaultCenter.observerCount("NSApplicationDidBecomeActiveNotification"), 3u);

    desktop.screenCaptureAccess = false;
    runTo(1.0);
    EXPECT_TRUE(ax->isGranted());
    EXPECT_FALSE(screen->isGranted());
    EXPECT_TRUE(post->isGranted());
    desktop.postEventAccess = false;
    desktop.trusted = false;
    runTo(2.0);
    EXPECT_FALSE(ax->isGranted());
    EXPECT_FALSE(post->isGranted());
}

TEST_F(Watcher, PanesAreLinksIntoThePrivacySettings) {
    const std::pair<Pane, const char*> panes[] = {
        {Pane::accessibility, "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
        {Pane::screenRecording, "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"},
        {Pane::inputMonitoring, "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"},
        {Pane::camera, "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"},
        {Pane::microphone, "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"},
    };
    for (const auto& [pane, link] : panes) {
        EXPECT_EQ(KestrinPermissionWatcher::rawValue(pane), link);
        EXPECT_EQ(KestrinPermissionWatcher::pane(link), pane) << link;
    }
    for (const char* other : {"", "Privacy_Camera", "x-apple.systempreferences:com.apple.preference.security?",
                              "x-apple.systempreferences:com.apple.preference.security?privacy_camera",
                              "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera "})
        EXPECT_FALSE(KestrinPermissionWatcher::pane(other)) << other;

    KestrinPermissionWatcher::openSettings(desktop, Pane::screenRecording);
    EXPECT_EQ(
        desktop.openedURLs,
        (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"}));
}

TEST_F(Watcher, PromptsAnswerWithThePermission) {
    EXPECT_TRUE(KestrinPermissionWatcher::promptForAccessibility(desktop));
    EXPECT_EQ(desktop.trustPrompts, 0);
    desktop.trusted = false;
    EXPECT_FALSE(KestrinPermissionWatcher::promptForAccessibility(desktop));
    EXPECT_EQ(desktop.trustPrompts, 1);
    EXPECT_TRUE(KestrinPermissionWatcher::promptForPostEvent(desktop));
    desktop.postEventAccess = false;
    EXPECT_FALSE(KestrinPermissionWatcher::promptForPostEvent(desktop));
}
