// Live copies of a window, side by side: the floor (floor_mirror, the least
// a client can do), the real loftwing program, and, where installed,
// GStreamer's ximagesrc ! ximagesink and ffplay's x11grab, each mirroring
// the same 1280 × 720 source (overlay_bench_source) that repaints all of
// itself 60 times a second, on a display and window manager of the
// benchmark's own. The rows run interleaved, repetition after repetition,
// every other repetition in reverse order, so that no row always runs after
// the one it is compared with.
//
// For every row and the same way for every mirror:
// - frames shown and damage-to-screen latency: FrameProbe, from the pixels on
//   the screen where the copy shows the source's frame number;
// - then, as long again with the probe stopped, own CPU: the mirror's process
//   (all threads, its CPU clock), in % of one core; and X server: Xvfb's CPU
//   above a baseline run in the same repetition with the same sources but no
//   mirror;
// - RSS of the mirror's process at the end;
// - the ratios to the floor, as the median of each repetition's ratio to the
//   floor of the same repetition.
// Then the idle cost of loftwing (nothing pinned; a still copy; a still copy
// among 300 other windows; at the frame rows' capture rate and the
// default; once with its settings window in front), with its wakes and
// ticks timed from its CPU clock and its system calls counted by strace
// where installed.
//
// Nothing here asserts a speed. A row that cannot run says why.
//
//   mirror_frame_bench [--seconds S] [--repetitions N] [--no-idle | --idle-only] [--only NAME]
#include "BenchDisplay.h"
#include "ChildProcess.h"
#include "FrameProbe.h"
#include "FrameStamp.h"
#include "MonotonicClock.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 2640, kScreenHeight = 1560;
constexpr int kSourceWidth = 1280, kSourceHeight = 720;
// Where the sources ask to be (their frames' top-left corners); a mirror
// with a window of its own (GStreamer, ffplay) goes to the second place.
constexpr int kMaxSources = 4;
constexpr int kPlaces[kMaxSources][2] = {{0, 0}, {1320, 0}, {0, 780}, {1320, 780}};
// Moving sources repaint 60 times a second, each a quarter of a frame after
// the one before: the same phases for every mirror, and the ones that wake
// a mirror most often (no two sources' damage comes together).
constexpr double kSourceInterval = 1.0 / 60;
constexpr int kTrayHeight = 32;
constexpr double kWait = 30;  // seconds: generous, for a machine with every core busy

