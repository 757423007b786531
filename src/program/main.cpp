// The loftwing program: pins windows of other applications on the X11
// desktop it is started on.
//
// Given a command (--toggle, --list, ...), it sends it to the program that
// runs on this display and ends. Otherwise it checks the display and the
// window manager before anything else, so that a missing display or window
// manager gives one clear sentence and a non-zero exit status instead of a
// toolkit's abort. Then it takes the runtime of
// the X11 environment, launches the application delegate and runs the Qt event
// loop until SIGINT, SIGTERM or a quit request, shutting down through the
// delegate each time.
#include "backends/linux/atspi/AccessibilityStatusSwitch.h"
#include "backends/linux/atspi/AtspiTree.h"
#include "backends/linux/loop/UnixSignalNotifier.h"
#include "backends/linux/session/InstanceChannel.h"
#include "backends/linux/session/InstanceServer.h"
#include "backends/linux/session/LinuxSystemInfo.h"
#include "backends/linux/session/SessionEnvironment.h"
#include "backends/linux/shell/QtShellApplication.h"
#include "backends/posix/UserLanguage.h"
#include "backends/x11/connection/DisplayLossExit.h"
#include "kestrin/L10n.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/commands/CommandLine.h"
#include "loftwing/commands/InstanceCommands.h"
#include "loftwing/overlay/WindowOverlayFactory.h"
#include "program/InstanceCommandClient.h"
#include "program/X11Environment.h"
#include "program/X11SettingsWindows.h"
#include "program/X11ShellParts.h"
#ifdef LOFTWING_WAYLAND_LAYER
#include "backends/wayland/connection/WaylandCompositor.h"
#endif

#include <QApplication>
#include <QtGui/qguiapplication_platform.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitNoDesktop = 3;
constexpr int kExitNoAnswer = 5;
constexpr double kRequestSeconds = 10;

// The commands' answers ("list" makes one as long as InstanceCommands allows)
// go back over the single-instance channel as one line of it.
static_assert(loftwing::InstanceChannel::maxLine == loftwing::InstanceCommands::maxLineBytes,
              "the commands' answers fit the channel's lines");

// Does what a command line other than a plain run asks for: the exit status;
// nothing for a run.
std::optional<int> actOn(const loftwing::CommandLine::Parsed& arguments) {
    switch (arguments.action) {
    case loftwing::CommandLine::Action::Version: {
        const loftwing::BundleInfo bundle = loftwing::LinuxSystemInfo().mainBundle();
        std::printf("%s %s\n", bundle.name.c_str(), bundle.shortVersion.c_str());
        return 0;
    }
    case loftwing::CommandLine::Action::Help: loftwing::CommandLine::printUsage(stdout); return 0;
    case loftwing::CommandLine::Action::Usage:
        std::fputs(loftwing::CommandLine::usageError(arguments.problem).c_str(), stderr);
        return loftwing::CommandLine::kExitUsage;
    case loftwing::CommandLine::Action::Command: {
        const loftwing::CommandLine::Outcome outcome = loftwing::InstanceCommandClient::send(arguments,
                                                                                             kRequestSeconds);
        std::fputs(outcome.out.c_str(), stdout);
        std::fputs(outcome.err.c_str(), stderr);
        return outcome.status;
    }
    case loftwing::CommandLine::Action::Run: break;
    }
    return std::nullopt;
}

// The X display; nothing, once the reason is printed, without one.
std::unique_ptr<loftwing::XConnection> openDisplay(bool wayland) {
    std::string problem;
    bool reached = false;
    std::unique_ptr<loftwing::XConnection> x = loftwing::X11Environment::openDisplay("", problem, &reached);
    if (!x && wayland && !reached) {
        std::fprintf(stderr, "loftwing: %s\n",
                     loftwing::L10n::text("questa \u00e8 una sessione Wayland senza display X; Loftwing richiede una "
                                          "sessione X11 (o XWayland, per le applicazioni X11 che vi girano)")
                         .c_str());
        return nullptr;
    }
    if (!x) std::fprintf(stderr, "loftwing: %s\n", problem.c_str());
    return x;
}

