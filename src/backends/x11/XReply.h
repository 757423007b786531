#pragma once

#include <cstdlib>
#include <memory>

namespace loftwing {

// Owns what an xcb reply function hands back (replies and errors are
// allocated with malloc and freed with free).
struct XReplyDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, XReplyDeleter>;

}  // namespace loftwing
