#include "backends/x11/LinuxProcessWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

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

LinuxProcessWatch::LinuxProcessWatch(MainLoop& loop)
    : loop_(loop),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      alive_(std::make_shared<LinuxProcessWatch*>(this)) {
    if (wakeFd_ < 0) return;  // nothing is watched: the callers poll instead
    try {
        thread_ = std::thread([this, weak = std::weak_ptr<LinuxProcessWatch*>(alive_)] { wait(weak); });
    } catch (const std::system_error&) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

LinuxProcessWatch::~LinuxProcessWatch() {
    alive_.reset();
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeThread();
        thread_.join();
    }
    for (auto& [pid, w] : watched_) ::close(w.fd);
    for (int fd : toClose_) ::close(fd);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void LinuxProcessWatch::setEnded(Ended ended) { ended_ = std::move(ended); }

void LinuxProcessWatch::wakeThread() {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, which wakes the thread as well.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

bool LinuxProcessWatch::watch(ProcessID pid) {
    if (pid <= 0 || wakeFd_ < 0) return false;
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
    if (!w.ended) wakeThread();
    return true;
}

void LinuxProcessWatch::unwatch(ProcessID pid) {
    std::lock_guard lock(mutex_);
    auto it = watched_.find(pid);
    if (it == watched_.end()) return;
    if (it->second.waited) {
        // The thread may be polling it: it closes it once its poll returns.
        toClose_.push_back(it->second.fd);
        wakeThread();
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
        fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
        pids.assign(1, 0);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (int fd : toClose_) ::close(fd);
            toClose_.clear();
            for (auto& [pid, w] : watched_) {
                w.waited = !w.ended;
                if (!w.waited) continue;
                fds.push_back(pollfd{w.fd, POLLIN, 0});
                pids.push_back(pid);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) {
            std::uint64_t count;
            [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
        }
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
