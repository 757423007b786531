#include "backends/linux/shell/QtShellApplication.h"

#include <QEvent>
#include <QWindow>

namespace loftwing {

QtShellApplication::QtShellApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QtShellApplication::notify(QObject* receiver, QEvent* event) {
    // Told before the window handles its show, as a filter would be. The
    // observer is the main thread's: another thread's events never read it.
    if (event->type() == QEvent::Show && thread_.onOwnThread() && showObserver_)
        if (auto* w = qobject_cast<QWindow*>(receiver); w && w->isTopLevel()) showObserver_(w);
    return QApplication::notify(receiver, event);
}

}  // namespace loftwing
