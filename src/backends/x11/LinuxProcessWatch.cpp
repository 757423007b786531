#include "backends/x11/LinuxProcessWatch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace loftwing {

namespace {

int openProcess(ProcessID pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Readable: the process has exited already.
bool hasExited(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace

LinuxProcessWatch::~LinuxProcessWatch() {
    for (auto& [pid, w] : watched_) {
        w.notifier.reset();
        ::close(w.fd);
    }
}

bool LinuxProcessWatch::watch(ProcessID pid) {
    if (pid <= 0) return false;
    {
        std::lock_guard lock(mutex_);
        if (watched_.count(pid)) return true;
    }
    const int fd = openProcess(pid);
    if (fd < 0) return false;
    Watched w;
    w.fd = fd;
    // A process that ended before it was watched (a zombie) is told of once, as the others.
    w.ended = hasExited(fd);
    if (!w.ended) {
        w.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(w.notifier.get(), &QSocketNotifier::activated, w.notifier.get(), [this, pid] { exited(pid); });
    }
    std::lock_guard lock(mutex_);
    watched_.emplace(pid, std::move(w));
    return true;
}

void LinuxProcessWatch::unwatch(ProcessID pid) {
    std::unique_lock lock(mutex_);
    auto it = watched_.find(pid);
    if (it == watched_.end()) return;
    Watched w = std::move(it->second);
    watched_.erase(it);
    lock.unlock();
    // This may run in the notifier's own signal (the owner is told of the
    // end and lets go): it goes once the loop is back.
    if (w.notifier) {
        w.notifier->setEnabled(false);
        w.notifier.release()->deleteLater();
    }
    ::close(w.fd);
}

std::optional<bool> LinuxProcessWatch::running(ProcessID pid) const {
    std::lock_guard lock(mutex_);
    auto it = watched_.find(pid);
    if (it == watched_.end()) return std::nullopt;
    // An end the loop has not handed out yet counts already: one poll of
    // the descriptor, which never blocks.
    return !it->second.ended && !hasExited(it->second.fd);
}

void LinuxProcessWatch::exited(ProcessID pid) {
    {
        std::lock_guard lock(mutex_);
        auto it = watched_.find(pid);
        if (it == watched_.end() || it->second.ended) return;
        it->second.ended = true;
        // Readable for good from now on: no more wake-ups.
        it->second.notifier->setEnabled(false);
    }
    if (ended_) ended_(pid);
}

}  // namespace loftwing
