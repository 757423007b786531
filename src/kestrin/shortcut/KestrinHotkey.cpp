#include "kestrin/shortcut/KestrinHotkey.h"

#include <nlohmann/json.hpp>

namespace loftwing {

using ordered_json = nlohmann::ordered_json;

std::string KestrinHotkey::contextText(ActiveContext c) { return c == ActiveContext::browser ? "browser" : "anywhere"; }

std::optional<KestrinHotkey::ActiveContext> KestrinHotkey::contextFromText(const std::string& text) {
    if (text == "anywhere") return ActiveContext::anywhere;
    if (text == "browser") return ActiveContext::browser;
    return std::nullopt;
}

std::string KestrinHotkey::encodeList(const std::vector<KestrinHotkey>& list) {
    ordered_json array = ordered_json::array();
    for (const auto& h : list) {
        ordered_json o;
        o["actionTitle"] = h.actionTitle;
        o["keyCode"] = h.keyCode;
        o["modifiers"] = h.modifiers;
        o["activeContext"] = contextText(h.activeContext);
        array.push_back(std::move(o));
    }
    // Invalid UTF-8 in a title is replaced rather than failing the whole list.
    return array.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<std::vector<KestrinHotkey>> KestrinHotkey::decodeList(const std::string& text) {
    ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
    std::vector<KestrinHotkey> out;
    for (const auto& o : doc) {
        if (!o.is_object()) return std::nullopt;
        auto title = o.find("actionTitle");
        auto key = o.find("keyCode");
        auto mods = o.find("modifiers");
        auto ctx = o.find("activeContext");
        if (title == o.end() || key == o.end() || mods == o.end() || ctx == o.end()) return std::nullopt;
        if (!title->is_string() || !ctx->is_string()) return std::nullopt;
        if (!key->is_number_integer() || !mods->is_number_integer()) return std::nullopt;
        if (key->is_number_unsigned() ? key->get<std::uint64_t>() > 65535
                                      : (key->get<std::int64_t>() < 0 || key->get<std::int64_t>() > 65535))
            return std::nullopt;
        if (!mods->is_number_unsigned() && mods->get<std::int64_t>() < 0) return std::nullopt;
        auto context = contextFromText(ctx->get<std::string>());
        if (!context) return std::nullopt;
        out.push_back(KestrinHotkey{title->get<std::string>(), static_cast<std::uint16_t>(key->get<std::uint64_t>()),
                                    mods->get<std::uint64_t>(), *context});
    }
    return out;
}

}  // namespace loftwing

std::size_t std::hash<loftwing::KestrinHotkey>::operator()(const loftwing::KestrinHotkey& h) const noexcept {
    std::size_t seed = std::hash<std::string>{}(h.actionTitle);
    auto mix = [&seed](std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::uint16_t>{}(h.keyCode));
    mix(std::hash<std::uint64_t>{}(h.modifiers));
    mix(std::hash<std::string>{}(loftwing::KestrinHotkey::contextText(h.activeContext)));
    return seed;
}
