#include "backends/linux/session/LinuxProcessWatch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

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

LinuxProcessWatch::LinuxProcessWatch(MainLoop& loop) : loop_(loop), alive_(std::make_shared<LinuxProcessWatch*>(this)) {
    // Without a thread nothing is watched: the callers poll instead.
    thread_.start([this, weak = std::weak_ptr<LinuxProcessWatch*>(alive_)] { wait(weak); });
}

LinuxProcessWatch::~LinuxProcessWatch() {
    alive_.reset();
    thread_.stop();
    for (auto& [pid, w] : watched_) ::close(w.fd);
    for (int fd : toClose_) ::close(fd);
}

void LinuxProcessWatch::setEnded(Ended ended) { ended_ = std::move(ended); }

bool LinuxProcessWatch::watch(ProcessID pid) {
    if (pid <= 0 || !thread_.started()) return false;
    {
        std::lock_guard lock(mutex_);
        if (watched_.count(pid)) return true;
    }
    const int fd = openProcess(pid);
    if (fd < 0) return false;
    Watched w;
    w.fd = fd;
    // A process that ended before it was watched (a zombie) is not told of:
    // running() answers false at once, and the caller looks.
    w.ended = hasExited(fd);
    {
        std::lock_guard lock(mutex_);
        w.serial = ++serials_;
        if (!watched_.emplace(pid, w).second) {
            ::close(fd);  // watched meanwhile by another thread
            return true;
        }
    }
    if (!w.ended) thread_.wake();
    return true;
}

void LinuxProcessWatch::unwatch(ProcessID pid) {
    std::lock_guard lock(mutex_);
    auto it = watched_.find(pid);
    if (it == watched_.end()) return;
    if (it->second.waited) {
        // The thread may be polling it: it closes it once its poll returns.
        toClose_.push_back(it->second.fd);
        thread_.wake();
    } else {
        ::close(it->second.fd);
    }
    watched_.erase(it);
}

std::optional<bool> LinuxProcessWatch::running(ProcessID pid) const {
    std::lock_guard lock(mutex_);
    auto it = watched_.find(pid);
    if (it == watched_.end()) return std::nullopt;
    // An end the loop has not handed out yet counts already.
    return !it->second.ended;
}

void LinuxProcessWatch::wait(const std::weak_ptr<LinuxProcessWatch*>& weak) {
    std::vector<pollfd> fds;
    std::vector<ProcessID> pids;  // by place in fds, after the wake's
    for (;;) {
        fds.assign(1, thread_.wakeDescriptor());
        pids.assign(1, 0);
        {
            std::lock_guard lock(mutex_);
            if (thread_.stopping()) return;
            for (int fd : toClose_) ::close(fd);
            toClose_.clear();
            for (auto& [pid, w] : watched_) {
                w.waited = !w.ended;
                if (!w.waited) continue;
                fds.push_back(pollfd{w.fd, POLLIN, 0});
                pids.push_back(pid);
            }
        }
        if (!thread_.poll(fds)) return;
        std::lock_guard lock(mutex_);
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto it = watched_.find(pids[i]);
            // Let go of meanwhile, or watched anew under another descriptor.
            if (it == watched_.end() || it->second.fd != fds[i].fd || it->second.ended) continue;
            it->second.ended = true;
            const ProcessID pid = pids[i];
            const std::uint64_t serial = it->second.serial;
            loop_.post([weak, pid, serial] {
                if (auto self = weak.lock()) (*self)->exited(pid, serial);
            });
        }
    }
}

void LinuxProcessWatch::exited(ProcessID pid, std::uint64_t serial) {
    {
        std::lock_guard lock(mutex_);
        auto it = watched_.find(pid);
        if (it == watched_.end() || it->second.serial != serial) return;
    }
    if (ended_) ended_(pid);
}

}  // namespace loftwing
