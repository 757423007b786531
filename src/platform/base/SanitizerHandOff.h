#pragma once

// Hand-overs between threads that ThreadSanitizer cannot see: those that go
// through a library built without it (Qt's event queue, say, which takes
// locks of its own). The sender calls handedOver(token) once it has written
// what it hands over, the receiver takenOver(token) before it reads it, with
// the same token (the address of the thing handed over): what the one wrote
// before then comes before what the other reads after, as it does through
// the library's queue. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#define LOFTWING_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LOFTWING_UNDER_TSAN 1
#endif
#endif

#ifdef LOFTWING_UNDER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace loftwing {

inline void handedOver([[maybe_unused]] const void* token) {
#ifdef LOFTWING_UNDER_TSAN
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void takenOver([[maybe_unused]] const void* token) {
#ifdef LOFTWING_UNDER_TSAN
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace loftwing
