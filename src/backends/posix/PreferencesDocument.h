#pragma once

#include "platform/base/Value.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loftwing {

// The text of a preferences file: one JSON object from key to value.
//
// Each member keeps the text it was read with, so a member the program does
// not change is written back exactly as it was (a null, a number too large for
// 64 bits, an object that only looks like data), in the order of the file.
// Only a member that is set or removed gets new text; new keys go at the end.
//
// Parsing is bounded: nesting deeper than kMaxDepth is refused before any
// tree is built, so a hostile file can neither exhaust the stack nor keep
// the parser busy for long (the caller limits the size of the text).
class PreferencesDocument {
public:
    static constexpr int kMaxDepth = 64;

    // The document, or why the text is not one.
    struct Parsed;
    static Parsed parse(std::string_view text);

    // The value of a key (the last one when a key occurs twice). A null
    // reads as absent.
    std::optional<Value> value(const std::string& key) const;
    // Sets the key; false when it already holds an equal value (nothing
    // changes then). A value that has no JSON form (points, sizes, objects,
    // text that is not UTF-8) throws std::invalid_argument.
    bool set(const std::string& key, const Value& value);
    // Removes the key; false when it was absent.
    bool remove(const std::string& key);
    bool empty() const { return members_.empty(); }

    // The file's text: one member a line, each with the text it was read or set with.
    std::string text() const;

    // The JSON text of a value (compact); throws std::invalid_argument when it has none.
    static std::string encode(const Value& value);

private:
    struct Member {
        std::string key;
        std::string keyText;    // as written, quotes and escapes included
        std::string valueText;  // as written
    };
    std::vector<Member> members_;
    std::map<std::string, Value> values_;  // read from valueText; absent for null
};

struct PreferencesDocument::Parsed {
    std::optional<PreferencesDocument> document;
    std::string problem;  // when there is no document: what was found, e.g. "number out of range ('1e400')"
};

}  // namespace loftwing
