#include "backends/x11/connection/DisplayLossExit.h"

#include "kestrin/L10n.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>

namespace loftwing {

namespace {

std::atomic<xcb_connection_t*> ourConnection{nullptr};
std::atomic<xcb_connection_t*> qtConnection{nullptr};
std::atomic<bool> reported{false};
QtMessageHandler previousHandler = nullptr;
// Set once, before the connections can break; read by the exit handler.
std::function<void()> lastWords;
// The sentence in the user's language, looked up before the connections can
// break: the exit handler may run after the catalogues' own objects have
// gone. A plain array, which no destructor takes away before it.
char sentence[512] = "loftwing: the connection to the X display was lost\n";

void lookUpSentence() {
    const std::string line = "loftwing: " + L10n::text("la connessione al display X \u00e8 stata persa") + "\n";
    if (line.size() < sizeof sentence) std::memcpy(sentence, line.c_str(), line.size() + 1);
}

bool broken(const std::atomic<xcb_connection_t*>& c) {
    xcb_connection_t* connection = c.load();
    return connection && xcb_connection_has_error(connection) != 0;
}

void exitWithOurStatus() {
    if (!broken(ourConnection) && !broken(qtConnection)) return;
    DisplayLossExit::report();
    if (lastWords) lastWords();
    std::fflush(stderr);
    _exit(DisplayLossExit::kStatus);
}

// Qt's "The X11 connection broke ..." is ours to say, in our words.
void holdBackQtsWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("The X11 connection broke"))) return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    const QString line = qFormatLogMessage(type, context, message);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

DisplayLossExit::DisplayLossExit(xcb_connection_t* ours, xcb_connection_t* qts) {
    lookUpSentence();
    ourConnection = ours;
    qtConnection = qts;
    static bool registered = false;
    if (!registered) std::atexit(exitWithOurStatus);
    registered = true;
    previousHandler = qInstallMessageHandler(holdBackQtsWarning);
}

DisplayLossExit::~DisplayLossExit() { disarm(); }

void DisplayLossExit::disarm() {
    ourConnection = nullptr;
    qtConnection = nullptr;
}

void DisplayLossExit::beforeExit(std::function<void()> work) { lastWords = std::move(work); }

void DisplayLossExit::report() {
    if (!reported.exchange(true)) std::fputs(sentence, stderr);
}

}  // namespace loftwing
