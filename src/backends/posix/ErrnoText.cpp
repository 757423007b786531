#include "backends/posix/ErrnoText.h"

#include <cstring>

namespace loftwing {

namespace {

// strerror_r in either of its forms: GNU's returns the text, POSIX's fills the buffer.
[[maybe_unused]] const char* strerrorText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* strerrorText(int, const char* buffer) { return buffer; }

}  // namespace

std::string errnoText(int error) {
    char buffer[256] = {};
    const char* text = strerrorText(strerror_r(error, buffer, sizeof buffer), buffer);
    return *text ? text : "error " + std::to_string(error);
}

}  // namespace loftwing