// A folder only its owner may enter, as a runtime folder must be.
void makePrivateFolder(const fs::path& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

void sleepFor(double seconds) { usleep(static_cast<useconds_t>(seconds * 1e6)); }

bool waitFor(const std::function<bool()>& condition, double seconds) {
    const double until = monotonicSeconds() + seconds;
    while (!condition()) {
        if (monotonicSeconds() > until) return false;
        sleepFor(0.02);
    }
    return true;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access(dir.append("/").append(program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- Rows -------------------------------------------------------------------------

enum class Mirror { None, Floor, Loftwing, GStreamer, Ffplay };

// A cropped copy shows this part of its source, pixel for pixel, over the
// same part of the source: a quarter of it, holding the frame number's square.
constexpr int kCropX = 8, kCropY = 8, kCropWidth = kSourceWidth / 2, kCropHeight = kSourceHeight / 2;

struct Setup {
    int sources = 1;
    bool still = false;
    bool half = false;
    bool cropped = false;
    // The copies' opacity in per cent (loftwing --opacity); the floor's
    // composite is the same at any opacity, which a compositing manager applies.
    int opacity = 100;
    std::string describe() const {
        if (still) return "still source";
        std::string s = sources == 1 ? "1 copy" : std::to_string(sources) + " copies";
        if (cropped) return s + ", cropped to a quarter, 1:1";
        if (opacity != 100) return s + ", " + std::to_string(opacity) + " % opacity, 1:1";
        return s + (half ? ", half size" : ", 1:1");
    }
    bool operator<(const Setup& o) const {
        return std::tie(sources, still, half, cropped, opacity) <
               std::tie(o.sources, o.still, o.half, o.cropped, o.opacity);
    }
    // The baseline's setup: the same sources, no copy.
    Setup baseline() const { return {sources, still, false, false}; }
};

struct Row {
    std::string name;
    Mirror mirror;
    Setup setup;
    double captureRate = 0;  // loftwing only
};

struct Sample {
    int repetition = 0;
    double ownCpu = 0, serverCpu = 0, frames = 0, rss = 0;
    double wakes = 0;  // of the mirror's threads, per second, in the CPU's window
    std::vector<double> latencies;
    double unreadable = 0;  // share of the probe's reads that found no number
};

struct Outcome {
    std::vector<Sample> samples;
    std::string problem;  // why the row did not run, the last time it failed
    int failures = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::string number(double v, int decimals) {
    if (std::isnan(v)) return "–";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

class MirrorBench {
public:
    MirrorBench(BenchDisplay& display, std::string displayName, pid_t server, fs::path here, fs::path dir,
                double seconds)
        : d_(display),
          displayName_(std::move(displayName)),
          server_(server),
          here_(std::move(here)),
          dir_(std::move(dir)),
          seconds_(seconds) {}

    // A small window of the benchmark's own, away from the sources: focused
    // after pinning, so that loftwing's copies come in front of their
    // sources, and the proof that the window manager is ready.
    bool startCover() {
        xcb_connection_t* c = d_.connection();
        cover_ = xcb_generate_id(c);
        const std::uint32_t values[] = {0x101010};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, cover_, d_.root(), 2400, 1400, 100, 60, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        static const char name[] = "bench focus";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, cover_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1,
                            name);
        xcb_map_window(c, cover_);
        xcb_flush(c);
        // The window manager is ready once it manages a window: its check
        // property comes before it handles map requests.
        return waitFor([&] { return d_.managed(cover_); }, kWait);
    }

    // Why a row cannot run on this machine, if it cannot.
    static std::string missing(Mirror m) {
        if (m == Mirror::GStreamer) {
            if (!onPath("gst-launch-1.0")) return "gst-launch-1.0 is not installed (Debian: gstreamer1.0-tools)";
            for (const char* element : {"ximagesrc", "ximagesink", "videoconvert"}) {
                auto inspect = ChildProcess::start({"gst-inspect-1.0", "--exists", element}, "/dev/null");
                if (!inspect) return "gst-inspect-1.0 cannot start";
                while (inspect->running()) sleepFor(0.02);
                if (inspect->howItEnded() != "exit status 0")
                    return std::string("GStreamer has no ") + element +
                           " (Debian: gstreamer1.0-plugins-good, gstreamer1.0-x, gstreamer1.0-plugins-base)";
            }
        }
        if (m == Mirror::Ffplay && !onPath("ffplay")) return "ffplay is not installed (Debian: ffmpeg)";
        if (m == Mirror::Loftwing && !onPath("loftwing")) return "no loftwing program next to the benchmark";
        if (m == Mirror::Loftwing && !onPath("xdotool")) return "xdotool is not installed (Debian: xdotool)";
        return {};
    }

    // One repetition of one row; an empty problem on success.
    std::string run(const Row& row, Sample& out, int repetition) {
        std::string problem = measure(row, out, repetition);
        tray_.reset();  // ended, when the row started one
        return problem;
    }

    std::string measure(const Row& row, Sample& out, int repetition) {
        std::vector<Source> sources;
        if (std::string p = startSources(row.setup, sources, repetition); !p.empty()) return p;
        const auto before = d_.children();
        const std::set<xcb_window_t> old(before.begin(), before.end());
        std::vector<ChildProcess> mirrors;
        std::vector<FrameProbe::Point> points;
        if (row.mirror == Mirror::None) {
            for (auto& s : sources) points.push_back({s.square.first, s.square.second, s.stamps});
        } else {
            if (std::string p = startMirror(row, sources, mirrors, repetition); !p.empty()) return p;
            if (std::string p = findCopies(row, sources, old, mirrors, points); !p.empty()) return p;
        }
        sleepFor(1.0);  // settle
        // First what the screen shows, with the probe polling; then, as long
        // again, the CPU with the probe stopped: its polling costs Xvfb
        // several % of a core, and that spread would drown the mirror's.
        FrameProbe probe(points);
        if (!probe.problem().empty()) return probe.problem();
        probe.start();
        sleepFor(seconds_);
        FrameProbe::Result shown = probe.stop();
        out.frames = shown.framesShownPerSecond;
        out.latencies = std::move(shown.latencies);
        out.unreadable = shown.polls > 0 ? double(shown.unreadable) / double(shown.polls) : 0;
        if (row.mirror != Mirror::None)
            for (const auto& p : points)
                if (!inMirror(d_.topAt(p.x, p.y), old))
                    return "another window came in front of the copy during the measurement";
        std::vector<double> own0;
        std::vector<long long> runs0;
        own0.reserve(mirrors.size());
        for (auto& m : mirrors) {
            own0.push_back(ChildProcess::cpuSeconds(m.pid()).value_or(0));
            runs0.push_back(ChildProcess::timesRun(m.pid()).value_or(0));
        }
        const double server0 = ChildProcess::cpuSeconds(server_).value_or(0), wall0 = monotonicSeconds();
        sleepFor(seconds_);
        const double wall = monotonicSeconds() - wall0;
        out.serverCpu = 100 * (ChildProcess::cpuSeconds(server_).value_or(0) - server0) / wall;
        for (std::size_t i = 0; i < mirrors.size(); ++i) {
            if (!mirrors[i].running())
                return "the mirror ended during the measurement (" + mirrors[i].howItEnded() + ")";
            out.ownCpu += 100 * (ChildProcess::cpuSeconds(mirrors[i].pid()).value_or(0) - own0[i]) / wall;
            out.wakes += static_cast<double>(ChildProcess::timesRun(mirrors[i].pid()).value_or(0) - runs0[i]) / wall;
            out.rss += ChildProcess::residentMiB(mirrors[i].pid()).value_or(0);
        }
        if (row.mirror != Mirror::None)
            for (const auto& p : points)
                if (!inMirror(d_.topAt(p.x, p.y), old))
                    return "another window came in front of the copy while its CPU was measured";
        return {};
    }

    // Another program's crowd of small windows, once the window manager has
    // taken them all; an empty problem on success.
    std::string startCrowd(int crowd, std::optional<ChildProcess>& process) {
        // The window manager may still be letting go of the last row's
        // crowd: counted once the list holds still.
        std::size_t before = d_.clientList().size();
        waitFor(
            [&] {
                sleepFor(0.5);
                const std::size_t now = d_.clientList().size();
                return std::exchange(before, now) == now;
            },
            120);
        process = ChildProcess::start({(here_ / "bench_crowd").string(), std::to_string(crowd)},
                                      (dir_ / "crowd.log").string(), true);
        if (!process || process->firstLine(kWait) != "ready") return "the crowd of windows did not start";
        if (!waitFor([&] { return d_.clientList().size() >= before + static_cast<std::size_t>(crowd); }, 120))
            return "the window manager did not take the crowd of windows";
        return {};
    }

    // The system calls of every thread of the process during 10 s, by strace.
    std::string countSystemCalls(pid_t pid) {
        if (!onPath("strace")) return "strace is not installed (Debian: strace)";
        const fs::path summary = dir_ / "strace.txt";
        fs::remove(summary);
        auto strace = ChildProcess::start({"strace", "-c", "-f", "-p", std::to_string(pid), "-o", summary.string()},
                                          (dir_ / "strace.log").string());
        sleepFor(10.0);
        if (strace) strace->end();
        return straceSummary(readFile(summary.string()));
    }

    // The idle cost of loftwing at a capture rate: CPU, its wakes and the
    // CPU of each 0.35 s tick, timed, and system calls per 10 s.
    // With oursInFront, loftwing's settings window is the active window: each
    // tick then looks at the copies' places against it.
    void idle(bool still, int crowd, int windows, double rate, bool oursInFront = false) {
        std::vector<Source> sources;
        std::optional<ChildProcess> crowdProcess;
        std::string what = still ? "a still copy" : "nothing pinned";
        if (crowd > 0) what += ", " + std::to_string(crowd) + " other windows";
        if (oursInFront) what += ", its settings window in front";
        auto say = [&](const std::string& problem) {
            std::printf("| %s | %g | cannot run: %s | | | | | | | |\n", what.c_str(), rate, problem.c_str());
        };
        if (crowd > 0)
            if (std::string p = startCrowd(crowd, crowdProcess); !p.empty()) return say(p);
        if (still) {
            if (std::string p = startSources({1, true, false}, sources, 0); !p.empty()) return say(p);
        }
        const auto before = d_.children();
        const std::set<xcb_window_t> old(before.begin(), before.end());
        std::vector<ChildProcess> mirrors;
        std::vector<FrameProbe::Point> points;
        const Row row{"loftwing", Mirror::Loftwing, {1, true, false}, rate};
        if (still) {
            if (std::string p = startMirror(row, sources, mirrors, 0); !p.empty()) return say(p);
            if (std::string p = findCopies(row, sources, old, mirrors, points); !p.empty()) return say(p);
        } else if (std::string p = startLoftwing(rate, mirrors, 0); !p.empty()) {
            return say(p);
        }
        if (oursInFront)
            if (std::string p = loftwingCommand("--settings"); !p.empty()) return say(p);
        sleepFor(2.0);  // settle
        const pid_t pid = mirrors.front().pid();
        // One window after another, as many as the rows' repetitions: the
        // machine's pace drifts, and one window can land on a slow stretch.
        std::vector<double> owns, servers;
        for (int window = 0; window < windows; ++window) {
            const double own0 = ChildProcess::cpuSeconds(pid).value_or(0);
            const double server0 = ChildProcess::cpuSeconds(server_).value_or(0), wall0 = monotonicSeconds();
            sleepFor(seconds_);
            const double wall = monotonicSeconds() - wall0;
            owns.push_back((ChildProcess::cpuSeconds(pid).value_or(0) - own0) / wall);
            servers.push_back((ChildProcess::cpuSeconds(server_).value_or(0) - server0) / wall);
        }
        std::string each;
        for (double o : owns) each += (each.empty() ? "" : " ") + number(100 * o, 3);
        const double own = percentile(owns, 0.5), server = percentile(servers, 0.5);
        // Then as long again, the wakes timed one by one.
        const Wakes wakes = timeWakes(pid, seconds_);
        const std::string calls = countSystemCalls(pid);
        std::printf("| %s | %g | %.3f %% | %s | %.3f %% | %s | %s | %s | %s | %s |\n", what.c_str(), rate, 100 * own,
                    each.c_str(), 100 * server, number(wakes.perSecond, 1).c_str(),
                    wakes.others.empty() ? "–" : (number(1000 * percentile(wakes.others, 0.5), 3) + " ms").c_str(),
                    wakes.ticks.empty() ? "–" : (number(1000 * percentile(wakes.ticks, 0.5), 3) + " ms").c_str(),
                    wakes.ticks.empty() ? "–"
                                        : (number(1000 * percentile(wakes.ticks, 0.1), 3) + "–" +
                                           number(1000 * percentile(wakes.ticks, 0.9), 3) + " ms, " +
                                           std::to_string(wakes.ticks.size()) + " ticks")
                                              .c_str(),
                    calls.c_str());
        std::fflush(stdout);
    }

private:
    // What a process's wakes cost, read from its CPU clock every half
    // millisecond: a wake is a run of readings that saw the clock move,
    // those less than kWakeGap apart counting as one. The ticks are the
    // wakes a whole number of 0.35 s intervals (within kTickSlack each)
    // from another wake: the tracker's timer, whatever else falls at that
    // time (the frame sync every 0.5 s coincides with one tick in seven).
    struct Wakes {
        double perSecond = NAN;
        std::vector<double> ticks;   // CPU seconds of each
        std::vector<double> others;  // of the other wakes
    };
    static Wakes timeWakes(pid_t pid, double seconds) {
        constexpr double kWakeGap = 0.003, kTick = 0.35, kTickSlack = 0.004;
        struct Wake {
            double at, cpu;
        };
        std::vector<Wake> wakes;
        const double start = monotonicSeconds();
        double last = ChildProcess::cpuSeconds(pid).value_or(0), lastMoved = -1;
        for (double now = start; now - start < seconds; now = monotonicSeconds()) {
            usleep(500);
            const double cpu = ChildProcess::cpuSeconds(pid).value_or(last);
            const double t = monotonicSeconds();
            if (cpu > last) {
                if (lastMoved >= 0 && t - lastMoved < kWakeGap && !wakes.empty()) wakes.back().cpu += cpu - last;
                else wakes.push_back({t, cpu - last});
                lastMoved = t;
            }
            last = cpu;
        }
        Wakes out;
        out.perSecond = static_cast<double>(wakes.size()) / (monotonicSeconds() - start);
        for (const Wake& w : wakes) {
            const bool tick = std::any_of(wakes.begin(), wakes.end(), [&](const Wake& o) {
                const double apart = std::fabs(o.at - w.at) / kTick;
                const double whole = std::round(apart);
                return whole >= 1 && whole <= 3 && std::fabs(apart - whole) * kTick < kTickSlack;
            });
            (tick ? out.ticks : out.others).push_back(w.cpu);
        }
        return out;
    }

    struct Source {
        std::unique_ptr<ChildProcess> process;
        xcb_window_t window = 0;
        Box client;
        std::pair<int, int> square;  // the centre of its frame-number square on the screen
        double* stamps = nullptr;
        ~Source() {
            if (stamps) munmap(stamps, FrameStamp::kSlots * sizeof(double));
        }
        Source() = default;
        Source(Source&& o) noexcept
            : process(std::move(o.process)),
              window(o.window),
              client(o.client),
              square(o.square),
              stamps(std::exchange(o.stamps, nullptr)) {}
    };

    std::string startSources(const Setup& setup, std::vector<Source>& sources, int repetition) {
        for (int i = 0; i < setup.sources; ++i) {
            const fs::path stamps = dir_ / ("stamps-" + std::to_string(i));
            fs::remove(stamps);
            Source s;
            auto p = ChildProcess::start(
                {(here_ / "overlay_bench_source").string(), std::to_string(kSourceWidth), std::to_string(kSourceHeight),
                 setup.still ? "0" : std::to_string(kSourceInterval), std::to_string(kPlaces[i][0]),
                 std::to_string(kPlaces[i][1]), stamps.string(), std::to_string(i * kSourceInterval / kMaxSources)},
                (dir_ / ("source-" + std::to_string(repetition) + ".log")).string(), true);
            if (!p) return "the source cannot start";
            s.process = std::make_unique<ChildProcess>(std::move(*p));
            const std::string id = s.process->firstLine(kWait);
            if (id.empty()) {
                s.process->running();
                return "the source printed no window (" +
                       (s.process->howItEnded().empty() ? std::string("still running") : s.process->howItEnded()) + ")";
            }
            s.window = static_cast<xcb_window_t>(std::stoul(id));
            // Mapped by the window manager, which is what the mirrors find
            // (the client list) and what makes it visible; both are waited
            // for, not assumed from the time since the source started.
            if (!waitFor([&] { return d_.managed(s.window) && d_.viewable(s.window); }, kWait))
                return "the window manager did not map the source within 30 s";
            const int fd = open(stamps.c_str(), O_RDONLY);
            void* m = fd >= 0 ? mmap(nullptr, FrameStamp::kSlots * sizeof(double), PROT_READ, MAP_SHARED, fd, 0)
                              : MAP_FAILED;
            if (fd >= 0) close(fd);
            if (m == MAP_FAILED) return "the source's stamps cannot be read";
            s.stamps = static_cast<double*>(m);
            const auto box = d_.box(s.window);
            if (!box) return "the source has gone";
            s.client = *box;
            s.square = {box->x + FrameStamp::kSquareX + FrameStamp::kSquareSize / 2,
                        box->y + FrameStamp::kSquareY + FrameStamp::kSquareSize / 2};
            if (!waitFor(
                    [&] {
                        return FrameProbe::readOnce(d_.connection(), d_.root(), s.square.first, s.square.second)
                            .has_value();
                    },
                    kWait))
                return "the source does not show its frame number";
            sources.push_back(std::move(s));
        }
        return {};
    }

    bool inMirror(xcb_window_t top, const std::set<xcb_window_t>& old) { return top != d_.root() && !old.count(top); }

    std::string tool(const std::vector<std::string>& argv) {
        auto p = ChildProcess::start(argv, (dir_ / "tools.log").string());
        if (!p) return argv[0] + " cannot start";
        if (!waitFor([&] { return !p->running(); }, kWait)) return argv[0] + " did not end";
        return p->howItEnded() == "exit status 0" ? std::string() : argv[0] + " failed: " + p->howItEnded();
    }

    // The environment that reaches the loftwing started last.
    std::vector<std::string> loftwingEnvironment() const {
        return {"XDG_CONFIG_HOME=" + (home_ / "config").string(), "XDG_STATE_HOME=" + (home_ / "state").string(),
                "XDG_RUNTIME_DIR=" + (home_ / "runtime").string()};
    }

    // A command to the loftwing started last, waited for.
    std::string loftwingCommand(const std::string& command) {
        auto p = ChildProcess::start({"loftwing", command}, (dir_ / "tools.log").string(), false, -1,
                                     loftwingEnvironment());
        if (!p) return "loftwing " + command + " cannot start";
        if (!waitFor([&] { return !p->running(); }, kWait)) return "loftwing " + command + " did not end";
        return p->howItEnded() == "exit status 0" ? std::string()
                                                  : "loftwing " + command + " failed: " + p->howItEnded();
    }

    std::string startLoftwing(double rate, std::vector<ChildProcess>& mirrors, int repetition) {
        home_ = dir_ / ("loftwing-" + std::to_string(repetition) + "-" + std::to_string(++runs_));
        const fs::path& home = home_;
        fs::create_directories(home / "config" / "loftwing");
        // Its own runtime folder: the mark it leaves there while it keeps
        // applications' accessibility on belongs to this run alone.
        makePrivateFolder(home / "runtime");
        std::ofstream(home / "config" / "loftwing" / "defaults.json")
            << "{\"captureRate\": " << rate << ", \"debugLogging\": true}\n";
        log_ = home / "state" / "loftwing" / "loftwing.log";
        // MIRROR_BENCH_WRAPPER, for a profile: a command (words apart by
        // spaces) that runs loftwing, such as "valgrind --tool=callgrind".
        std::vector<std::string> argv;
        std::istringstream wrapper(std::getenv("MIRROR_BENCH_WRAPPER") ? std::getenv("MIRROR_BENCH_WRAPPER") : "");
        for (std::string word; wrapper >> word;) argv.push_back(word);
        const double launchWait = argv.empty() ? kWait : 20 * kWait;
        argv.push_back("loftwing");
        auto p = ChildProcess::start(argv, (home / "stderr.log").string(), false, -1, loftwingEnvironment());
        if (!p) return "loftwing cannot start";
        mirrors.push_back(std::move(*p));
        if (!waitFor(
                [&] {
                    return readFile(log_.string()).find("Launched successfully") != std::string::npos ||
                           !mirrors.back().running();
                },
                launchWait) ||
            !mirrors.back().running())
            return "loftwing did not launch (" + readFile((home / "stderr.log").string()) + ")";
        return {};
    }

    // A real XEmbed tray (trayer) on the bottom edge, right-aligned, away
    // from the sources; loftwing's icon goes into it.
    std::string startTray() {
        if (!onPath("trayer")) return "trayer is not installed (Debian: trayer), the tray that pins several copies";
        tray_ = ChildProcess::start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                     "--height", std::to_string(kTrayHeight), "--SetDockType", "true", "--transparent",
                                     "false", "--tint", "0x303030", "--distance", "0"},
                                    (dir_ / "trayer.log").string());
        if (!tray_ || !waitFor([&] { return d_.selectionOwner("_NET_SYSTEM_TRAY_S0") != XCB_WINDOW_NONE; }, kWait))
            return "trayer did not take the system tray within 30 s";
        return {};
    }

    // Opens loftwing's tray menu with a click on its icon and chooses the
    // fourth row, "Fissa «…»" (after "Informazioni su Loftwing", "Controlla
    // aggiornamenti" and a separator), which pins the window in front.
    std::string pinFromTray(pid_t program) {
        const Box strip{d_.width() - 400, d_.height() - kTrayHeight, 400, kTrayHeight};
        std::optional<std::pair<int, int>> icon;
        if (!waitFor([&] { return (icon = d_.redIn(strip)).has_value(); }, kWait))
            return "loftwing's icon did not show in the tray within 30 s";
        const auto before = d_.children();
        const std::set<xcb_window_t> old(before.begin(), before.end());
        if (std::string p = tool({"xdotool", "mousemove", "--sync", std::to_string(icon->first),
                                  std::to_string(icon->second), "click", "1"});
            !p.empty())
            return p;
        const auto menuOpen = [&] {
            for (xcb_window_t w : d_.children())
                if (!old.count(w) && d_.viewable(w) && d_.pidOf(w) == static_cast<std::uint32_t>(program)) return true;
            return false;
        };
        if (!waitFor(menuOpen, kWait)) return "a click on loftwing's tray icon opened no menu within 30 s";
        if (std::string p = tool({"xdotool", "key", "Down", "Down", "Down", "Return"}); !p.empty()) return p;
        if (!waitFor([&] { return !menuOpen(); }, kWait)) return "loftwing's tray menu did not close within 30 s";
        return tool({"xdotool", "mousemove", "2630", "1400"});
    }

    long logCount(const std::string& text) {
        const std::string log = readFile(log_.string());
        long n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    std::string startMirror(const Row& row, std::vector<Source>& sources, std::vector<ChildProcess>& mirrors,
                            int repetition) {
        if (row.mirror == Mirror::None) return {};
        if (row.mirror == Mirror::Loftwing) return startLoftwingCopies(row, sources, mirrors, repetition);
        const std::string log = (dir_ / ("mirror-" + std::to_string(repetition) + ".log")).string();
        const std::vector<std::string> argv = mirrorCommand(row, sources);
        auto p = ChildProcess::start(argv, log);
        if (!p) return argv[0] + " cannot start";
        mirrors.push_back(std::move(*p));
        return {};
    }

    // The floor's command line: each source's window and the part it shows.
    std::vector<std::string> floorCommand(const Row& row, const std::vector<Source>& sources, int width,
                                          int height) const {
        std::vector<std::string> argv = {(here_ / "floor_mirror").string()};
        const bool c = row.setup.cropped;
        if (c) argv.insert(argv.end(), {"--part", std::to_string(kCropX), std::to_string(kCropY)});
        for (const auto& s : sources)
            for (int v : {static_cast<int>(s.window), s.client.x + (c ? kCropX : 0), s.client.y + (c ? kCropY : 0),
                          c ? kCropWidth : width, c ? kCropHeight : height})
                argv.push_back(std::to_string(v));
        return argv;
    }

    // The command line of a mirror other than loftwing.
    std::vector<std::string> mirrorCommand(const Row& row, const std::vector<Source>& sources) const {
        const int width = row.setup.half ? kSourceWidth / 2 : kSourceWidth;
        const int height = row.setup.half ? kSourceHeight / 2 : kSourceHeight;
        switch (row.mirror) {
        case Mirror::Floor: return floorCommand(row, sources, width, height);
        case Mirror::GStreamer:
            return {"gst-launch-1.0",
                    "-q",
                    "ximagesrc",
                    "xid=" + std::to_string(sources.front().window),
                    "use-damage=false",
                    "show-pointer=false",
                    "!",
                    "video/x-raw,framerate=60/1",
                    "!",
                    "videoconvert",
                    "!",
                    "ximagesink",
                    "sync=false"};
        case Mirror::Ffplay: {
            const Box& b = sources.front().client;
            return {"ffplay",
                    "-hide_banner",
                    "-loglevel",
                    "error",
                    "-f",
                    "x11grab",
                    "-framerate",
                    "60",
                    "-video_size",
                    std::to_string(b.width) + "x" + std::to_string(b.height),
                    "-draw_mouse",
                    "0",
                    "-fflags",
                    "nobuffer",
                    "-i",
                    displayName_ + "+" + std::to_string(b.x) + "," + std::to_string(b.y),
                    "-an",
                    "-noborder",
                    "-left",
                    std::to_string(kPlaces[1][0]),
                    "-top",
                    std::to_string(kPlaces[1][1]),
                    "-window_title",
                    "ffplay mirror"};
        }
        case Mirror::None:
        case Mirror::Loftwing: break;
        }
        return {};
    }

    // One copy is pinned with the shortcut; while a window is pinned the
    // shortcut unpins it, so more copies are pinned from the tray menu, whose
    // "Fissa «…»" row pins the window in front.
    std::string startLoftwingCopies(const Row& row, std::vector<Source>& sources, std::vector<ChildProcess>& mirrors,
                                    int repetition) {
        const bool fromTray = sources.size() > 1;
        if (fromTray)
            if (std::string p = startTray(); !p.empty()) return p;
        if (std::string p = startLoftwing(row.captureRate, mirrors, repetition); !p.empty()) return p;
        // Pinned as a person does it: the source in front, then the
        // shortcut (Control + Super + P) or the menu; then another window
        // focused, so the copies come in front of their sources.
        const long pinned = logCount("pin: overlay created "), firstFrames = logCount("overlay: first frame ");
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (std::string p = pin(sources[i], pinned + long(i), fromTray, mirrors.back().pid()); !p.empty()) return p;
        if (std::string p = tool({"xdotool", "windowactivate", "--sync", std::to_string(cover_)}); !p.empty()) return p;
        if (!waitFor([&] { return logCount("overlay: first frame ") >= firstFrames + long(sources.size()); }, kWait))
            return "the copies in front show no frame (loftwing's log says no \"overlay: first frame\")";
        if (row.setup.half)
            if (std::string p = halveCopies(sources); !p.empty()) return p;
        if (row.setup.cropped)
            if (std::string p = cropCopy(); !p.empty()) return p;
        if (row.setup.opacity != 100)
            if (std::string p = setOpacity(row.setup.opacity); !p.empty()) return p;
        quietLog();
        return {};
    }

    // As a person crops the copy pinned last, with the command.
    std::string cropCopy() {
        const long before = logCount("overlay: crop wid=");
        const std::string region = std::to_string(kCropX) + "," + std::to_string(kCropY) + "," +
                                   std::to_string(kCropWidth) + "," + std::to_string(kCropHeight);
        auto p = ChildProcess::start({"loftwing", "--crop", region}, (home_ / "crop.log").string(), false, -1,
                                     loftwingEnvironment());
        if (!p) return "loftwing --crop cannot start";
        if (!waitFor([&] { return !p->running(); }, kWait)) return "loftwing --crop did not end";
        if (p->howItEnded() != "exit status 0")
            return "loftwing --crop failed: " + p->howItEnded() + " (" + readFile((home_ / "crop.log").string()) + ")";
        if (!waitFor([&] { return logCount("overlay: crop wid=") > before; }, kWait))
            return "loftwing --crop did not crop the copy (no \"overlay: crop\" in the log)";
        return {};
    }

    // As a person sets the opacity of the copy pinned last, with the command;
    // the program has set it when the command ends with status 0.
    std::string setOpacity(int percent) {
        auto p = ChildProcess::start({"loftwing", "--opacity", std::to_string(percent)},
                                     (home_ / "opacity.log").string(), false, -1, loftwingEnvironment());
        if (!p) return "loftwing --opacity cannot start";
        if (!waitFor([&] { return !p->running(); }, kWait)) return "loftwing --opacity did not end";
        if (p->howItEnded() != "exit status 0")
            return "loftwing --opacity failed: " + p->howItEnded() + " (" + readFile((home_ / "opacity.log").string()) +
                   ")";
        return {};
    }

    // Pins one source, with the tray menu or the shortcut, once `pinned`
    // copies were made before it.
    std::string pin(const Source& source, long pinned, bool fromTray, pid_t program) {
        const std::string window = std::to_string(source.window);
        if (std::string p = tool({"xdotool", "windowactivate", "--sync", window}); !p.empty()) return p;
        // Loftwing pins the window on top of the window manager's
        // stacking list, which follows the activation.
        const auto trayPid = tray_ ? std::optional<std::uint32_t>(tray_->pid()) : std::nullopt;
        if (!waitFor([&] { return d_.topClient(trayPid) == source.window; }, kWait))
            return "the window manager did not raise the source";
        // Loftwing learns of the activation from its own event stream,
        // the key press comes on another connection: give the first
        // a head start (nothing outside the program shows it is in).
        sleepFor(0.5);
        if (fromTray) {
            if (std::string p = pinFromTray(program); !p.empty()) return p;
        } else if (std::string p = tool({"xdotool", "key", "--clearmodifiers", "ctrl+super+p"}); !p.empty()) {
            return p;
        }
        if (!waitFor([&] { return logCount("pin: overlay created ") > pinned || logCount("togglePin: Unpinned ") > 0; },
                     kWait))
            return std::string(fromTray ? "the tray menu" : "the shortcut") +
                   " did not pin the source (loftwing's log says no \"pin: overlay created\")";
        if (logCount("togglePin: Unpinned ") > 0)
            return "loftwing's shortcut unpinned a window instead of pinning the source";
        return {};
    }

    // As a person drags each copy's resize grip (its bottom-right corner)
    // to half the size.
    std::string halveCopies(const std::vector<Source>& sources) {
        for (const auto& s : sources) {
            const Box& b = s.client;
            sleepFor(0.5);
            if (std::string p = tool({"xdotool",
                                      "mousemove",
                                      "--sync",
                                      std::to_string(b.x + b.width - 4),
                                      std::to_string(b.y + b.height - 4),
                                      "sleep",
                                      "0.3",
                                      "mousedown",
                                      "1",
                                      "mousemove",
                                      "--sync",
                                      std::to_string(b.x + b.width / 2 - 4),
                                      std::to_string(b.y + b.height / 2 - 4),
                                      "sleep",
                                      "0.2",
                                      "mouseup",
                                      "1",
                                      "mousemove",
                                      "2600",
                                      "1500"});
                !p.empty())
                return p;
        }
        return {};
    }

    // Quiet from here on: the log's writes are no part of a frame.
    void quietLog() {
        const fs::path prefs = log_.parent_path().parent_path().parent_path() / "config" / "loftwing" / "defaults.json";
        std::string text = readFile(prefs.string());
        const auto at = text.find("\"debugLogging\": true");
        if (at == std::string::npos) return;
        text.replace(at, std::strlen("\"debugLogging\": true"), "\"debugLogging\": false");
        std::ofstream(prefs.string() + ".new") << text;
        fs::rename(prefs.string() + ".new", prefs);
    }

    // One probe point per source: where a window the mirror added shows the
    // source's frame number, with that window in front there.
    std::string findCopies(const Row& row, std::vector<Source>& sources, const std::set<xcb_window_t>& old,
                           std::vector<ChildProcess>& mirrors, std::vector<FrameProbe::Point>& points) {
        bool moved = false;
        const bool found = waitFor([&] { return copiesShown(row, sources, old, points, moved); }, kWait);
        for (auto& m : mirrors)
            if (!m.running()) return "the mirror ended (" + m.howItEnded() + ")";
        if (!found)
            return "the copies do not show their sources in front within 30 s (" + std::to_string(points.size()) +
                   " of " + std::to_string(sources.size()) + " found)";
        if (row.setup.half && !halfSize(points)) return "the copy did not become half the size";
        if (row.setup.cropped && !croppedSize(points, old)) return "the copy did not become the cropped size";
        return {};
    }

    // One look for the copies: the probe points of those found; whether
    // there is one per source. GStreamer's window is first moved beside the
    // source (once; moved says so).
    bool copiesShown(const Row& row, const std::vector<Source>& sources, const std::set<xcb_window_t>& old,
                     std::vector<FrameProbe::Point>& points, bool& moved) {
        points.clear();
        for (xcb_window_t w : d_.children()) {
            if (old.count(w) || !d_.viewable(w)) continue;
            const auto b = d_.box(w);
            if (!b) continue;
            if (row.mirror == Mirror::GStreamer && !moved && b->x != kPlaces[1][0]) {
                // ximagesink's window goes where the window manager
                // puts it; beside the source, where it hides nothing.
                tool({"xdotool", "windowmove", "--sync", std::to_string(w), std::to_string(kPlaces[1][0]),
                      std::to_string(kPlaces[1][1])});
                moved = true;
                return false;
            }
            const auto square = d_.frameSquareIn(*b);
            if (!square || !inMirror(d_.topAt(square->first, square->second), old)) continue;
            points.push_back({square->first, square->second, sourceAt(sources, *square).stamps});
        }
        return points.size() == sources.size();
    }

    // The source whose window holds the point (the last one that does), or
    // else the first.
    static const Source& sourceAt(const std::vector<Source>& sources, std::pair<int, int> point) {
        const Source* of = &sources.front();
        for (const auto& s : sources)
            if (s.client.contains(point.first, point.second)) of = &s;
        return *of;
    }

    // A copy at half size shows the square at half its size: from its
    // centre, a number up to 16 pixels to the right, not 32.
    bool halfSize(const std::vector<FrameProbe::Point>& points) {
        for (const auto& p : points) {
            int reach = 0;
            for (int dx = 0; dx < FrameStamp::kSquareSize / 2; ++dx)
                if (FrameProbe::readOnce(d_.connection(), d_.root(), p.x + dx, p.y)) reach = dx;
            if (reach > FrameStamp::kSquareSize / 3) return false;
        }
        return true;
    }

    // The window in front at each probe point is the cropped size.
    bool croppedSize(const std::vector<FrameProbe::Point>& points, const std::set<xcb_window_t>& old) {
        for (const auto& p : points) {
            const xcb_window_t w = d_.topAt(p.x, p.y);
            const auto b = inMirror(w, old) ? d_.box(w) : std::nullopt;
            if (!b || b->width != kCropWidth || b->height != kCropHeight) return false;
        }
        return true;
    }

    static std::string straceSummary(const std::string& text) {
        // "% time seconds usecs/call calls errors syscall" lines, then "total".
        std::istringstream in(text);
        std::string line, total;
        std::vector<std::pair<long, std::string>> calls;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::vector<std::string> w;
            for (std::string s; f >> s;) w.push_back(s);
            if (w.size() < 5 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) continue;
            const std::string name = w.back();
            const long n = std::atol(w[3].c_str());
            if (name == "total") total = w[3];
            else calls.emplace_back(n, name);
        }
        if (total.empty()) return "strace counted nothing";
        std::sort(calls.rbegin(), calls.rend());
        std::string out = total + " (";
        for (std::size_t i = 0; i < calls.size() && i < 6; ++i)
            out += (i ? ", " : "") + calls[i].second + " " + std::to_string(calls[i].first);
        return out + ")";
    }

    BenchDisplay& d_;
    std::string displayName_;
    pid_t server_;
    fs::path here_, dir_;
    double seconds_;
    xcb_window_t cover_ = 0;
    std::optional<ChildProcess> tray_;  // for the rows that pin from the tray menu
    fs::path log_;
    fs::path home_;  // of the loftwing started last
    int runs_ = 0;
};

// --- The run ----------------------------------------------------------------------

struct Options {
    double seconds = 20;
    int repetitions = 3;
    bool idle = true, mirrors = true;
    std::string only;
};

// The command line's options; nothing, once the usage is printed, for a
// command line that is not one.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) o.seconds = std::atof(argv[++i]);
        else if (a == "--repetitions" && i + 1 < argc) o.repetitions = std::atoi(argv[++i]);
        else if (a == "--no-idle") o.idle = false;
        else if (a == "--idle-only") o.mirrors = false;
        else if (a == "--only" && i + 1 < argc) o.only = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: mirror_frame_bench [--seconds S] [--repetitions N] [--no-idle | --idle-only] "
                         "[--only NAME]\n"
                         "  S seconds per measurement (20), N interleaved repetitions (3); --only keeps the rows\n"
                         "  whose name contains NAME, with the baselines and the floor; --idle-only measures\n"
                         "  only loftwing idle.\n");
            return std::nullopt;
        }
    }
    return o;
}

