#include "loftwing/commands/InstanceCommands.h"

#include "kestrin/L10n.h"

#include <nlohmann/json.hpp>

namespace loftwing {

namespace {

// At most `bytes` bytes of UTF-8 text, never cutting a character in two.
std::string cutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\u2026";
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

std::string InstanceCommands::pinAnswer(const AppDelegate::PinChange& change) {
    using Kind = AppDelegate::PinChange::Kind;
    if (change.kind == Kind::NoWindow) return "ok " + dumpLine({{"done", "none"}});
    return "ok " + dumpLine({{"done", change.kind == Kind::Pinned ? "pinned" : "unpinned"},
                             {"name", cutUtf8(change.label, maxTitleBytes)}});
}

std::string InstanceCommands::listAnswer(const std::vector<PinnedWindow>& pinned, std::size_t maxLine) {
    const std::string prefix = "ok ";
    nlohmann::json entries = nlohmann::json::array();
    for (std::size_t i = 0; i < pinned.size(); ++i) {
        const PinnedWindow& p = pinned[i];
        nlohmann::json entry = {{"window", p.windowID},
                                {"pid", p.ownerPID},
                                {"owner", cutUtf8(p.ownerName, maxTitleBytes)},
                                {"title", cutUtf8(p.windowTitle, maxTitleBytes)}};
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
    commands["list"] = [weak = std::move(delegate)](const std::string& arguments) -> std::string {
        if (!arguments.empty()) return takesNoArguments();
        auto d = weak.lock();
        if (!d) return shuttingDown();
        return listAnswer(d->tracker().pinnedWindows(), maxLineBytes);
    };
    return commands;
}

}  // namespace loftwing
