#include "backends/linux/loop/QtMainLoop.h"

#include "platform/base/SanitizerHandOff.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include <cmath>
#include <utility>

namespace loftwing {

namespace {

int milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

// A QTimer owned by the loop's context object. Invalidation stops and
// releases it on the main thread; the handle only points at it.
class QtTimer : public Timer {
public:
    QtTimer(QtMainLoop& loop, QTimer* timer) : loop_(loop), timer_(timer) {}
    void invalidate() override {
        if (!valid_.exchange(false)) return;
        QPointer<QTimer> t = timer_;
        auto stop = [t] {
            if (t) {
                t->stop();
                t->deleteLater();
            }
        };
        if (loop_.onMainThread()) stop();
        else loop_.post(stop);
    }
    bool isValid() const override { return valid_; }

private:
    QtMainLoop& loop_;
    QPointer<QTimer> timer_;
    std::atomic<bool> valid_{true};
};

// The wake travels as an event of its own, to the loop's context; the tasks
// stay in the loop's queue, which owns them until they ran (or were
// discarded), on the main thread: a task's captures never die on the posting
// thread.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class WakeReceiver : public QObject {
public:
    explicit WakeReceiver(std::function<void()> onWake) : onWake_(std::move(onWake)) {}
    bool event(QEvent* e) override {
        takenOver(e);  // a wake made on another thread came through Qt's queue
        if (e->type() != kWakeEvent) return QObject::event(e);
        onWake_();
        return true;
    }

private:
    std::function<void()> onWake_;
};

// Rounds of tasks posted by tasks that one wake runs before it lets the
// loop's other work go first.
constexpr int kRoundsPerWake = 8;

}  // namespace

QtMainLoop::QtMainLoop() : epoch_(std::chrono::steady_clock::now()) {
    context_ = std::make_unique<WakeReceiver>([this] {
        {
            std::lock_guard lock(mutex_);
            wakePending_ = false;
        }
        runPending();
    });
    // A nested loop entered by a task (a drag, a dialog) runs the tasks that
    // came meanwhile: the wake that would have run them is the one running.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        auto check = [this] {
            std::lock_guard lock(mutex_);
            if (!tasks_.empty() || !last_.empty()) wakeLocked();
        };
        aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context_.get(), check);
        awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, context_.get(), check);
    }
}

QtMainLoop::~QtMainLoop() {
    QObject::disconnect(aboutToBlock_);
    QObject::disconnect(awake_);
    discardPending();
}

void QtMainLoop::discardPending() {
    // Destroying a task may release an object whose destructor schedules
    // more; repeat until nothing is left.
    for (int round = 0; round < 8; ++round) {
        VectorQueue<Posted> tasks;
        std::vector<Task> last;
        {
            std::lock_guard lock(mutex_);
            std::swap(tasks, tasks_);
            last.swap(last_);
        }
        tasks.reset();  // outside the lock: a destructor may post
        last.clear();
        QCoreApplication::removePostedEvents(context_.get(), QEvent::MetaCall);
        const auto timers = context_->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
        bool empty = timers.isEmpty();
        for (QTimer* t : timers) delete t;
        {
            std::lock_guard lock(mutex_);
            empty = empty && tasks_.empty() && last_.empty();
        }
        if (empty) break;
    }
}

TimePoint QtMainLoop::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

// The thread that made the loop, and its context: compared by id, which
// costs less than asking Qt for the current thread at every post.
bool QtMainLoop::onMainThread() const { return thread_.onOwnThread(); }

void QtMainLoop::wakeLocked() {
    if (wakePending_) return;
    wakePending_ = true;
    auto* wake = new QEvent(kWakeEvent);
    handedOver(wake);
    QCoreApplication::postEvent(context_.get(), wake);
}

// The thread first: the counters are the main thread's alone, and a post
// from another thread (the readable watch's, a queue's) must not read them
// while the main thread changes them. The thread id was set before any other
// thread could see the loop and never changes.
bool QtMainLoop::willRunPending() const { return onMainThread() && (batching_ > 0 || running_ > 0); }

void QtMainLoop::post(Task task) { push(Posted{std::move(task), nullptr}); }

void QtMainLoop::postShared(SharedTask task) { push(Posted{nullptr, std::move(task)}); }

void QtMainLoop::push(Posted posted) {
    const bool willRun = willRunPending();
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(posted));
    // A batch runs the tasks posted in it when it ends, and a run under way
    // those its tasks post, in its next round.
    if (!willRun) wakeLocked();
}

void QtMainLoop::postLast(Task task) {
    thread_.assertOnOwnThread();
    const bool willRun = willRunPending();
    std::lock_guard lock(mutex_);
    last_.push_back(std::move(task));
    if (!willRun) wakeLocked();
}

std::optional<std::uint64_t> QtMainLoop::currentBatch() const {
    thread_.assertOnOwnThread();
    if (!onMainThread() || (batching_ == 0 && running_ == 0)) return std::nullopt;
    return batch_;
}

