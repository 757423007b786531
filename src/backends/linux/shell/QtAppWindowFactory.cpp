#include "backends/linux/shell/QtAppWindowFactory.h"

#include "backends/linux/shell/QtAppWindow.h"

#include <QCursor>

namespace loftwing {

std::shared_ptr<AppWindow> QtAppWindowFactory::makeFormWindow(Form form) {
    auto w = std::make_shared<QtAppWindow>(*this, std::move(form), std::nullopt);
    made_.push_back(w);
    return w;
}

std::shared_ptr<AppWindow> QtAppWindowFactory::makeAboutWindow(AboutContent content) {
    auto w = std::make_shared<QtAppWindow>(*this, std::nullopt, std::move(content));
    made_.push_back(w);
    return w;
}

void QtAppWindowFactory::refreshAll() {
    for (auto& weak : made_)
        if (auto w = weak.lock()) w->refresh();
}

Point QtAppWindowFactory::mouseLocation() {
    const QPoint p = QCursor::pos();
    return {double(p.x()), screens_.primaryHeight() - p.y()};
}

}  // namespace loftwing
