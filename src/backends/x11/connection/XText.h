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
// bytes become U+FFFD), STRING as ISO 8859-1, COMPOUND_TEXT in its ASCII,
// ISO 8859-1 and UTF-8 segments. Nothing for another type, or for compound
// text that switches to a character set not listed.
std::optional<std::string> decode(const std::string& bytes, xcb_atom_t type, const Encodings& encodings);

// The class part of WM_CLASS ("instance\0class\0"); nothing when missing or empty.
std::optional<std::string> wmClassClass(const std::string& bytes);

}  // namespace XText
}  // namespace loftwing
