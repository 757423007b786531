#include "loftwing/pins/PinnedWindow.h"

#include "loftwing/commands/GraphemeText.h"

namespace loftwing {

namespace {

constexpr int kMaxTitleCharacters = 40;

}  // namespace

std::string PinnedWindow::displayLabel() const {
    if (windowTitle.empty()) return ownerName;
    return ownerName + " \u2014 " + GraphemeText::truncated(windowTitle, kMaxTitleCharacters);
}

}  // namespace loftwing
