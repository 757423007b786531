#include "backends/sim/MemoryDefaults.h"

namespace loftwing {

std::optional<Value> MemoryDefaults::objectForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace loftwing
