#pragma once

#include "platform/overlay/EventPoster.h"

namespace loftwing {

// The forwarder's one piece of process-wide state: the event source, made on
// first use (and not made again when that failed) and reused for every event.
struct EventForwarderState {
    bool sourceMade = false;
    EventSourceRef eventSource;
};

}  // namespace loftwing