// Xvfb on a display number it picks, named in displayName; nothing when it
// did not start (said on stderr) or no pipe could be made for its number.
std::optional<ChildProcess> startXvfb(const fs::path& dir, std::string& displayName) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    auto xvfb = ChildProcess::start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                                     "-nolisten", "tcp"},
                                    (dir / "xvfb.log").string(), false, fds[1]);
    close(fds[1]);
    char displayNumber[16] = {};
    pollfd p{fds[0], POLLIN, 0};
    if (!xvfb || poll(&p, 1, static_cast<int>(kWait * 1000)) <= 0 ||
        read(fds[0], displayNumber, sizeof displayNumber - 1) <= 0) {
        std::fprintf(stderr, "mirror_frame_bench: Xvfb did not start (%s)\n", (dir / "xvfb.log").c_str());
        return std::nullopt;
    }
    close(fds[0]);
    displayName = ":" + std::to_string(std::atoi(displayNumber));
    return xvfb;
}

// A session bus of the run's own, shared by every program it starts, as
// on a desktop: loftwing turns applications' accessibility on over it,
// and what that costs is part of what is measured. What the report says
// of the bus.
std::string startBus(const fs::path& dir, std::optional<ChildProcess>& bus) {
    if (!onPath("dbus-daemon")) return "no session bus: dbus-daemon is not installed (Debian: dbus-daemon)";
    // The services it starts keep their sockets in its runtime folder:
    // this run's, not the user's.
    const fs::path runtime = dir / "bus-runtime";
    makePrivateFolder(runtime);
    bus = ChildProcess::start({"dbus-daemon", "--session", "--nofork", "--print-address"},
                              (dir / "dbus-daemon.log").string(), true, -1, {"XDG_RUNTIME_DIR=" + runtime.string()});
    const std::string address = bus ? bus->firstLine(kWait) : std::string();
    if (address.empty())
        return "no session bus: dbus-daemon did not start (" + (dir / "dbus-daemon.log").string() + ")";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return "a session bus of its own";
}

