#include "loftwing/commands/InstanceCommands.h"

#include "kestrin/L10n.h"
#include "loftwing/overlay/WindowOverlay.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace loftwing {

namespace {

// At most `bytes` bytes of UTF-8 text, never cutting a character in two.
std::string cutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\u2026";
}

// A region's numbers; whole ones as JSON integers.
nlohmann::json regionJson(const Rect& r) {
    const auto number = [](double v) -> nlohmann::json {
        if (std::fabs(v) < 1e15 && v == std::trunc(v)) return static_cast<std::int64_t>(v);
        return v;
    };
    return {{"x", number(r.x())}, {"y", number(r.y())}, {"width", number(r.width())}, {"height", number(r.height())}};
}

std::string dumpLine(const nlohmann::json& value) {
    // Titles come from other programs and need not be valid UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The refusals, in the user's language as the rest of the program's texts.
std::string takesNoArguments() { return "error: " + L10n::text("questa richiesta non accetta argomenti"); }
std::string shuttingDown() { return "error: " + L10n::text("loftwing si sta chiudendo"); }

// A handler that runs `action` on the delegate, if it still exists, and says "ok".
InstanceCommands::Handler onDelegate(std::weak_ptr<AppDelegate> weak, std::function<void(AppDelegate&)> action) {
    return [weak = std::move(weak), action = std::move(action)](const std::string& arguments) -> std::string {
        if (!arguments.empty()) return takesNoArguments();
        auto delegate = weak.lock();
        if (!delegate) return shuttingDown();
        action(*delegate);
        return "ok";
    };
}

// A handler for a pin command: "ok " and what it did, {"done", "name"}.
InstanceCommands::Handler pinCommand(std::weak_ptr<AppDelegate> weak,
                                     AppDelegate::PinChange (AppDelegate::*command)()) {
    return [weak = std::move(weak), command](const std::string& arguments) -> std::string {
        if (!arguments.empty()) return takesNoArguments();
        auto delegate = weak.lock();
        if (!delegate) return shuttingDown();
        return InstanceCommands::pinAnswer(((*delegate).*command)());
    };
}

}  // namespace

std::optional<InstanceCommands::CopyArguments> InstanceCommands::copyArguments(const std::string& arguments,
                                                                               std::string& why) {
    const std::size_t space = arguments.find(' ');
    CopyArguments out;
    out.value = arguments.substr(0, space);
    if (out.value.empty()) {
        why = L10n::text("questa richiesta vuole un valore");
        return std::nullopt;
    }
    if (space == std::string::npos) return out;
    const std::string rest = arguments.substr(space + 1);
    const std::string prefix = "window=";
    const std::string digits = rest.starts_with(prefix) ? rest.substr(prefix.size()) : std::string();
    const bool decimal = !digits.empty() && digits.size() <= 10 &&
                         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::uint64_t number = decimal ? std::stoull(digits) : 0;
    if (number == 0 || number > std::numeric_limits<WindowID>::max()) {
        why = L10n::format("argomento della finestra non valido \u00ab%@\u00bb", {rest});
        return std::nullopt;
    }
    out.window = static_cast<WindowID>(number);
    return out;
}

InstanceCommands::Handler InstanceCommands::copyCommand(std::weak_ptr<AppDelegate> weak, CopyAction action) {
    return [weak = std::move(weak), action = std::move(action)](const std::string& arguments) -> std::string {
        std::string why;
        const auto parsed = copyArguments(arguments, why);
        if (!parsed) return "error: " + why;
        auto delegate = weak.lock();
        if (!delegate) return shuttingDown();
        const auto target = delegate->tracker().commandTarget(parsed->window);
        // A pinned window has its copy; the action may rely on it.
        if (!target || !delegate->tracker().overlayFor(target->windowID)) return "ok " + dumpLine({{"done", "none"}});
        const std::string refused = action(*delegate, *target, parsed->value);
        if (!refused.empty()) return "error: " + refused;
        return "ok " + dumpLine({{"done", "set"},
                                 {"window", target->windowID},
                                 {"name", cutUtf8(target->windowTitle.empty() ? target->ownerName : target->windowTitle,
                                                  maxTitleBytes)}});
    };
}

