#include "backends/x11/connection/XText.h"

#include <QString>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace loftwing::XText {

namespace {

std::string firstString(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string utf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

std::string latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// Compound text (ISO 2022 as X uses it) is decoded by ICU's COMPOUND_TEXT
// converter: ASCII, the ISO 8859 sets, JIS X 0201/0208/0212, GB 2312 and
// KS C 5601 among others. Its UTF-8 segments (ESC % G ... ESC % @), an
// extension X allows and ICU does not read, are taken out and read as UTF-8;
// the converter's state carries over them. Nothing when a sequence cannot be
// read.
std::optional<std::string> compoundText(const std::string& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("COMPOUND_TEXT", &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string out;
    // Converts one stretch outside the UTF-8 segments; flush at the end only.
    auto convert = [&](std::string_view part, bool flush) {
        const char* source = part.data();
        const char* const sourceEnd = part.data() + part.size();
        std::u16string chunk(256, u'\0');
        for (;;) {
            UChar* target = chunk.data();
            status = U_ZERO_ERROR;
            ucnv_toUnicode(converter.get(), &target, chunk.data() + chunk.size(), &source, sourceEnd, nullptr,
                           static_cast<UBool>(flush ? 1 : 0), &status);
            icu::UnicodeString(chunk.data(), static_cast<std::int32_t>(target - chunk.data())).toUTF8String(out);
            if (status != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(status);
        }
    };
    std::string_view rest(bytes);
    for (;;) {
        const std::size_t start = rest.find("\x1B%G");
        if (start == std::string_view::npos) break;
        if (!convert(rest.substr(0, start), false)) return std::nullopt;
        rest.remove_prefix(start + 3);
        const std::size_t end = rest.find("\x1B%@");
        out += utf8(std::string(rest.substr(0, end)));
        if (end == std::string_view::npos) return out;
        rest.remove_prefix(end + 3);
    }
    if (!convert(rest, true)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> decode(const std::string& bytes, xcb_atom_t type, const Encodings& encodings) {
    const std::string s = firstString(bytes);
    if (type == encodings.utf8String && type != XCB_ATOM_NONE) return utf8(s);
    if (type == XCB_ATOM_STRING) return latin1(s);
    if (type == encodings.compoundText && type != XCB_ATOM_NONE) return compoundText(s);
    return std::nullopt;
}

std::optional<std::string> wmClassClass(const std::string& bytes) {
    const std::size_t sep = bytes.find('\0');
    if (sep == std::string::npos) return std::nullopt;
    std::string cls = latin1(firstString(bytes.substr(sep + 1)));
    if (cls.empty()) return std::nullopt;
    return cls;
}

}  // namespace loftwing::XText