// The rows the options keep: none with --idle-only; with --only, the
// baselines, the floors and the rows whose name holds the text.
std::vector<Row> chooseRows(const Options& options) {
    const Setup one{1, false, false}, half{1, false, true}, four{4, false, false}, still{1, true, false},
        cropped{1, false, false, true}, faint{1, false, false, false, 60};
    std::vector<Row> rows = {
        {"baseline (no mirror)", Mirror::None, one},
        {"baseline (no mirror)", Mirror::None, four},
        {"baseline (no mirror)", Mirror::None, still},
        {"floor", Mirror::Floor, one},
        {"Loftwing, capture rate 60", Mirror::Loftwing, one, 60},
        {"Loftwing, default rate 30", Mirror::Loftwing, one, 30},
        {"GStreamer ximagesrc ! ximagesink", Mirror::GStreamer, one},
        {"ffplay x11grab", Mirror::Ffplay, one},
        {"floor", Mirror::Floor, half},
        {"Loftwing, capture rate 60", Mirror::Loftwing, half, 60},
        {"floor", Mirror::Floor, cropped},
        {"Loftwing, capture rate 60", Mirror::Loftwing, cropped, 60},
        {"floor", Mirror::Floor, faint},
        {"Loftwing, capture rate 60", Mirror::Loftwing, faint, 60},
        {"floor", Mirror::Floor, four},
        {"Loftwing, capture rate 60", Mirror::Loftwing, four, 60},
        {"floor", Mirror::Floor, still},
        {"Loftwing, default rate 30", Mirror::Loftwing, still, 30},
    };
    if (!options.mirrors) rows.clear();
    const std::string& only = options.only;
    if (!only.empty())
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const Row& r) {
                                      return r.mirror != Mirror::None && r.mirror != Mirror::Floor &&
                                             r.name.find(only) == std::string::npos;
                                  }),
                   rows.end());
    return rows;
}

