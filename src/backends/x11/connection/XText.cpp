#include "backends/x11/connection/XText.h"

#include <QString>

namespace loftwing::XText {

namespace {

std::string firstString(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string utf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

std::string latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// Compound text starts with ASCII on the left half and ISO 8859-1's upper
// half on the right half; escape sequences switch sets. The sets read here:
// ESC ( B (ASCII), ESC - A (ISO 8859-1 right half) and the UTF-8 segment
// ESC % G ... ESC % @.
std::optional<std::string> compoundText(const std::string& bytes) {
    std::string latin;  // ISO 8859-1 bytes collected outside UTF-8 segments
    std::string out;
    auto flushLatin = [&] {
        out += latin1(latin);
        latin.clear();
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c != 0x1B) {
            latin += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::string seq = bytes.substr(i, 3);
        if (seq == "\x1B(B" || seq == "\x1B-A") {
            i += 3;
            continue;
        }
        if (seq == "\x1B%G") {
            const std::size_t end = bytes.find("\x1B%@", i + 3);
            flushLatin();
            out += utf8(bytes.substr(i + 3, end == std::string::npos ? std::string::npos : end - i - 3));
            if (end == std::string::npos) return out;
            i = end + 3;
            continue;
        }
        return std::nullopt;
    }
    flushLatin();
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
