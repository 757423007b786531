#include "platform/base/Value.h"

#include <cmath>
#include <limits>

namespace loftwing {

std::optional<double> Value::numberValue() const {
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    if (auto i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

std::optional<std::int64_t> Value::integerValue() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    if (auto d = std::get_if<double>(&v_)) {
        // 2^63 itself is out of range; everything strictly inside is exact here.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
            return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<std::int32_t> Value::int32Value() const {
    auto i = integerValue();
    if (!i || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*i);
}

std::optional<std::uint32_t> Value::uint32Value() const {
    auto i = integerValue();
    if (!i || *i < 0 || *i > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*i);
}

std::optional<bool> Value::boolValue() const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    auto n = numberValue();
    if (n && (*n == 0.0 || *n == 1.0)) return *n == 1.0;
    return std::nullopt;
}

std::optional<Point> Value::pointValue() const {
    if (auto p = std::get_if<Point>(&v_)) return *p;
    return std::nullopt;
}

std::optional<Size> Value::sizeValue() const {
    if (auto s = std::get_if<Size>(&v_)) return *s;
    return std::nullopt;
}

std::optional<std::vector<const Dictionary*>> Value::arrayOfDictionaries() const {
    auto a = arrayValue();
    if (!a) return std::nullopt;
    std::vector<const Dictionary*> out;
    out.reserve(a->size());
    for (const auto& e : *a) {
        auto d = e.dictionaryValue();
        if (!d) return std::nullopt;
        out.push_back(d);
    }
    return out;
}

const Value* find(const Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

}  // namespace loftwing