// One repetition of one row, said on stderr, into its outcome.
void runOnce(MirrorBench& bench, const Row& row, Outcome& o, int rep, int repetitions) {
    if (std::string why = MirrorBench::missing(row.mirror); !why.empty()) {
        o.problem = why;
        return;
    }
    Sample s;
    s.repetition = rep;
    const std::string problem = bench.run(row, s, rep);
    std::fprintf(stderr, "  %d/%d %s, %s: %s\n", rep + 1, repetitions, row.name.c_str(), row.setup.describe().c_str(),
                 problem.empty() ? "done" : problem.c_str());
    if (problem.empty()) o.samples.push_back(std::move(s));
    else {
        o.problem = problem;
        ++o.failures;
    }
}

// Every row, repetition after repetition.
std::vector<Outcome> runRows(MirrorBench& bench, const std::vector<Row>& rows, int repetitions) {
    std::vector<Outcome> outcomes(rows.size());
    for (int rep = 0; rep < repetitions; ++rep) {
        // Reversed in odd repetitions: what drifts within a repetition (the
        // machine's pace, what earlier rows left behind) then weighs on a
        // mirror and on its floor alike.
        for (std::size_t step = 0; step < rows.size(); ++step) {
            const std::size_t i = rep % 2 == 0 ? step : rows.size() - 1 - step;
            runOnce(bench, rows[i], outcomes[i], rep, repetitions);
        }
    }
    return outcomes;
}

