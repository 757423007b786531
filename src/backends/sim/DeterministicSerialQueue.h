#pragma once

#include "platform/base/SerialQueue.h"

#include <deque>
#include <map>
#include <vector>

namespace loftwing {

// A serial queue for tests: tasks wait until the test runs them.
class DeterministicSerialQueue : public SerialQueue {
public:
    explicit DeterministicSerialQueue(std::string label) : label_(std::move(label)) {}
    void async(Task task) override { tasks_.push_back(std::move(task)); }
    const std::string& label() const override { return label_; }
    // Runs queued tasks, including those they queue, until none is left.
    // Returns how many ran.
    std::size_t runAll();
    std::size_t pendingCount() const { return tasks_.size(); }
    // Whether the caller is inside a task of any deterministic queue: there
    // it stands for a queue's thread, which the simulated main-thread-only
    // services hold against their callers.
    static bool inTask();

private:
    std::string label_;
    std::deque<Task> tasks_;
};

// Makes deterministic queues and keeps them so a test can find them by label.
class DeterministicQueueFactory : public QueueFactory {
public:
    // A queue of the kind, labelled by it.
    std::shared_ptr<SerialQueue> makeSerialQueue(QueueKind kind) override;
    // A queue of the simulation's own, outside the program's kinds (the
    // simulated capture's completions).
    std::shared_ptr<DeterministicSerialQueue> makeLabelledQueue(std::string label);
    // Every queue made with that label (several overlays each have one).
    std::vector<std::shared_ptr<DeterministicSerialQueue>> queues(const std::string& label) const;
    // Runs every queue until all are empty.
    std::size_t runAll();

private:
    std::vector<std::shared_ptr<DeterministicSerialQueue>> made_;
};

}  // namespace loftwing
