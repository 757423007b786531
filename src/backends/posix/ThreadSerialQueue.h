#pragma once

#include "platform/base/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace loftwing {

// A serial queue backed by one worker thread. Destruction runs what is queued,
// then joins the thread.
class ThreadSerialQueue : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string label);
    ~ThreadSerialQueue() override;
    void async(Task task) override;
    const std::string& label() const override { return label_; }
    // Blocks until every task queued before the call has run.
    void waitUntilIdle();

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

class ThreadQueueFactory : public QueueFactory {
public:
    std::shared_ptr<SerialQueue> makeSerialQueue(QueueKind kind) override {
        return std::make_shared<ThreadSerialQueue>(queueLabel(kind));
    }
};

}  // namespace loftwing