// Each row's X server CPU less its baseline's in the same repetition;
// medians over the repetitions; latencies pooled. A ratio to the floor is
// the median of the repetitions' own ratios, each row against the floor
// of its repetition: the machine's pace drifts between repetitions, and
// the pair, run one after the other, shares it.
struct Summary {
    double own = NAN, server = NAN, frames = NAN, median = NAN, p95 = NAN, rss = NAN, wakes = NAN;
    std::map<int, std::pair<double, double>> byRepetition;  // own and X server CPU
};

bool sameSetup(const Row& row, const Setup& s) { return !(row.setup < s) && !(s < row.setup); }

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

const Outcome* baselineOf(const std::vector<Row>& rows, const std::vector<Outcome>& outcomes, const Setup& s) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mirror == Mirror::None && sameSetup(rows[i], s.baseline())) return &outcomes[i];
    return nullptr;
}

// The row's samples, its X server CPU less the baseline's (none for a
// baseline itself).
Summary summarise(const Row& row, const Outcome& o, const Outcome* base) {
    std::vector<double> own, server, frames, rss, latencies, wakes;
    Summary summary;
    for (const Sample& s : o.samples) {
        own.push_back(s.ownCpu);
        wakes.push_back(s.wakes);
        frames.push_back(s.frames);
        rss.push_back(s.rss);
        latencies.insert(latencies.end(), s.latencies.begin(), s.latencies.end());
        double b = row.mirror == Mirror::None ? 0 : NAN;
        if (base && row.mirror != Mirror::None)
            for (const Sample& bs : base->samples)
                if (bs.repetition == s.repetition) b = bs.serverCpu;
        server.push_back(s.serverCpu - b);
        summary.byRepetition[s.repetition] = {s.ownCpu, s.serverCpu - b};
    }
    summary.own = median(own);
    summary.server = median(server);
    summary.frames = median(frames);
    summary.median = 1000 * median(latencies);
    summary.p95 = 1000 * percentile(latencies, 0.95);
    summary.rss = median(rss);
    summary.wakes = median(wakes);
    return summary;
}

