#pragma once

#include "platform/base/ThreadAffinity.h"

#include <QApplication>

#include <functional>

class QWindow;

namespace loftwing {

// The program's Qt application. It tells an observer of each top-level
// window of ours that is about to show, before Qt maps it: what an
// application-wide event filter would see, without every event of the
// loop (a copy's frames among them) passing through the filter list.
class QtShellApplication : public QApplication {
public:
    QtShellApplication(int& argc, char** argv);
    // Main thread only; an empty observer stops the telling.
    void setShowObserver(std::function<void(QWindow*)> observer) {
        thread_.assertOnOwnThread();
        showObserver_ = std::move(observer);
    }
    // Qt calls it on every thread that runs events (D-Bus has one of its
    // own); only the main thread's shows are told.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void(QWindow*)> showObserver_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
