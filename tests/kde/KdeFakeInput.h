#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

namespace loftwing {

// The tests' person at the keyboard: KWin's fake input
// (org_kde_kwin_fake_input), on a connection of its own. Keys are Linux
// input event codes (KEY_LEFTCTRL is 29).
class KdeFakeInput {
public:
    KdeFakeInput();
    ~KdeFakeInput();
    KdeFakeInput(const KdeFakeInput&) = delete;
    KdeFakeInput& operator=(const KdeFakeInput&) = delete;

    // Whether KWin offered the protocol; why not in problem().
    bool ready() const { return input_ != nullptr; }
    const std::string& problem() const { return problem_; }
    // Presses the keys in order, then releases them in the reverse order,
    // and waits until KWin has read the requests.
    void chord(std::initializer_list<std::uint32_t> keys);
    // Moves the pointer to the point (the compositor's coordinates) and
    // presses and releases the button there (BTN_LEFT is 0x110).
    void click(double x, double y, std::uint32_t button = 0x110);
    // Moves the pointer to the point and turns the vertical wheel there by
    // the distance (the compositor's units, which toolkits count 10 a notch;
    // positive: down).
    void wheel(double x, double y, double distance);
    // Moves the pointer a pixel right and back: something for KWin to repaint.
    void nudge();

private:
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    org_kde_kwin_fake_input* input_ = nullptr;
    std::string problem_;
};

namespace LinuxKey {
constexpr std::uint32_t LeftControl = 29;
constexpr std::uint32_t LeftMeta = 125;
constexpr std::uint32_t O = 24;
constexpr std::uint32_t P = 25;
}  // namespace LinuxKey

}  // namespace loftwing
