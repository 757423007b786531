// Which compositor a Wayland session runs, from the globals it offers.
#include "backends/wayland/connection/WaylandCompositor.h"

#include <gtest/gtest.h>

namespace loftwing {
namespace {

TEST(WaylandCompositor, IsToldByTheGlobalsOfItsOwnFamily) {
    using G = WaylandConnection::Global;
    using F = WaylandCompositor::Family;
    struct Case {
        const char* what;
        std::vector<G> globals;
        F family;
        const char* evidence;
    };
    const G compositor{1, "wl_compositor", 5}, shm{2, "wl_shm", 1}, layerShell{3, "zwlr_layer_shell_v1", 4};
    const std::vector<Case> cases = {
        {"KWin 5.27, which offers layer-shell too",
         {compositor, layerShell, {9, "org_kde_plasma_shell", 8}, {10, "org_kde_plasma_window_management", 16}},
         F::KWin,
         "org_kde_plasma_window_management 16"},
        {"KWin with window management withheld",
         {compositor, shm, {9, "org_kde_plasma_shell", 8}},
         F::KWin,
         "org_kde_plasma_shell 8"},
        {"sway", {compositor, shm, layerShell}, F::Wlroots, "zwlr_layer_shell_v1 4"},
        {"Mutter", {compositor, {4, "gtk_shell1", 5}}, F::Mutter, "gtk_shell1 5"},
        {"only the core protocols", {compositor, shm}, F::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WaylandCompositor found = WaylandCompositor::identify(c.globals);
        EXPECT_EQ(found.family, c.family);
        EXPECT_EQ(found.evidence, c.evidence);
    }
    EXPECT_EQ(WaylandCompositor{}.name(), "an unknown compositor");
    EXPECT_EQ((WaylandCompositor{F::KWin, "x"}.name()), "KWin");
}

}  // namespace
}  // namespace loftwing
