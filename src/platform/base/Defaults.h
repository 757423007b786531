#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace loftwing {

// The user's preferences: one domain of key -> property-list value.
// No defaults are registered; the typed readers give the zero value (false,
// 0, 0.0) for an absent key or a value of another type, and each caller
// applies its own default.
class Defaults {
public:
    virtual ~Defaults() = default;
    virtual std::optional<Value> objectForKey(const std::string& key) const = 0;
    virtual void setObject(const std::string& key, const Value& value) = 0;
    virtual void removeObjectForKey(const std::string& key) = 0;

    // A boolean, or a number (non-zero is true); anything else is false.
    bool boolForKey(const std::string& key) const;
    // A number, truncated towards zero (true is 1); anything else is 0.
    std::int64_t integerForKey(const std::string& key) const;
    // A number (true is 1.0); anything else is 0.0.
    double doubleForKey(const std::string& key) const;
    void setBool(const std::string& key, bool value) { setObject(key, Value(value)); }
    void setInteger(const std::string& key, std::int64_t value) { setObject(key, Value(value)); }
    void setDouble(const std::string& key, double value) { setObject(key, Value(value)); }
};

}  // namespace loftwing
