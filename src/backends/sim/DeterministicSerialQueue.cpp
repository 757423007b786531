#include "backends/sim/DeterministicSerialQueue.h"

namespace loftwing {

namespace {
thread_local int tasksRunning = 0;
}

bool DeterministicSerialQueue::inTask() { return tasksRunning > 0; }

std::size_t DeterministicSerialQueue::runAll() {
    std::size_t n = 0;
    while (!tasks_.empty()) {
        Task t = std::move(tasks_.front());
        tasks_.pop_front();
        ++tasksRunning;
        t();
        --tasksRunning;
        ++n;
    }
    return n;
}

std::shared_ptr<SerialQueue> DeterministicQueueFactory::makeSerialQueue(QueueKind kind) {
    return makeLabelledQueue(queueLabel(kind));
}

std::shared_ptr<DeterministicSerialQueue> DeterministicQueueFactory::makeLabelledQueue(std::string label) {
    auto q = std::make_shared<DeterministicSerialQueue>(std::move(label));
    made_.push_back(q);
    return q;
}

std::vector<std::shared_ptr<DeterministicSerialQueue>> DeterministicQueueFactory::queues(
    const std::string& label) const {
    std::vector<std::shared_ptr<DeterministicSerialQueue>> out;
    for (const auto& q : made_)
        if (q->label() == label) out.push_back(q);
    return out;
}

std::size_t DeterministicQueueFactory::runAll() {
    std::size_t total = 0;
    for (bool ranSome = true; ranSome;) {
        ranSome = false;
        for (std::size_t i = 0; i < made_.size(); ++i) {  // a task may make a new queue
            auto q = made_[i];
            if (std::size_t n = q->runAll()) {
                total += n;
                ranSome = true;
            }
        }
    }
    return total;
}

}  // namespace loftwing
