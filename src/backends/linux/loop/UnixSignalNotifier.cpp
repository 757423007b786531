#include "backends/linux/loop/UnixSignalNotifier.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loftwing {

namespace {

// The write end for the handler; -1 while no notifier is installed.
volatile std::sig_atomic_t gSignalWriteFd = -1;

extern "C" void onUnixSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (gSignalWriteFd >= 0) (void)!::write(gSignalWriteFd, &byte, 1);
    errno = saved;
}

}  // namespace

std::unique_ptr<UnixSignalNotifier> UnixSignalNotifier::install(std::initializer_list<int> signalNumbers,
                                                                Handler onSignal, ReadableWatch& watch) {
    if (gSignalWriteFd >= 0) return nullptr;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return nullptr;
    std::unique_ptr<UnixSignalNotifier> n(
        new UnixSignalNotifier(fds[0], fds[1], std::vector<int>(signalNumbers), std::move(onSignal), watch));
    gSignalWriteFd = fds[1];
    struct sigaction sa {};
    sa.sa_handler = onUnixSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : signalNumbers) ::sigaction(s, &sa, nullptr);
    return n;
}

UnixSignalNotifier::UnixSignalNotifier(int readFd, int writeFd, std::vector<int> signalNumbers, Handler onSignal,
                                       ReadableWatch& watch)
    : readFd_(readFd),
      writeFd_(writeFd),
      signals_(std::move(signalNumbers)),
      onSignal_(std::move(onSignal)),
      watch_(watch),
      token_(watch.watch(readFd_, [this] { readSignals(); })) {}

UnixSignalNotifier::~UnixSignalNotifier() {
    for (int s : signals_) ::signal(s, SIG_DFL);
    gSignalWriteFd = -1;
    watch_.unwatch(token_);
    ::close(readFd_);
    ::close(writeFd_);
}

void UnixSignalNotifier::readSignals() {
    unsigned char buf[64];
    for (;;) {
        const ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal_) onSignal_(buf[i]);
    }
}

}  // namespace loftwing
