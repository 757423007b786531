#pragma once

#include <QSocketNotifier>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace loftwing {

// Turns SIGINT, SIGTERM and the like into a call on the Qt main thread. The
// handler only writes the signal number into a pipe (the one thing that is
// safe in a signal handler); a socket notifier on the other end calls
// onSignal from the event loop.
//
// One instance per process: the handler can reach only a process-wide write
// end, so that descriptor is the one static of the program.
class UnixSignalNotifier {
public:
    using Handler = std::function<void(int signalNumber)>;
    // Installs the handler for these signals. Nothing when the pipe cannot be made.
    static std::unique_ptr<UnixSignalNotifier> install(std::initializer_list<int> signalNumbers, Handler onSignal);
    ~UnixSignalNotifier();
    UnixSignalNotifier(const UnixSignalNotifier&) = delete;
    UnixSignalNotifier& operator=(const UnixSignalNotifier&) = delete;

private:
    UnixSignalNotifier(int readFd, int writeFd, std::vector<int> signalNumbers, Handler onSignal);
    void readSignals();

    int readFd_;
    int writeFd_;
    std::vector<int> signals_;  // their default handling comes back on destruction
    Handler onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace loftwing
