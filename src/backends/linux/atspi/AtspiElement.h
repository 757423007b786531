#pragma once

#include "platform/base/Geometry.h"
#include "platform/desktop/Accessibility.h"

#include <atomic>
#include <memory>

// The library's own tag, declared ahead so that atspi.h stays out of this header.
typedef struct _AtspiAccessible AtspiAccessible;  // NOLINT(bugprone-reserved-identifier)

namespace loftwing {

class AtspiOwnerThread;

// An element inside another application's window, as AT-SPI knows it: one
// reference to its AtspiAccessible, the toolkit of its application (which
// decides how scroll areas are recognised), its messaging time-out and the
// origin of the coordinates its application reports: the screen point of
// their 0,0, which is 0,0 for applications that report screen coordinates
// and the window's place for those that report their window's (GTK 4, any
// application on Wayland). Made and read by AtspiTree only.
class AtspiElement final : public AXUIElement {
public:
    enum class Toolkit { Gtk, Gtk4, Qt, Other };

    // Takes over one reference to `accessible`.
    AtspiElement(AtspiAccessible* accessible, Toolkit toolkit, Point origin, int timeoutMs,
                 std::shared_ptr<AtspiOwnerThread> owner);
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;
    // Drops the reference on libatspi's thread (see AtspiOwnerThread).
    ~AtspiElement() override;

    AtspiAccessible* accessible() const { return accessible_; }
    Toolkit toolkit() const { return toolkit_; }
    Point origin() const { return origin_; }
    const AtspiOwnerThread* owner() const { return owner_.get(); }
    // Requests about this element give up after this many milliseconds. The
    // core holds elements as const, and the time-out is a setting of the
    // handle rather than of the element, hence mutable.
    int timeoutMs() const { return timeoutMs_.load(); }
    void setTimeoutMs(int ms) const { timeoutMs_.store(ms); }

private:
    AtspiAccessible* accessible_;
    Toolkit toolkit_;
    Point origin_;
    mutable std::atomic<int> timeoutMs_;
    std::shared_ptr<AtspiOwnerThread> owner_;
};

}  // namespace loftwing
