#pragma once

#include "platform/base/Defaults.h"

#include <map>

namespace loftwing {

// Preferences held in memory only (tests, the simulated desktop).
class MemoryDefaults : public Defaults {
public:
    std::optional<Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const Value& value) override {
        ++writes[key];
        values_.insert_or_assign(key, value);
    }
    void removeObjectForKey(const std::string& key) override {
        ++writes[key];
        values_.erase(key);
    }
    const std::map<std::string, Value>& all() const { return values_; }
    // How many times each key was set or removed.
    std::map<std::string, int> writes;

private:
    std::map<std::string, Value> values_;
};

}  // namespace loftwing
