// The floating copy's frame pipeline, measured: a 1280 × 720 window that
// repaints all of itself 60 times a second (and one that changes once a
// second) is mirrored by a real copy (WindowOverlay on the X11 capture and
// panel), and the benchmark reports
//
// - our process's CPU time per mirrored frame and as a share of the wall
//   clock (getrusage: user + system, every thread), while nothing else is
//   measured;
// - the damage-to-screen latency: from the report of the first change of the
//   source that a frame shows (the DamageNotify reaching our process) to the
//   end of the repaint that draws the frame (the server done with it, one
//   round trip later), the wait for the minimum frame interval included;
//   measured in a second run (at most 5 s), since the round trip it adds
//   would count as CPU.
//
// It starts its own Xvfb and openbox and ends them; the source window is a
// process of its own (overlay_bench_source, next to this program). Xvfb
// draws on the CPU in its own process, which is not counted here.
//
//   overlay_frame_bench [SECONDS]      (default 10 per measurement)
#include "backends/x11/X11Environment.h"
#include "backends/x11/X11Panel.h"
#include "backends/x11/XReply.h"
#include "loftwing/Preferences.h"
#include "loftwing/WindowOverlay.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace loftwing;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// --- Child processes, ended by their pid ------------------------------------

pid_t spawn(const std::vector<std::string>& argv, int keepFd = -1) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    execvp(args[0], args.data());
    _exit(127);
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// --- The Qt loop -------------------------------------------------------------