// One program per display: a program started while another runs asks it
// to show its icon again and ends (the exit status). Without a usable
// runtime folder it runs on, without the channel (channelProblem says why).
std::optional<int> claimDisplay(std::unique_ptr<loftwing::InstanceChannel>& channel, std::string& channelProblem) {
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    const char* displayName = std::getenv("DISPLAY");
    auto where = loftwing::InstanceChannel::locate(runtimeFolder ? runtimeFolder : "", displayName ? displayName : "",
                                                   channelProblem);
    if (!where) return std::nullopt;
    channel = loftwing::InstanceChannel::claim(*where, channelProblem);
    if (channel || !channelProblem.empty()) return std::nullopt;
    std::string why;
    const auto answer = loftwing::InstanceChannel::request(where->socketPath, "reopen", kRequestSeconds, why);
    if (answer && *answer == "ok") return 0;
    std::fprintf(
        stderr, "loftwing: %s\n",
        loftwing::L10n::format("un altro loftwing \u00e8 in esecuzione su questo display ma non ha accettato la "
                               "richiesta di riapertura: %@",
                               {answer ? *answer : why})
            .c_str());
    return kExitNoAnswer;
}

// A write to a socket whose other end has gone (the X server's, the
// session bus's, a command client's) fails with EPIPE instead of ending the
// program with SIGPIPE, so that losing the display ends it with its own
// status whichever way the server went. A handler that does nothing rather
// than SIG_IGN: programs started from here get the default back at exec.
void failBrokenPipeWrites() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

// What the log is told of the session at the start.
void logSession(loftwing::DebugLog& log, const loftwing::SessionEnvironment::Outcome& session,
                const std::string& channelProblem, bool wayland) {
    if (!session.sessionBus)
        wplog(log, "D-Bus: no session bus (DBUS_SESSION_BUS_ADDRESS is unset and there is no $XDG_RUNTIME_DIR/bus); "
                   "none is started, and accessibility through AT-SPI is off");
    if (!channelProblem.empty())
        wplog(log, "Single-instance channel off: " + channelProblem +
                       "; a second loftwing on this display will not find this one");
    if (wayland)
        wplog(log, "Wayland session: running on XWayland (DISPLAY=" + loftwing::SessionEnvironment::value("DISPLAY") +
                       "); only X11 applications can be pinned");
    if (!session.runtimeFallback.empty())
        wplog(log, "XDG_RUNTIME_DIR is unset; using the private folder " + session.runtimeFallback);
}

#ifdef LOFTWING_WAYLAND_LAYER
// The debug log's sentence on the compositor the Wayland session runs, and
// why the X11 backend runs on it. Asked before anything connects to
// XWayland, whose start-up the compositor attends to first.
std::string describeWaylandCompositor() {
    std::string error;
    const std::unique_ptr<loftwing::WaylandConnection> connection = loftwing::WaylandConnection::open("", error);
    if (!connection) return "Wayland compositor: " + error + "; the X11 backend runs on XWayland";
    const loftwing::WaylandCompositor compositor = loftwing::WaylandCompositor::identify(connection->globals());
    return "Wayland compositor: " + compositor.name() +
           (compositor.evidence.empty() ? std::string() : " (it offers " + compositor.evidence + ")") +
           (compositor.family == loftwing::WaylandCompositor::Family::KWin
                ? "; its native backend is not complete yet, so the X11 backend runs on XWayland"
                : "; there is no native backend for it, so the X11 backend runs on XWayland");
}
#endif

}  // namespace

