#pragma once

#include <poll.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace loftwing {

// A thread that waits in poll() on its owner's descriptors and on an eventfd
// of its own, by which the owner wakes it when the set changes or the thread
// is to end. The body polls wakeDescriptor() and the owner's descriptors
// through poll(), and returns once stopping() holds.
class PollThread {
public:
    PollThread() = default;
    ~PollThread();
    PollThread(const PollThread&) = delete;
    PollThread& operator=(const PollThread&) = delete;

    // False where no eventfd or no thread can be had: nothing runs then.
    bool start(std::function<void()> body);
    bool started() const { return thread_.joinable(); }
    // Makes the body's poll return.
    void wake();
    pollfd wakeDescriptor() const { return pollfd{wakeFd_, POLLIN, 0}; }
    // Waits until one of fds (wakeDescriptor() first) is ready, and takes
    // the wake. False when the poll fails.
    bool poll(std::vector<pollfd>& fds);
    bool stopping() const { return stopping_.load(); }
    // Tells the body to end, wakes it and waits until it has.
    void stop();

private:
    void takeWake();

    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace loftwing
