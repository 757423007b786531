#pragma once

#include <string_view>

namespace loftwing {

// Where the debug log's lines go. Each append writes one whole line in one
// call, so lines from one process never interleave, or drops it when the file
// must not or cannot be written. Called from one serial queue at a time.
class LogFile {
public:
    virtual ~LogFile() = default;
    virtual void append(std::string_view line) = 0;
};

}  // namespace loftwing