std::vector<Summary> summarise(const std::vector<Row>& rows, const std::vector<Outcome>& outcomes) {
    std::vector<Summary> summaries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!outcomes[i].samples.empty())
            summaries[i] = summarise(rows[i], outcomes[i], baselineOf(rows, outcomes, rows[i].setup));
    return summaries;
}

// Each repetition's value(row) / value(floor).
std::vector<double> pairedRatios(const Summary& row, const Summary& floor, bool withServer) {
    std::vector<double> ratios;
    for (const auto& [rep, cpu] : row.byRepetition) {
        auto f = floor.byRepetition.find(rep);
        if (f == floor.byRepetition.end()) continue;
        const double mine = cpu.first + (withServer ? cpu.second : 0);
        const double theirs = f->second.first + (withServer ? f->second.second : 0);
        if (theirs > 0 && std::isfinite(mine)) ratios.push_back(mine / theirs);
    }
    return ratios;
}

// A median with the range it was taken from: "1.3 (0.9–2.1)".
std::string withSpread(const std::vector<double>& values, int decimals) {
    if (values.empty()) return "–";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return number(median(values), decimals) + " (" + number(*low, decimals) + "–" + number(*high, decimals) + ")";
}

// The floor's summary for the setup (the last floor row with it), if any.
const Summary* floorOf(const std::vector<Row>& rows, const std::vector<Summary>& summaries, const Setup& setup) {
    const Summary* floor = nullptr;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k].mirror == Mirror::Floor && sameSetup(rows[k], setup)) floor = &summaries[k];
    return floor;
}

