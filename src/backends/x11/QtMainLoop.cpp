#include "backends/x11/QtMainLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include <cmath>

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

// A posted task travels as an event of its own. The event queue owns it from
// the moment it is posted, and it is deleted where it is delivered (or
// discarded): on the main thread. A queued functor call would not do: its
// slot object is shared with the posting thread, which may drop the last
// reference, and with it the task's captures, after the main thread ran it.
const QEvent::Type kTaskEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class TaskEvent : public QEvent {
public:
    explicit TaskEvent(Task toRun) : QEvent(kTaskEvent), task(std::move(toRun)) {}
    Task task;
};

class TaskReceiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kTaskEvent) return QObject::event(e);
        // Moved out so that what it holds goes when it has run, even if the
        // task posts again or the loop goes meanwhile.
        Task task = std::move(static_cast<TaskEvent*>(e)->task);
        task();
        return true;
    }
};

}  // namespace

QtMainLoop::QtMainLoop() : context_(std::make_unique<TaskReceiver>()), epoch_(std::chrono::steady_clock::now()) {}

QtMainLoop::~QtMainLoop() { discardPending(); }

void QtMainLoop::discardPending() {
    // Destroying a task may release an object whose destructor schedules
    // more; repeat until nothing is left.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::removePostedEvents(context_.get(), kTaskEvent);
        QCoreApplication::removePostedEvents(context_.get(), QEvent::MetaCall);
        const auto timers = context_->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
        if (timers.isEmpty()) break;
        for (QTimer* t : timers) delete t;
    }
}

TimePoint QtMainLoop::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

bool QtMainLoop::onMainThread() const { return QThread::currentThread() == context_->thread(); }

void QtMainLoop::post(Task task) { QCoreApplication::postEvent(context_.get(), new TaskEvent(std::move(task))); }

void QtMainLoop::after(double delaySeconds, Task task) {
    if (!onMainThread()) {
        post([this, delaySeconds, task = std::move(task)]() mutable { after(delaySeconds, std::move(task)); });
        return;
    }
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
        timer->deleteLater();
        task();
    });
    timer->start(milliseconds(delaySeconds));
}

std::shared_ptr<Timer> QtMainLoop::repeating(double intervalSeconds, RunLoopMode, std::function<void()> tick) {
    auto* timer = new QTimer(nullptr);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(1, milliseconds(intervalSeconds)));
    QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(tick)] { tick(); });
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