std::string InstanceCommands::pinAnswer(const AppDelegate::PinChange& change) {
    using Kind = AppDelegate::PinChange::Kind;
    if (change.kind == Kind::NoWindow) return "ok " + dumpLine({{"done", "none"}});
    return "ok " + dumpLine({{"done", change.kind == Kind::Pinned ? "pinned" : "unpinned"},
                             {"name", cutUtf8(change.label, maxTitleBytes)}});
}

std::string InstanceCommands::listAnswer(const std::vector<PinnedWindow>& pinned, std::size_t maxLine,
                                         const std::map<WindowID, CopyState>& copies) {
    const std::string prefix = "ok ";
    nlohmann::json entries = nlohmann::json::array();
    for (std::size_t i = 0; i < pinned.size(); ++i) {
        const PinnedWindow& p = pinned[i];
        nlohmann::json entry = {{"window", p.windowID},
                                {"pid", p.ownerPID},
                                {"owner", cutUtf8(p.ownerName, maxTitleBytes)},
                                {"title", cutUtf8(p.windowTitle, maxTitleBytes)},
                                {"crop", nullptr}};
        if (const auto copy = copies.find(p.windowID); copy != copies.end()) {
            entry["opacity"] = copy->second.opacityPercent;
            entry["clickThrough"] = copy->second.clickThrough;
            if (copy->second.crop) entry["crop"] = regionJson(*copy->second.crop);
        }
        nlohmann::json longer = entries;
        longer.push_back(entry);
        // Room for the note on the windows left out, should more follow.
        nlohmann::json noted = longer;
        if (i + 1 < pinned.size()) noted.push_back({{"more", pinned.size() - i - 1}});
        if (prefix.size() + dumpLine(noted).size() > maxLine) {
            entries.push_back({{"more", pinned.size() - i}});
            break;
        }
        entries = std::move(longer);
    }
    return prefix + dumpLine(entries);
}

std::string InstanceCommands::cropAnswer(AppDelegate& delegate, const PinnedWindow& target,
                                         const std::optional<Rect>& region) {
    const auto overlay = delegate.tracker().overlayFor(target.windowID);
    if (!overlay) return "ok " + dumpLine({{"done", "none"}});
    OverlayCrop& crop = overlay->crop();
    const std::string name = cutUtf8(target.windowTitle.empty() ? target.ownerName : target.windowTitle, maxTitleBytes);
    if (!region) {
        overlay->showWholeWindow();
        return "ok " + dumpLine({{"done", "whole"}, {"name", name}});
    }
    if (!OverlayCrop::usable(*region))
        return "error: " + L10n::text("la regione non \u00e8 X,Y,W,H con W e H almeno 8");
    // A region given by hand that misses the window is a mistake to say,
    // not a copy to pause.
    const auto bounds = WindowOverlay::windowBounds(delegate.runtime(), target.windowID);
    if (bounds && !OverlayCrop::visiblePart(region, bounds->size)) {
        return "error: " + L10n::format("la regione \u00e8 fuori dalla finestra, che misura %1$dx%2$d punti",
                                        {static_cast<std::int64_t>(std::lround(bounds->width())),
                                         static_cast<std::int64_t>(std::lround(bounds->height()))});
    }
    crop.set(*region);
    return "ok " + dumpLine({{"done", "cropped"}, {"name", name}, {"crop", regionJson(*region)}});
}