int main(int argc, char** argv) {
    failBrokenPipeWrites();
    // The user's language for every text, --help and the commands' messages too.
    loftwing::UserLanguage::apply();
    // Before any library reads the environment: see the functions.
    loftwing::AtspiTree::prepareProcessEnvironment();
    const loftwing::SessionEnvironment::Outcome session = loftwing::SessionEnvironment::prepare();
    const loftwing::CommandLine::Parsed arguments = loftwing::CommandLine::parse(
        std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> done = actOn(arguments)) return *done;

    // A Wayland session runs X11 applications on XWayland, and only those can be pinned.
    const bool wayland = !loftwing::SessionEnvironment::value("WAYLAND_DISPLAY").empty();
    std::string compositor;
#ifdef LOFTWING_WAYLAND_LAYER
    if (wayland) compositor = describeWaylandCompositor();
#endif
    std::unique_ptr<loftwing::XConnection> x = openDisplay(wayland);
    if (!x) return kExitNoDesktop;

    std::string channelProblem;
    std::unique_ptr<loftwing::InstanceChannel> channel;
    if (const std::optional<int> done = claimDisplay(channel, channelProblem)) return *done;

    // The backend is X11 through and through; Qt must use it too.
    qputenv("QT_QPA_PLATFORM", "xcb");
    loftwing::QtShellApplication app(argc, argv);
    QApplication::setApplicationName("Loftwing");
    QApplication::setQuitOnLastWindowClosed(false);

    // The tree inside other applications' windows, for accessibility
    // scrolling. Declared before the environment so that it outlives the
    // accessibility queue that uses it.
    loftwing::AtspiTree inWindowTree;
    loftwing::X11Environment env(std::move(x));
    env.accessibility().setInWindowTree(&inWindowTree);
    loftwing::Runtime& runtime = env.runtime();
    logSession(env.log(), session, channelProblem, wayland);
    if (!compositor.empty()) wplog(env.log(), compositor);
    // Applications expose their accessibility tree (which the copies' clicks
    // and scrolling use for browsers and Qt programs) while this lives; what
    // was set before comes back when it goes, after the main loop.
    loftwing::AccessibilityStatusSwitch accessibilityOn(env.log());
    auto* qtX11 = app.nativeInterface<QNativeInterface::QX11Application>();
    loftwing::DisplayLossExit displayLoss(env.connection().connection(), qtX11 ? qtX11->connection() : nullptr);
    // The channel's socket goes with the program however it ends on a lost
    // display (the lock goes with the process by itself).
    if (channel) displayLoss.beforeExit([socket = channel->location().socketPath] { ::unlink(socket.c_str()); });

    // The floating copies, on the runtime's capture and panels.
    loftwing::WindowOverlayFactory overlays(runtime);
    loftwing::X11ShellParts shell(env.log());
    std::shared_ptr<loftwing::AppDelegate> delegate = loftwing::AppDelegate::create(runtime, overlays, shell);
    // The settings and About windows that the shell parts open.
    auto settingsWindows = std::make_unique<loftwing::X11SettingsWindows>(env, shell, delegate);

    std::weak_ptr<loftwing::AppDelegate> weak = delegate;
    std::unique_ptr<loftwing::InstanceServer> instanceServer;
    if (channel) {
        instanceServer = std::make_unique<loftwing::InstanceServer>(std::move(channel), env.log(), env.readableWatch());
        for (auto& [request, handler] : loftwing::InstanceCommands::table(weak)) instanceServer->on(request, handler);
    }
    env.application().willTerminate = [weak] {
        if (auto d = weak.lock()) d->applicationWillTerminate();
    };
    env.events().onConnectionLost = [&env] {
        loftwing::DisplayLossExit::report();
        env.application().terminateWithStatus(loftwing::DisplayLossExit::kStatus);
    };
    auto signalWatch = loftwing::UnixSignalNotifier::install(
        {SIGINT, SIGTERM}, [&env](int) { env.application().terminate(); }, env.readableWatch());
    if (!signalWatch)
        std::fprintf(stderr, "loftwing: %s\n",
                     loftwing::L10n::text("impossibile sorvegliare SIGINT e SIGTERM").c_str());

    runtime.mainLoop.post([weak] {
        if (auto d = weak.lock()) d->applicationDidFinishLaunching();
    });
    const int status = QApplication::exec();
    // Whether the setting stays on for the next sessions, as the user last chose.
    accessibilityOn.keepOnAtExit(runtime.defaults.boolForKey(loftwing::PreferenceKey::keepDesktopAccessibilityOn));
    // The delegate goes before the services it uses; the environment, going
    // last, lets the log's queue write what shutdown logged.
    settingsWindows.reset();
    delegate.reset();
    displayLoss.disarm();
    return status;
}
