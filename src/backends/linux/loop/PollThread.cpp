#include "backends/linux/loop/PollThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace loftwing {

PollThread::~PollThread() {
    stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool PollThread::start(std::function<void()> body) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return false;
    try {
        thread_ = std::thread(std::move(body));
    } catch (const std::system_error&) {
        ::close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    return true;
}

void PollThread::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    // Fails only when the counter is full, which wakes the thread as well.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

bool PollThread::poll(std::vector<pollfd>& fds) {
    while (::poll(fds.data(), fds.size(), -1) < 0)
        if (errno != EINTR) return false;
    if (fds[0].revents) takeWake();
    return true;
}

void PollThread::takeWake() {
    std::uint64_t count;
    [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
}

void PollThread::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    thread_.join();
}

}  // namespace loftwing
