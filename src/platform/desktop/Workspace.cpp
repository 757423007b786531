#include "platform/desktop/Workspace.h"

namespace loftwing {

std::shared_ptr<const RunningApplication> applicationFrom(const Notification& n) {
    if (!n.userInfo) return nullptr;
    auto d = n.userInfo->dictionaryValue();
    if (!d) return nullptr;
    const Value* app = find(*d, WorkspaceNotification::ApplicationKey);
    return app ? app->objectAs<RunningApplication>() : nullptr;
}

}  // namespace loftwing
