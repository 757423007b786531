#include "backends/linux/shell/QtShellApplication.h"

#include <QEvent>
#include <QWindow>

namespace loftwing {

QtShellApplication::QtShellApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QtShellApplication::notify(QObject* receiver, QEvent* event) {
    // Told before the window handles its show, as a filter would be.
    if (showObserver_ && event->type() == QEvent::Show)
        if (auto* w = qobject_cast<QWindow*>(receiver); w && w->isTopLevel()) showObserver_(w);
    return QApplication::notify(receiver, event);
}

}  // namespace loftwing
