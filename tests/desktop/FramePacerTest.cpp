// The pace of a capture stream's frames (FramePacer), on a clock of the
// test's own: which change goes at once and which waits, as a stream asks
// (a change asks at once; a held one asks again when its wait ends). No
// display is needed; the cases sit with the X11 backend's tests.
#include "backends/x11/capture/FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace loftwing {
namespace {

constexpr double I = 1.0 / 60;                        // the interval of a capture rate of 60
constexpr double kGrace = FramePacer::lateShare * I;  // how long past its slot a held change waits

// The times at which frames go for changes at `changes` (seconds, in
// order), driven the way X11CaptureStream drives its pacer: a change asks at
// once; a change held asks again when the wait it was given ends, unless a
// later change took it along first; one wait at a time.
std::vector<double> framesFor(double interval, const std::vector<double>& changes) {
    FramePacer pacer;
    pacer.setInterval(interval);
    std::vector<double> sent;
    bool changed = false;
    double changedAt = 0;
    std::optional<double> wakeAt;
    const auto look = [&](double now) {
        if (!changed) return;
        const double at = pacer.frameTime(now);
        if (at <= now) {
            pacer.sent(now, changedAt);
            sent.push_back(now);
            changed = false;
        } else if (!wakeAt) {
            wakeAt = at;
        }
    };
    std::size_t next = 0;
    while (next < changes.size() || wakeAt) {
        if (wakeAt && (next == changes.size() || *wakeAt <= changes[next])) {
            const double now = *wakeAt;
            wakeAt.reset();
            look(now);
        } else {
            changed = true;
            changedAt = changes[next];
            // The first is the window as it was when the copy came, as the
            // stream's first frame: not a change of the source's.
            if (next > 0) pacer.changed(changedAt);
            look(changes[next++]);
        }
    }
    return sent;
}

struct PaceCase {
    std::string name;
    double interval;
    std::vector<double> changes;
    std::vector<double> frames;
};

TEST(FramePacerTest, FramesGoAtOnceUnlessTheyComeTooEarlyForTheirSlot) {
    const std::vector<PaceCase> cases = {
        {"after a quiet period, at once", I, {0, 10.5 * I, 11.5 * I}, {0, 10.5 * I, 11.5 * I}},
        // A source at the rate, drawing up to a tenth of an interval early
        // or late: never held back, and a late frame shifts nothing.
        {"in phase with jitter",
         I,
         {0, 1.1 * I, 1.9 * I, 3.0 * I, 4.1 * I, 4.9 * I, 6.0 * I, 7.1 * I, 7.9 * I},
         {0, 1.1 * I, 1.9 * I, 3.0 * I, 4.1 * I, 4.9 * I, 6.0 * I, 7.1 * I, 7.9 * I}},
        {"in phase late by most of an interval",
         I,
         {0, 1.9 * I, 2.95 * I, 3.85 * I, 4.9 * I},
         {0, 1.9 * I, 2.95 * I, 3.85 * I, 4.9 * I}},
        // Twice the rate: every other change goes as it comes, the ones in
        // between wait and are taken along by the next.
        {"faster than the rate", I, {0, 0.5 * I, 1 * I, 1.5 * I, 2 * I, 2.5 * I, 3 * I}, {0, 1 * I, 2 * I, 3 * I}},
        {"too early: waits for its slot, and the next in phase goes at once",
         I,
         {0, 0.5 * I, 2 * I, 3 * I},
         {0, I + kGrace, 2 * I, 3 * I}},
        {"a burst after a quiet period: the first at once, the rest in one frame at the slot",
         I,
         {0, 10 * I, 10.01 * I, 10.05 * I, 10.1 * I, 10.4 * I},
         {0, 10 * I, 11 * I + kGrace}},
        {"a slow rate: a tenth of a second", 0.1, {0, 0.05, 0.1, 0.12, 0.26}, {0, 0.1, 0.225, 0.325}},
        {"no minimum: every change", 0, {0, 0.001, 0.0015, 0.002}, {0, 0.001, 0.0015, 0.002}},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> sent = framesFor(c.interval, c.changes);
        ASSERT_EQ(sent.size(), c.frames.size());
        for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_NEAR(sent[i], c.frames[i], 1e-9) << "frame " << i;
    }
}

TEST(FramePacerTest, ASourceAtTheRateInAnyPhaseAfterTheFirstFrameIsSoonShownAsItCame) {
    // The copy's first frame (the window as it was) at 0, then a source at
    // the rate whose first change comes anywhere in the interval after it,
    // with and without a tenth of an interval of jitter: after the first few
    // frames every frame goes with the change that came then.
    for (double phase = 0.05; phase < 1; phase += 0.05) {
        for (double jitter : {0.0, 0.1}) {
            SCOPED_TRACE("phase " + std::to_string(phase) + ", jitter " + std::to_string(jitter));
            std::vector<double> changes{0};
            for (int k = 0; k < 120; ++k) changes.push_back((phase + k + jitter * ((k * 7) % 5 - 2) / 2) * I);
            const std::vector<double> sent = framesFor(I, changes);
            ASSERT_GT(sent.size(), 100u);
            std::size_t late = 0;
            for (std::size_t i = 10; i + 1 < sent.size(); ++i)
                if (std::none_of(changes.begin(), changes.end(),
                                 [&](double c) { return std::abs(c - sent[i]) < 1e-9; }))
                    ++late;
            if (jitter == 0) EXPECT_EQ(late, 0u);
            else EXPECT_LE(late, 2u);
        }
    }
}

TEST(FramePacerTest, ASourceAtLeastTwiceAsFastHasItsFramesShowChangesAsTheyCame) {
    // 60 and 120 fps sources against rates of 30 and 60, the first change
    // anywhere in the interval: no frame waits for a timer, each goes with
    // the change that came then. With a tenth of the source's interval of
    // jitter, at least nine frames in ten still do. (The last change, with
    // none after it, waits for its slot.)
    const auto atAChange = [](const std::vector<double>& changes, double t) {
        return std::any_of(changes.begin(), changes.end(), [&](double c) { return std::abs(c - t) < 1e-9; });
    };
    for (const auto& [sourceInterval, interval] :
         std::vector<std::pair<double, double>>{{1.0 / 60, 1.0 / 30}, {1.0 / 120, 1.0 / 60}, {1.0 / 120, 1.0 / 30}}) {
        for (double phase = 0; phase < 1; phase += 0.125) {
            for (double jitter : {0.0, 0.1}) {
                SCOPED_TRACE(std::to_string(sourceInterval) + " against " + std::to_string(interval) + ", phase " +
                             std::to_string(phase) + ", jitter " + std::to_string(jitter));
                std::vector<double> changes;
                changes.reserve(240);
                for (int k = 0; k < 240; ++k)
                    changes.push_back((phase + k + jitter * ((k * 7) % 5 - 2) / 2) * sourceInterval);
                std::vector<double> sent = framesFor(interval, changes);
                ASSERT_GT(sent.size(), changes.size() * sourceInterval / interval * 0.9);
                sent.pop_back();
                const auto onTime = std::count_if(sent.begin(), sent.end(),
                                                  [&](double t) { return atAChange(changes, t); });
                if (jitter == 0) EXPECT_EQ(onTime, static_cast<long>(sent.size()));
                else EXPECT_GE(onTime * 10, static_cast<long>(sent.size()) * 9);
            }
        }
    }
}

TEST(FramePacerTest, OverAnyStretchFramesComeNoFasterThanTheInterval) {
    // Changes every 5 ms, then every 16 ms, then every 17 ms, against
    // intervals of 1/60 and 1/30 s: frames at least half an interval apart,
    // and frame n + k at least k − 1.25 intervals after frame n (its slot k
    // intervals later, less the quarter it may come early, less the lateness
    // of frame n within its interval).
    std::vector<double> changes;
    double t = 0;
    for (double step : {0.005, 0.016, 0.017})
        for (int i = 0; i < 200; ++i) changes.push_back(t += step);
    for (double interval : {1.0 / 60, 1.0 / 30}) {
        SCOPED_TRACE(interval);
        const std::vector<double> sent = framesFor(interval, changes);
        ASSERT_GT(sent.size(), 10u);
        for (std::size_t a = 0; a < sent.size(); ++a)
            for (std::size_t b = a + 1; b < sent.size(); ++b) {
                const double k = double(b - a);
                ASSERT_GE(sent[b] - sent[a], std::max(0.5 * k, k - 1.25) * interval - 1e-9)
                    << "frames " << a << " and " << b;
            }
    }
}

}  // namespace
}  // namespace loftwing