namespace {

// "list": the pinned windows with what each copy shows.
InstanceCommands::Handler listCommand(std::weak_ptr<AppDelegate> weak) {
    return [weak = std::move(weak)](const std::string& arguments) -> std::string {
        if (!arguments.empty()) return takesNoArguments();
        auto d = weak.lock();
        if (!d) return shuttingDown();
        std::map<WindowID, InstanceCommands::CopyState> copies;
        for (const auto& [windowID, copy] : d->tracker().overlays())
            copies[windowID] = {copy->options().opacityPercent(), copy->options().clickThrough(),
                                copy->crop().region()};
        return InstanceCommands::listAnswer(d->tracker().pinnedWindows(), InstanceCommands::maxLineBytes, copies);
    };
}

// "crop": the region is checked here too, since the line may come from any program.
InstanceCommands::Handler cropCommand(std::weak_ptr<AppDelegate> weak) {
    return [weak = std::move(weak)](const std::string& arguments) -> std::string {
        std::string why;
        const auto parsed = InstanceCommands::copyArguments(arguments, why);
        if (!parsed) return "error: " + why;
        std::optional<Rect> region;
        if (parsed->value != "none") {
            region = OverlayCrop::parse(parsed->value);
            if (!region)
                return "error: " +
                       L10n::text("la regione non \u00e8 X,Y,W,H (numeri interi, W e H almeno 8) n\u00e9 none");
        }
        auto d = weak.lock();
        if (!d) return shuttingDown();
        const auto target = d->tracker().commandTarget(parsed->window);
        if (!target) return "ok " + dumpLine({{"done", "none"}});
        return InstanceCommands::cropAnswer(*d, *target, region);
    };
}

// "opacity": a whole percentage from the faintest a copy may be to 100.
std::string setOpacity(AppDelegate& d, const PinnedWindow& target, const std::string& v) {
    const bool digits = !v.empty() && v.size() <= 3 &&
                        std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int percent = digits ? std::stoi(v) : -1;
    if (percent < OverlayOptions::minimumOpacity || percent > 100)
        return L10n::format("l\u2019opacit\u00e0 \u00e8 una percentuale da %d a 100",
                            {static_cast<std::int64_t>(OverlayOptions::minimumOpacity)});
    d.tracker().overlayFor(target.windowID)->options().setOpacityPercent(percent);
    return {};
}

// "click-through": on or off.
std::string setClickThrough(AppDelegate& d, const PinnedWindow& target, const std::string& v) {
    if (v != "on" && v != "off") return L10n::text("il passaggio dei clic \u00e8 on oppure off");
    d.tracker().overlayFor(target.windowID)->options().setClickThrough(v == "on");
    return {};
}

}  // namespace

std::map<std::string, InstanceCommands::Handler> InstanceCommands::table(std::weak_ptr<AppDelegate> delegate) {
    std::map<std::string, Handler> commands;
    // Shows the hidden status item again, as opening the application again does.
    commands["reopen"] = onDelegate(delegate, [](AppDelegate& d) { d.applicationShouldHandleReopen(false); });
    commands["toggle"] = pinCommand(delegate, &AppDelegate::togglePinFrontmostWindow);
    commands["pin"] = pinCommand(delegate, &AppDelegate::pinFrontmostWindow);
    commands["unpin"] = pinCommand(delegate, &AppDelegate::unpinFrontmostWindow);
    commands["unpin-all"] = onDelegate(delegate, [](AppDelegate& d) { d.statusMenu().unpinAllAction(); });
    commands["settings"] = onDelegate(delegate, [](AppDelegate& d) { d.statusMenu().openSettings(); });
    commands["about"] = onDelegate(delegate, [](AppDelegate& d) { d.statusMenu().openAbout(); });
    // As "Esci da Loftwing": every copy goes, then the program ends once
    // this answer is on its way.
    commands["quit"] = onDelegate(delegate, [](AppDelegate& d) { d.statusMenu().quit(); });
    commands["list"] = listCommand(delegate);
    commands["crop"] = cropCommand(delegate);
    commands["opacity"] = copyCommand(delegate, setOpacity);
    commands["click-through"] = copyCommand(std::move(delegate), setClickThrough);
    return commands;
}

}  // namespace loftwing
