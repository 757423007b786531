#include "platform/Screens.h"

namespace loftwing {

double Screens::primaryHeight() {
    auto all = screens();
    return all.empty() ? 0.0 : all.front().frame.height();
}

}  // namespace loftwing
