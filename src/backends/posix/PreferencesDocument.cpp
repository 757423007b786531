#include "backends/posix/PreferencesDocument.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace loftwing {

using nlohmann::json;

namespace {

constexpr const char* kDataMember = "$base64";

json toJson(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Bool: return json(*v.boolValue());
    case Value::Kind::Integer: return json(*v.integerValue());
    case Value::Kind::Double:
        // JSON has no infinity and no NaN; writing them as null would lose the key.
        if (!std::isfinite(*v.numberValue())) throw std::invalid_argument("a number that is not finite");
        return json(*v.numberValue());
    case Value::Kind::String: return json(*v.stringValue());
    case Value::Kind::Bytes: {
        const Data& d = *v.dataValue();
        gchar* text = g_base64_encode(d.data(), d.size());
        json j = json::object({{kDataMember, std::string(text)}});
        g_free(text);
        return j;
    }
    case Value::Kind::List: {
        json j = json::array();
        for (const auto& e : *v.arrayValue()) j.push_back(toJson(e));
        return j;
    }
    case Value::Kind::Map: {
        json j = json::object();
        for (const auto& [k, e] : *v.dictionaryValue()) j[k] = toJson(e);
        return j;
    }
    default: throw std::invalid_argument("points, sizes and platform objects are not preferences");
    }
}

// Data is written in the canonical base64 alphabet with padding; only text
// that encodes back to itself reads as data, anything else stays an object.
std::optional<Data> canonicalBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    for (char c : text)
        if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=')) return std::nullopt;
    gsize len = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &len);
    Data d(bytes, bytes + len);
    g_free(bytes);
    gchar* again = g_base64_encode(d.data(), d.size());
    const bool same = text == again;
    g_free(again);
    if (!same) return std::nullopt;
    return d;
}

Value fromJson(const json& j) {
    switch (j.type()) {
    case json::value_t::boolean: return Value(j.get<bool>());
    case json::value_t::number_integer: return Value(j.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(u));
        return Value(static_cast<double>(u));
    }
    case json::value_t::number_float: return Value(j.get<double>());
    case json::value_t::string: return Value(j.get<std::string>());
    case json::value_t::array: {
        Array a;
        for (const auto& e : j) a.push_back(fromJson(e));
        return Value(std::move(a));
    }
    case json::value_t::object: {
        if (j.size() == 1 && j.contains(kDataMember) && j[kDataMember].is_string())
            if (auto d = canonicalBase64(j[kDataMember].get_ref<const std::string&>())) return Value(std::move(*d));
        Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d.insert_or_assign(it.key(), fromJson(it.value()));
        return Value(std::move(d));
    }
    default: return Value(Dictionary{});  // a null inside a value has no form of its own
    }
}

// Checks the text without building anything: syntax, numbers, and the depth
// of nesting, which is refused as soon as it passes the limit.
class CheckingReader : public nlohmann::json_sax<json> {
public:
    std::string problem;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        std::string what = e.what();
        if (auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string::npos)
            what.erase(0, close + 2);
        if (e.id == 406) {  // "number overflow parsing '1e400'"
            auto quote = what.find('\'');
            what = "number out of range" + (quote == std::string::npos ? "" : " (" + what.substr(quote) + ")");
        }
        problem = what;
        return false;
    }

private:
    bool enter() {
        if (++depth_ <= PreferencesDocument::kMaxDepth) return true;
        problem = "nested deeper than " + std::to_string(PreferencesDocument::kMaxDepth) + " levels";
        return false;
    }
    bool leave() {
        --depth_;
        return true;
    }
    int depth_ = 0;
};