void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()>& cond, double seconds) {
    const double until = now() + seconds;
    while (!cond()) {
        if (now() > until) return false;
        runFor(0.01);
    }
    return true;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// --- One measurement ------------------------------------------------------------

struct Scenario {
    const char* source;
    double interval;  // between the source's repaints
    double captureRate;
    bool scaled;      // the copy resized to half the source's size
};

struct Result {
    double framesPerSecond = 0, cpuPercent = 0, cpuPerFrameMicros = 0, latencyMedian = 0, latencyP95 = 0;
    std::size_t latencySamples = 0;
};

std::optional<xcb_window_t> findWindow(X11Environment& env, const std::string& name) {
    auto snap = env.clients().snapshot();
    if (!snap) return std::nullopt;
    for (const auto& w : snap->windows)
        if (w.name == name && w.viewable) return w.id;
    return std::nullopt;
}

std::optional<Result> measure(X11Environment& env, const std::string& sourceProgram,
                              const Scenario& s, double seconds) {
    Runtime& rt = env.runtime();
    rt.defaults.setObject(PreferenceKey::captureRate, Value(s.captureRate));
    const pid_t source = spawn({sourceProgram, "1280", "720", std::to_string(s.interval)});
    std::optional<xcb_window_t> window;
    if (!runUntil([&] { return (window = findWindow(env, "Loftwing bench source")).has_value(); }, 10)) {
        std::fprintf(stderr, "overlay_frame_bench: the source window did not come\n");
        end(source);
        return std::nullopt;
    }
    // Brought to the front as the tracker does it, until its stream runs
    // (the lookup made at creation does not start one).
    auto overlay = WindowOverlay::create(rt, *window, source);
    double lastAsked = 0;
    if (!runUntil(
            [&] {
                if (now() - lastAsked >= 0.35) {
                    overlay->bringToFront();
                    lastAsked = now();
                }
                return overlay->framesReceived() > 0;
            },
            10)) {
        std::fprintf(stderr, "overlay_frame_bench: the copy shows no frame\n");
        end(source);
        return std::nullopt;
    }
    auto& panel = dynamic_cast<X11Panel&>(overlay->panel());
    if (s.scaled) {
        // As a person drags the resize grip to half the size.
        const Rect f = panel.frame();
        InputEvent down;
        down.type = EventType::LeftMouseDown;
        down.locationInWindow = {f.width() - 5, 5};
        auto& grip = *dynamic_cast<OverlayCanvasView&>(*panel.contentView()).resizeGrip;
        grip.onResizeBegin(down);
        InputEvent dragged = down;
        dragged.type = EventType::LeftMouseDragged;
        dragged.locationInWindow = {f.width() / 2 - 5, 5 + f.height() / 2};
        grip.onResizeDrag(dragged);
        grip.onResizeEnd();
    }
    runFor(1.0);  // settle

    Result r;
    const std::int64_t frames0 = overlay->framesReceived();
    const double cpu0 = cpuSeconds(), wall0 = now();
    runFor(seconds);
    const double cpu = cpuSeconds() - cpu0, wall = now() - wall0;
    const auto frames = static_cast<double>(overlay->framesReceived() - frames0);
    r.framesPerSecond = frames / wall;
    r.cpuPercent = 100 * cpu / wall;
    r.cpuPerFrameMicros = frames > 0 ? 1e6 * cpu / frames : 0;

    // Each frame handed out is drawn by the repaint it causes; the repaint
    // is done once the server answers the next request.
    std::vector<double> latencies;
    std::deque<TimePoint> shownChanges;
    env.capture().onFrameDelivered = [&](xcb_window_t, TimePoint firstChangeAt) { shownChanges.push_back(firstChangeAt); };
    xcb_connection_t* c = env.connection().connection();
    panel.afterRepaint = [&] {
        if (shownChanges.empty()) return;
        XReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        latencies.push_back(rt.mainLoop.now() - shownChanges.front());
        shownChanges.pop_front();
    };
    runFor(std::min(seconds, 5.0));
    panel.afterRepaint = nullptr;
    env.capture().onFrameDelivered = nullptr;
    std::sort(latencies.begin(), latencies.end());
    r.latencySamples = latencies.size();
    if (!latencies.empty()) {
        r.latencyMedian = 1000 * latencies[latencies.size() / 2];
        r.latencyP95 = 1000 * latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    }
    overlay->hideOverlay();
    overlay.reset();
    end(source);
    runFor(0.3);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: overlay_frame_bench [SECONDS]\n");
        return 2;
    }
    const std::string here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string sourceProgram = here + "/overlay_bench_source";

    // A display and a window manager of our own, and preferences and a log
    // in a folder of our own.
    char dir[] = "/tmp/loftwing-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (std::string(dir) + "/state").c_str(), 1);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                             fds[1]);
    close(fds[1]);
    char number[16] = {};
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0 || read(fds[0], number, sizeof number - 1) <= 0) {
        std::fprintf(stderr, "overlay_frame_bench: Xvfb did not start\n");
        end(xvfb);
        return 1;
    }
    close(fds[0]);
    const std::string display = ":" + std::to_string(std::atoi(number));
    setenv("DISPLAY", display.c_str(), 1);
    const pid_t openbox = spawn({"openbox"});
    std::unique_ptr<XConnection> x;
    std::string problem;
    for (int i = 0; i < 200 && !x; ++i) {
        x = X11Environment::openDisplay(display, problem);
        if (!x) usleep(50000);
    }
    int status = 0;
    if (!x) {
        std::fprintf(stderr, "overlay_frame_bench: %s\n", problem.c_str());
        status = 1;
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
        int qargc = 1;
        char* qargv[] = {argv[0], nullptr};
        QApplication app(qargc, qargv);
        X11Environment env(std::move(x));
        const Scenario scenarios[] = {
            {"1280x720, 60 fps", 1.0 / 60, 60, false},
            {"1280x720, 60 fps", 1.0 / 60, 60, true},
            {"1280x720, 60 fps", 1.0 / 60, 30, false},
            {"1280x720, static (1 change/s)", 1.0, 60, false},
        };
        std::printf("Floating copy frame pipeline, %g s per measurement (Xvfb's own CPU not counted)\n\n", seconds);
        std::printf("| source | copy | capture rate | frames/s | CPU (our process) | CPU per frame | latency median | latency p95 |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (const Scenario& s : scenarios) {
            auto r = measure(env, sourceProgram, s, seconds);
            if (!r) {
                std::printf("| %s | %s | %g | failed | | | | |\n", s.source, s.scaled ? "640x360" : "1:1", s.captureRate);
                status = 1;
                continue;
            }
            std::printf("| %s | %s | %g | %.1f | %.2f %% | %.0f µs | %.2f ms | %.2f ms |\n", s.source,
                        s.scaled ? "640x360 (bilinear)" : "1:1", s.captureRate, r->framesPerSecond, r->cpuPercent,
                        r->cpuPerFrameMicros, r->latencyMedian, r->latencyP95);
            std::fflush(stdout);
        }
    }
    end(openbox);
    end(xvfb);
    std::filesystem::remove_all(dir);
    return status;
}
