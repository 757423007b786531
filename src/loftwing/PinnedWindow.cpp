#include "loftwing/PinnedWindow.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace loftwing {

namespace {

constexpr int kMaxTitleCharacters = 40;

// The first `limit` grapheme clusters of text, or nullopt when it has no more
// than `limit` of them.
std::optional<std::string> firstGraphemes(const std::string& text, int limit) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::nullopt;
    it->setText(u);
    int count = 0;
    int32_t cut = 0;
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
        if (++count == limit) cut = end;
        if (count > limit) {
            std::string out;
            u.tempSubString(0, cut).toUTF8String(out);
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string PinnedWindow::displayLabel() const {
    if (windowTitle.empty()) return ownerName;
    auto cut = firstGraphemes(windowTitle, kMaxTitleCharacters);
    return ownerName + " \u2014 " + (cut ? *cut + "\u2026" : windowTitle);
}

}  // namespace loftwing