// Splits checked text of an object into its members' texts.
class MemberScanner {
public:
    explicit MemberScanner(std::string_view text) : t_(text) {
        if (t_.starts_with("\xEF\xBB\xBF")) pos_ = 3;  // a byte order mark, which the parser skips too
    }
    bool atObject() {
        skipSpace();
        return pos_ < t_.size() && t_[pos_] == '{';
    }
    // The next member's key and value texts; false after the last one.
    bool next(std::string& keyText, std::string& valueText) {
        if (t_[pos_] == '}') return false;  // after the last member
        ++pos_;                             // '{' or ','
        skipSpace();
        if (t_[pos_] == '}') return false;  // an empty object
        std::size_t start = pos_;
        skipString();
        keyText = std::string(t_.substr(start, pos_ - start));
        skipSpace();
        ++pos_;  // ':'
        skipSpace();
        start = pos_;
        skipValue();
        valueText = std::string(t_.substr(start, pos_ - start));
        skipSpace();
        return true;
    }

private:
    void skipSpace() {
        while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r'))
            ++pos_;
    }
    void skipString() {
        for (++pos_; t_[pos_] != '"'; ++pos_)
            if (t_[pos_] == '\\') ++pos_;
        ++pos_;
    }
    void skipValue() {
        int depth = 0;
        while (pos_ < t_.size()) {
            const char c = t_[pos_];
            if (c == '"') {
                skipString();
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            else if (c == '}' || c == ']') {
                if (depth == 0) return;
                --depth;
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                return;
            }
            ++pos_;
        }
    }

    std::string_view t_;
    std::size_t pos_ = 0;
};

const char* kindOf(const json& j) {
    switch (j.type()) {
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::null: return "null";
    default: return "a number";
    }
}

}  // namespace

PreferencesDocument::Parsed PreferencesDocument::parse(std::string_view text) {
    Parsed result;
    CheckingReader checker;
    if (!json::sax_parse(text, &checker)) {
        result.problem = checker.problem.empty() ? "cannot be parsed" : checker.problem;
        return result;
    }
    MemberScanner scanner(text);
    if (!scanner.atObject()) {
        result.problem = std::string("holds ") + kindOf(json::parse(text)) + ", not an object";
        return result;
    }
    PreferencesDocument doc;
    for (std::string keyText, valueText; scanner.next(keyText, valueText);) {
        Member m{json::parse(keyText).get<std::string>(), keyText, valueText};
        json value = json::parse(valueText);
        if (value.is_null()) doc.values_.erase(m.key);
        else doc.values_.insert_or_assign(m.key, fromJson(value));
        doc.members_.push_back(std::move(m));
    }
    result.document = std::move(doc);
    return result;
}

std::optional<Value> PreferencesDocument::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string PreferencesDocument::encode(const Value& value) {
    try {
        return toJson(value).dump();
    } catch (const json::exception& e) {  // text that is not UTF-8
        throw std::invalid_argument(e.what());
    }
}

bool PreferencesDocument::set(const std::string& key, const Value& value) {
    std::string valueText = encode(value);
    std::string keyText = encode(Value(key));
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return false;
    // The key's first place keeps it; a second occurrence goes.
    bool placed = false;
    std::erase_if(members_, [&](Member& m) {
        if (m.key != key) return false;
        if (placed) return true;
        m.valueText = valueText;
        placed = true;
        return false;
    });
    if (!placed) members_.push_back(Member{key, std::move(keyText), std::move(valueText)});
    values_.insert_or_assign(key, value);
    return true;
}

bool PreferencesDocument::remove(const std::string& key) {
    const bool had = values_.erase(key) > 0;
    // A null member reads as absent but is still text of the file.
    const bool hadText = std::erase_if(members_, [&](const Member& m) { return m.key == key; }) > 0;
    return had || hadText;
}

std::string PreferencesDocument::text() const {
    if (members_.empty()) return "{}\n";
    std::string out = "{\n";
    for (std::size_t i = 0; i < members_.size(); ++i) {
        out += "  " + members_[i].keyText + ": " + members_[i].valueText;
        out += i + 1 < members_.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

}  // namespace loftwing