// One line of the table, for a row that ran at least once.
void printRow(const Row& r, const Outcome& o, const Summary& s, const Summary* floor, int repetitions) {
    const bool base = r.mirror == Mirror::None;
    const double sum = s.own + s.server;
    const std::vector<double> ownRatios = floor ? pairedRatios(s, *floor, false) : std::vector<double>{};
    const std::vector<double> sumRatios = floor ? pairedRatios(s, *floor, true) : std::vector<double>{};
    std::string each, eachServer;
    std::vector<double> servers;
    for (const auto& [rep, cpu] : s.byRepetition) {
        each += (each.empty() ? "" : " ") + number(cpu.first, 2);
        eachServer += (eachServer.empty() ? "" : " ") + number(cpu.second, 2);
        servers.push_back(cpu.second);
    }
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s ms | %s ms | %s | %s | %s |", r.name.c_str(),
                r.setup.describe().c_str(), base ? "–" : number(s.own, 2).c_str(),
                base ? (number(s.server, 2) + " raw").c_str() : withSpread(servers, 2).c_str(),
                base ? "–" : number(sum, 2).c_str(), base ? "–" : withSpread(ownRatios, 2).c_str(),
                base ? "–" : withSpread(sumRatios, 2).c_str(), number(s.frames, 1).c_str(),
                base ? "–" : number(s.wakes, 0).c_str(), number(s.median, 2).c_str(), number(s.p95, 2).c_str(),
                base ? "–" : number(s.rss, 0).c_str(), base ? "–" : each.c_str(), base ? "–" : eachServer.c_str());
    if (o.failures) std::printf(" %d of %d runs failed: %s", o.failures, repetitions, o.problem.c_str());
    std::printf("\n");
}

// The table of the rows, each with why it could not run where it could not.
void printRows(const std::vector<Row>& rows, const std::vector<Outcome>& outcomes,
               const std::vector<Summary>& summaries, int repetitions, double seconds) {
    if (!rows.empty()) {
        std::printf("\nMirrors of a %d × %d source, %d × %g s interleaved, medians (CPU in %% of one core; X server: "
                    "Xvfb above the baseline with the same sources and no mirror; in brackets the lowest and "
                    "highest repetition)\n\n",
                    kSourceWidth, kSourceHeight, repetitions, seconds);
        std::printf("| mirror | copies | own CPU | X server | sum | own ×floor | sum ×floor | frames shown/s | wakes/s "
                    "| latency median | latency p95 | RSS MiB | own CPU by repetition | X server by repetition |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const Outcome& o = outcomes[i];
        if (o.samples.empty()) {
            std::printf("| %s | %s | cannot run: %s | | | | | | | | | | | |\n", r.name.c_str(),
                        r.setup.describe().c_str(), o.problem.c_str());
            continue;
        }
        printRow(r, o, summaries[i], floorOf(rows, summaries, r.setup), repetitions);
    }
}

void printIdle(MirrorBench& bench, int repetitions, double seconds) {
    std::printf("\nLoftwing idle, medians of %d windows of %g s each (system calls of every thread during 10 s "
                "more, under strace)\n\n",
                repetitions, seconds);
    std::printf(
        "| loftwing with | capture rate | own CPU | own CPU by window | X server | wakes/s | CPU per other wake "
        "(median) | CPU per 0.35 s tick, timed (median) | tick, 10th–90th percentile | system calls per 10 s (most "
        "frequent) |\n|---|---|---|---|---|---|---|---|---|---|\n");
    // The frame rows' rate and the default: a still copy's cost must not
    // depend on the rate it would show frames at.
    bench.idle(false, 0, repetitions, 30);
    for (double rate : {60.0, 30.0}) {
        bench.idle(true, 0, repetitions, rate);
        bench.idle(true, 300, repetitions, rate);
    }
    bench.idle(true, 300, repetitions, 60, true);
}

// The bus's services end once it has gone: they are reaped here, for up to
// kWait.
void reapChildren() {
    for (const double until = monotonicSeconds() + kWait; monotonicSeconds() < until;) {
        const pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0) break;  // no children left
        if (ended == 0) sleepFor(0.05);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) return 2;
    const double seconds = options->seconds;
    const int repetitions = options->repetitions;
    if (!(seconds > 0) || repetitions < 1) return 2;
    // What the programs started here start in turn (the services the session
    // bus starts on demand) come back to this process when their parent
    // ends, to be reaped here at the end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    // The loftwing program of this build, before any other.
    setenv("PATH", (here.parent_path().string() + ":" + std::getenv("PATH")).c_str(), 1);

    char dirTemplate[] = "/tmp/loftwing-mirror-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const fs::path dir = dirTemplate;

    std::string displayName;
    std::optional<ChildProcess> xvfb = startXvfb(dir, displayName);
    if (!xvfb) return 1;
    setenv("DISPLAY", displayName.c_str(), 1);
    std::optional<ChildProcess> bus;
    const std::string busNote = startBus(dir, bus);
    xcb_connection_t* c = xcb_connect(displayName.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "mirror_frame_bench: cannot open %s\n", displayName.c_str());
        return 1;
    }
    auto openbox = ChildProcess::start({"openbox", "--sm-disable"}, (dir / "openbox.log").string());
    BenchDisplay display(c);
    MirrorBench bench(display, displayName, xvfb->pid(), here, dir, seconds);
    if (!openbox || !bench.startCover()) {
        std::fprintf(stderr, "mirror_frame_bench: the window manager (openbox) did not start\n");
        return 1;
    }

    const std::vector<Row> rows = chooseRows(*options);
    std::fprintf(stderr, "mirror_frame_bench: %d × %zu rows of %g s on %s, %s (files in %s)\n", repetitions,
                 rows.size(), seconds, displayName.c_str(), busNote.c_str(), dir.c_str());
    const std::vector<Outcome> outcomes = runRows(bench, rows, repetitions);

    std::printf("Display: Xvfb %s with openbox and %s.\n", displayName.c_str(), busNote.c_str());
    printRows(rows, outcomes, summarise(rows, outcomes), repetitions, seconds);
    std::fflush(stdout);

    if (options->idle && MirrorBench::missing(Mirror::Loftwing).empty()) printIdle(bench, repetitions, seconds);
    openbox->end();
    xvfb->end();
    if (bus) bus->end();
    reapChildren();
    xcb_disconnect(c);
    // The run's logs stay when something failed, for finding out why.
    const bool failed = std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.failures > 0; });
    if (failed) std::fprintf(stderr, "mirror_frame_bench: the logs of the runs are in %s\n", dir.c_str());
    else fs::remove_all(dir);
    return 0;
}
