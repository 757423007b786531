#pragma once

#include "backends/linux/loop/ReadableWatch.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace loftwing {

// Turns SIGINT, SIGTERM and the like into a call on the Qt main thread. The
// handler only writes the signal number into a pipe (the one thing that is
// safe in a signal handler); the readable watch waits on the other end and
// calls onSignal on the main loop.
//
// One instance per process: the handler can reach only a process-wide write
// end, so that descriptor is the one static of the program.
class UnixSignalNotifier {
public:
    using Handler = std::function<void(int signalNumber)>;
    // Installs the handler for these signals. Nothing when the pipe cannot be made.
    static std::unique_ptr<UnixSignalNotifier> install(std::initializer_list<int> signalNumbers, Handler onSignal,
                                                       ReadableWatch& watch);
    ~UnixSignalNotifier();
    UnixSignalNotifier(const UnixSignalNotifier&) = delete;
    UnixSignalNotifier& operator=(const UnixSignalNotifier&) = delete;

private:
    UnixSignalNotifier(int readFd, int writeFd, std::vector<int> signalNumbers, Handler onSignal, ReadableWatch& watch);
    void readSignals();

    int readFd_;
    int writeFd_;
    std::vector<int> signals_;  // their default handling comes back on destruction
    Handler onSignal_;
    ReadableWatch& watch_;
    ReadableWatch::Token token_;
};

}  // namespace loftwing
