#pragma once

#include <optional>
#include <string>

namespace loftwing {

// Text measured in user-perceived characters (grapheme clusters), as menus
// and labels count them.
class GraphemeText {
public:
    // The first `limit` characters of text, or none when it has no more than `limit`.
    static std::optional<std::string> firstCharacters(const std::string& text, int limit);
    // The text whole when it has at most `limit` characters, else its first
    // `limit` followed by "…".
    static std::string truncated(const std::string& text, int limit);
    // Canonical composition (NFC), so that equal texts compare equal by code points.
    static std::string canonical(const std::string& text);
};

}  // namespace loftwing
