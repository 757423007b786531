#include "backends/x11/X11QtApplication.h"

#include <QEvent>
#include <QWindow>

namespace loftwing {

X11QtApplication::X11QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool X11QtApplication::notify(QObject* receiver, QEvent* event) {
    // Told before the window handles its show, as a filter would be.
    if (showObserver_ && event->type() == QEvent::Show)
        if (auto* w = qobject_cast<QWindow*>(receiver); w && w->isTopLevel()) showObserver_(w);
    return QApplication::notify(receiver, event);
}

}  // namespace loftwing
