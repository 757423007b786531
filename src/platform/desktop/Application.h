#pragma once

namespace loftwing {

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

namespace ApplicationNotification {
// Posted on the application's own notification centre when the displays
// change: a new resolution, a monitor plugged in, removed or moved.
constexpr const char* DidChangeScreenParameters = "NSApplicationDidChangeScreenParametersNotification";
}  // namespace ApplicationNotification

// This application's own presence: activation policy, activation, quitting.
class Application {
public:
    virtual ~Application() = default;
    // Accessory: no taskbar or dock entry of its own.
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual void activateIgnoringOtherApps() = 0;
    // Ends the main loop; shutdown runs first.
    virtual void terminate() = 0;
};

}  // namespace loftwing
