#include "loftwing/commands/GraphemeText.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace loftwing {

std::optional<std::string> GraphemeText::firstCharacters(const std::string& text, int limit) {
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

std::string GraphemeText::truncated(const std::string& text, int limit) {
    auto cut = firstCharacters(text, limit);
    return cut ? *cut + "\u2026" : text;
}

std::string GraphemeText::canonical(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace loftwing
