#include "backends/x11/X11AppWindowFactory.h"

#include "backends/x11/X11AppWindow.h"

#include <QCursor>

namespace loftwing {

std::shared_ptr<AppWindow> X11AppWindowFactory::makeFormWindow(Form form) {
    auto w = std::make_shared<X11AppWindow>(*this, std::move(form), std::nullopt);
    made_.push_back(w);
    return w;
}

std::shared_ptr<AppWindow> X11AppWindowFactory::makeAboutWindow(AboutContent content) {
    auto w = std::make_shared<X11AppWindow>(*this, std::nullopt, std::move(content));
    made_.push_back(w);
    return w;
}

void X11AppWindowFactory::refreshAll() {
    for (auto& weak : made_)
        if (auto w = weak.lock()) w->refresh();
}

Point X11AppWindowFactory::mouseLocation() {
    const QPoint p = QCursor::pos();
    return {double(p.x()), screens_.primaryHeight() - p.y()};
}

}  // namespace loftwing
