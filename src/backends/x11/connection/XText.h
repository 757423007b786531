#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace loftwing {

// Text properties (window names, class names) decoded to UTF-8.
namespace XText {

// The types a text property comes in.
struct Encodings {
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t compoundText = XCB_ATOM_NONE;
};

// The first string of the property's bytes (a property may hold several,
// separated by NUL), decoded by its type: UTF8_STRING as UTF-8 (malformed
// bytes become U+FFFD), STRING as ISO 8859-1, COMPOUND_TEXT as ISO 2022
// text of the sets X uses (ASCII, ISO 8859-n, JIS X 0201/0208/0212, GB 2312,
// KS C 5601) and its UTF-8 segments. Nothing for another type, or for
// compound text that cannot be read.
std::optional<std::string> decode(const std::string& bytes, xcb_atom_t type, const Encodings& encodings);

// The class part of WM_CLASS ("instance\0class\0"); nothing when missing or empty.
std::optional<std::string> wmClassClass(const std::string& bytes);

}  // namespace XText
}  // namespace loftwing
