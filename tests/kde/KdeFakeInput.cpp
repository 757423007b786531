#include "KdeFakeInput.h"

#include <fake-input-client-protocol.h>
#include <wayland-client.h>

#include <cstring>
#include <vector>

namespace loftwing {

KdeFakeInput::KdeFakeInput() {
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        problem_ = "no Wayland display";
        return;
    }
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {
        .global =
            [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
                auto* self = static_cast<KdeFakeInput*>(data);
                if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
                    self->input_ = static_cast<org_kde_kwin_fake_input*>(
                        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
            },
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry_, &listener, this);
    wl_display_roundtrip(display_);
    if (!input_) {
        problem_ = "KWin offers no org_kde_kwin_fake_input of version 4";
        return;
    }
    org_kde_kwin_fake_input_authenticate(input_, "loftwing tests", "to type the shortcut");
    wl_display_roundtrip(display_);
}

KdeFakeInput::~KdeFakeInput() {
    if (input_) org_kde_kwin_fake_input_destroy(input_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
}

void KdeFakeInput::chord(std::initializer_list<std::uint32_t> keys) {
    if (!input_) return;
    std::vector<std::uint32_t> order(keys);
    for (std::uint32_t k : order) org_kde_kwin_fake_input_keyboard_key(input_, k, WL_KEYBOARD_KEY_STATE_PRESSED);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        org_kde_kwin_fake_input_keyboard_key(input_, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_roundtrip(display_);
}

void KdeFakeInput::nudge() {
    if (!input_) return;
    org_kde_kwin_fake_input_pointer_motion(input_, wl_fixed_from_int(1), 0);
    org_kde_kwin_fake_input_pointer_motion(input_, wl_fixed_from_int(-1), 0);
    wl_display_roundtrip(display_);
}

}  // namespace loftwing

namespace loftwing {

void KdeFakeInput::click(double x, double y, std::uint32_t button) {
    if (!input_) return;
    org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
    org_kde_kwin_fake_input_button(input_, button, WL_POINTER_BUTTON_STATE_PRESSED);
    org_kde_kwin_fake_input_button(input_, button, WL_POINTER_BUTTON_STATE_RELEASED);
    wl_display_roundtrip(display_);
}

void KdeFakeInput::wheel(double x, double y, double distance) {
    if (!input_) return;
    org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
    org_kde_kwin_fake_input_axis(input_, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(distance));
    wl_display_roundtrip(display_);
}

}  // namespace loftwing