bool QtMainLoop::tickUnderWay() const {
    thread_.assertOnOwnThread();
    const auto batch = currentBatch();
    return batch && batch == tickBatch_;
}

void QtMainLoop::runTick(const std::function<void()>& tick) {
    const bool outermost = batching_ == 0 && running_ == 0;
    runBatched([&] {
        if (outermost) tickBatch_ = batch_;
        tick();
    });
}

void QtMainLoop::runBatched(const std::function<void()>& work) {
    thread_.assertOnOwnThread();
    if (batching_ == 0 && running_ == 0) ++batch_;
    ++batching_;
    work();
    // Still counted while its tasks run: they are part of the batch.
    if (batching_ == 1) runPending();
    --batching_;
}

void QtMainLoop::runPending() {
    if (batching_ == 0 && running_ == 0) ++batch_;
    ++running_;
    struct Done {
        int& running;
        ~Done() { --running; }
    } done{running_};
    const auto runLast = [this] {
        std::vector<Task> last;
        {
            std::lock_guard lock(mutex_);
            last.swap(last_);
        }
        for (Task& t : last) t();
        last.clear();
        // The storage goes back for the next turn's.
        std::lock_guard lock(mutex_);
        if (last_.empty() && last_.capacity() < last.capacity()) last_.swap(last);
    };
    for (int round = 0; round < kRoundsPerWake; ++round) {
        // The tasks queued now, in order; those they post are the next round.
        std::size_t count;
        {
            std::lock_guard lock(mutex_);
            count = tasks_.size();
        }
        for (; count > 0; --count) {
            Posted task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) break;  // a nested loop ran them
                task = tasks_.take_front();
            }
            task();
        }
        {
            std::lock_guard lock(mutex_);
            if (!tasks_.empty()) continue;
        }
        runLast();
        std::lock_guard lock(mutex_);
        if (tasks_.empty() && last_.empty()) return;
    }
    // Still more: after the loop's other work; what was asked last (a
    // flush) does not wait for a task that keeps posting itself.
    runLast();
    std::lock_guard lock(mutex_);
    wakeLocked();
}

void QtMainLoop::after(double delaySeconds, Task task) {
    if (!onMainThread()) {
        post([this, delaySeconds, task = std::move(task)]() mutable { after(delaySeconds, std::move(task)); });
        return;
    }
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, task = std::move(task)] {
        timer->deleteLater();
        runTick(task);
    });
    timer->start(milliseconds(delaySeconds));
}

// Its QTimer belongs to the loop's context, so it goes with discardPending
// (the handle then does nothing) or with this handle, whichever comes first.
class QtMainLoop::QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer(QtMainLoop& loop, std::function<void()> fire) : loop_(loop), fire_(std::move(fire)) {
        timer_ = new QTimer(loop.context_.get());
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            pending_ = false;
            firing_ = true;
            loop_.runTick(fire_);
            firing_ = false;
        });
    }
    // Its task runs from it, so its task must not destroy it (a task holds
    // what it needs while it runs). Dropped right after its firing, its
    // QTimer, still in its signal, goes later.
    ~QtOneShotTimer() override {
        loop_.thread_.assertOnOwnThread();
        if (!timer_) return;
        timer_->stop();
        if (firing_) timer_->deleteLater();
        else delete timer_.data();
    }
    QtOneShotTimer(const QtOneShotTimer&) = delete;
    QtOneShotTimer& operator=(const QtOneShotTimer&) = delete;
    void start(double delaySeconds) override {
        loop_.thread_.assertOnOwnThread();
        if (!timer_) return;
        pending_ = true;
        timer_->start(std::max(1, milliseconds(delaySeconds)));
    }
    void cancel() override {
        loop_.thread_.assertOnOwnThread();
        pending_ = false;
        if (timer_) timer_->stop();
    }
    bool isPending() const override { return pending_ && timer_; }

private:
    QtMainLoop& loop_;
    const std::function<void()> fire_;
    QPointer<QTimer> timer_;
    bool pending_ = false;
    bool firing_ = false;
};

std::unique_ptr<OneShotTimer> QtMainLoop::oneShot(std::function<void()> fire) {
    thread_.assertOnOwnThread();
    return std::make_unique<QtOneShotTimer>(*this, std::move(fire));
}

std::shared_ptr<Timer> QtMainLoop::repeating(double intervalSeconds, RunLoopMode, std::function<void()> tick) {
    auto* timer = new QTimer(nullptr);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(1, milliseconds(intervalSeconds)));
    QObject::connect(timer, &QTimer::timeout, timer, [this, tick = std::move(tick)] { runTick(tick); });
    auto handle = std::make_shared<QtTimer>(*this, timer);
    auto start = [timer, ctx = context_.get()] {
        timer->setParent(ctx);
        timer->start();
    };
    if (onMainThread()) {
        start();
    } else {
        timer->moveToThread(context_->thread());
        post(start);
    }
    return handle;
}

}  // namespace loftwing
