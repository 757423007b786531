#include "program/X11Environment.h"

#include "kestrin/L10n.h"
#include "loftwing/input/AXScroller.h"

namespace loftwing {

std::unique_ptr<XConnection> X11Environment::openDisplay(const std::string& display, std::string& message,
                                                         bool* reached) {
    std::string error;
    auto x = XConnection::open(display, error);
    if (reached) *reached = x != nullptr;
    if (!x) {
        message = L10n::format("%@. Loftwing funziona su un desktop X11; avvialo da uno (o su un display virtuale).",
                               {error});
        return nullptr;
    }
    if (std::string problem = x->windowManagerProblem(); !problem.empty()) {
        message = L10n::format("%@. Loftwing richiede un window manager EWMH (per esempio openbox) sul display.",
                               {problem});
        return nullptr;
    }
    return x;
}

X11Environment::X11Environment(std::unique_ptr<XConnection> connection)
    : x_(std::move(connection)),
      queues_(loop_),
      defaults_(FileDefaults::standardPath()),
      logFile_([] { return PrivateLogFile::standardLocation(); }),
      log_(defaults_, queues_, logFile_),
      pump_(*x_, &loop_),
      processes_(loop_),
      readable_(loop_),
      windowCache_(*x_, pump_),
      clients_(windowCache_, log_, &processes_),
      windowServer_(clients_),
      accessibility_(clients_, raised_),
      workspace_(clients_, raised_, pump_, loop_, system_.processIdentifier()),
      defaultCenter_(loop_),
      distributedCenter_(loop_),
      screens_(*x_, &pump_),
      application_(*x_, workspace_, system_.processIdentifier()),
      eventPoster_(loop_, {}, &log_),
      keyGrabber_(log_),
      capture_(*x_, pump_, loop_, queues_, clients_),
      panels_(*x_, pump_, loop_, screens_, capture_.extensions()),
      screenChanges_(*x_, pump_, loop_, defaultCenter_, log_),
      accessibleInput_(
          log_, loop_, [this]() -> SerialQueue& { return AXScroller::queue(runtime_); }, accessibility_),
      runtime_{.mainLoop = loop_,
               .queues = queues_,
               .defaults = defaults_,
               .log = log_,
               .windowServer = windowServer_,
               .accessibility = accessibility_,
               .workspace = workspace_,
               .defaultCenter = defaultCenter_,
               .distributedCenter = distributedCenter_,
               .system = system_,
               .permissions = permissions_,
               .screens = screens_,
               .application = application_,
               .eventTaps = &keyGrabber_,
               .statusBar = &statusBar_,
               .capture = &capture_,
               .panels = &panels_,
               .eventPoster = &eventPoster_} {
    // Unexpected X errors go to the debug log. (The connection goes with
    // this environment, after the log: nothing reports once the log is gone.)
    x_->errors().setLog(&log_);
    // A frame's damage and the copies' drawing leave together, at the end of the turn.
    x_->setFlushScheduler([this](std::function<void()> flush) { loop_.postLast(std::move(flush)); });
    windowServer_.setPingWatch(&pings_);
    // The panels' stacking reads the root's children again only when they changed.
    panels_.rootStack().setWindowCache(&windowCache_);
    // Activation requests carry a real server time, read on the poster's connection.
    workspace_.setServerClock([this] { return eventPoster_.serverTime(); });
    // Applications that ignore synthetic wheel events are scrolled through
    // accessibility instead, as the copy does where posting is not used.
    // That route needs the window's tree too: whether it is there is told
    // as for the other accessibility routes.
    eventPoster_.setAccessibilityScroll([this](ProcessID pid, WindowID window, double deltaY, Point point) {
        accessibleInput_.check(pid, window);
        AXScroller::scroll(runtime_, pid, window, deltaY, point);
    });
    // Whether a window takes the accessibility routes' input reaches the
    // core through the poster, on the main loop.
    accessibleInput_.setStatusSink(
        [this](const InputStatus& status) { loop_.post([this, status] { eventPoster_.reportInputStatus(status); }); });
    eventPoster_.setAccessibilityPress(
        [this](ProcessID pid, WindowID window, Point point) { accessibleInput_.press(pid, window, point); });
    eventPoster_.setAccessibilityWheel(
        [this](ProcessID pid, WindowID window, double deltaX, double deltaY, Point point) {
            accessibleInput_.scroll(pid, window, deltaX, deltaY, point);
        });
    eventPoster_.setAccessibilityBarWheel(
        [this](ProcessID pid, WindowID window, const AtspiTree::BarWheel& wheel, Point point) {
            accessibleInput_.scrollBar(pid, window, wheel, point);
        });
    screenChanges_.beforeAnnouncing = [this] { panels_.screensChanged(); };
}

X11Environment::~X11Environment() {
    // From here on a flush goes at once: the loop that ran them goes first.
    x_->setFlushScheduler(nullptr);
    // Tasks still waiting may hold core objects whose destructors use the
    // services; they go while the services are still there.
    loop_.discardPending();
}

}  // namespace loftwing
