#include "platform/EventPoster.h"

namespace loftwing {

std::optional<std::int64_t> SyntheticEvent::integerField(std::uint32_t field) const {
    for (auto it = integerFields.rbegin(); it != integerFields.rend(); ++it)
        if (it->first == field) return it->second;
    return std::nullopt;
}

std::optional<double> SyntheticEvent::doubleField(std::uint32_t field) const {
    for (auto it = doubleFields.rbegin(); it != doubleFields.rend(); ++it)
        if (it->first == field) return it->second;
    return std::nullopt;
}

}  // namespace loftwing
