#include "loftwing/overlay/OverlayMenu.h"

#include "kestrin/L10n.h"

namespace loftwing {

namespace {

// A row whose action runs on the copy while it lives.
MenuItem copyRow(std::string title, const std::weak_ptr<Overlay>& copy, std::function<void(Overlay&)> action) {
    MenuItem item;
    item.title = std::move(title);
    item.action = [copy, action = std::move(action)](const MenuItem&) {
        if (auto c = copy.lock()) action(*c);
    };
    return item;
}

}  // namespace

std::shared_ptr<Menu> OverlayMenu::make(std::weak_ptr<Overlay> copy) {
    auto menu = std::make_shared<Menu>();
    menu->needsUpdate = [copy = std::move(copy)](Menu& m) { fill(m, copy); };
    return menu;
}

void OverlayMenu::fill(Menu& menu, const std::weak_ptr<Overlay>& weak) {
    menu.removeAllItems();
    auto copy = weak.lock();
    if (!copy) return;

    // A drag over the copy then chooses the part it shows.
    menu.addItem(copyRow(L10n::text("Ritaglia\u2026"), weak, [](Overlay& c) { c.beginCropSelection(); }));
    MenuItem whole = copyRow(L10n::text("Mostra tutta la finestra"), weak, [](Overlay& c) { c.showWholeWindow(); });
    whole.enabled = copy->crop().isCropped();
    menu.addItem(std::move(whole));
    menu.addItem(MenuItem::separator());

    auto opacities = std::make_shared<Menu>();
    for (const int percent : OverlayOptions::menuOpacities) {
        MenuItem value = copyRow(L10n::format("%d %%", {std::int64_t{percent}}), weak,
                                 [percent](Overlay& c) { c.options().setOpacityPercent(percent); });
        value.checked = copy->options().opacityPercent() == percent;
        opacities->addItem(std::move(value));
    }
    MenuItem opacity;
    opacity.title = L10n::text("Opacit\u00e0");
    opacity.submenu = std::move(opacities);
    menu.addItem(std::move(opacity));

    const OverlayOptions& options = copy->options();
    MenuItem through = copyRow(L10n::text("Lascia passare i clic"), weak,
                               [on = !options.clickThrough()](Overlay& c) { c.options().setClickThrough(on); });
    through.checked = options.clickThrough();
    menu.addItem(std::move(through));
    MenuItem proportions = copyRow(L10n::text("Mantieni le proporzioni"), weak,
                                   [on = !options.keepsProportions()](Overlay& c) {
                                       c.options().setKeepsProportions(on);
                                   });
    proportions.checked = options.keepsProportions();
    menu.addItem(std::move(proportions));
    menu.addItem(MenuItem::separator());

    menu.addItem(copyRow(L10n::text("Sblocca"), weak, [](Overlay& c) {
        // The tracker drops the copy: the handler is taken out of it first.
        if (auto unpin = c.onUnpinRequested) unpin();
    }));
}

}  // namespace loftwing
