#include "backends/wayland/connection/WaylandCompositor.h"

#include <utility>

namespace loftwing {

WaylandCompositor WaylandCompositor::identify(const std::vector<WaylandConnection::Global>& globals) {
    // In order: the first family one of whose globals is offered.
    static const std::pair<Family, const char*> kSigns[] = {
        {Family::KWin, "org_kde_plasma_window_management"},       {Family::KWin, "org_kde_plasma_shell"},
        {Family::KWin, "org_kde_kwin_server_decoration_manager"}, {Family::Wlroots, "zwlr_layer_shell_v1"},
        {Family::Wlroots, "zwlr_foreign_toplevel_manager_v1"},    {Family::Mutter, "gtk_shell1"},
    };
    for (const auto& [family, interface] : kSigns)
        for (const WaylandConnection::Global& g : globals)
            if (g.interface == interface) return {family, g.interface + " " + std::to_string(g.version)};
    return {};
}

std::string WaylandCompositor::name() const {
    switch (family) {
    case Family::KWin: return "KWin";
    case Family::Wlroots: return "a wlroots compositor";
    case Family::Mutter: return "GNOME's Mutter";
    case Family::Unknown: break;
    }
    return "an unknown compositor";
}

}  // namespace loftwing
