#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace loftwing {

// Localised texts by key from the application's "Localizable" table (a
// gettext catalogue in the resources folder), falling back to the Italian
// default that the caller passes.
class L10n {
public:
    using Argument = std::variant<std::int64_t, double, std::string>;

    // Folder holding <language>/LC_MESSAGES/Localizable.mo. By default the
    // share/loftwing/locale folder next to the program's own folder. Setting
    // it also makes the next lookups read the language again (LANGUAGE, the
    // messages' locale), which a running program otherwise never does.
    static void setResourceDirectory(const std::string& dir);
    static std::string resourceDirectory();

    static std::string string(const std::string& key, const std::string& defaultValue);
    // A fixed text that is its own key: the Italian text, or its translation.
    static std::string text(const std::string& italian) { return string(italian, italian); }
    // printf-style specifiers (%@ and %s for texts, %d, %f, %.2f ... for numbers,
    // %1$@ for positions); numbers follow the current locale's conventions.
    static std::string format(const std::string& key, const std::string& defaultValue,
                              const std::vector<Argument>& arguments);
    // A format that is its own key: the Italian format, or its translation, filled in.
    static std::string format(const std::string& italian, const std::vector<Argument>& arguments) {
        return format(italian, italian, arguments);
    }
    // The same filling-in for an already looked-up format text.
    static std::string formatText(const std::string& format, const std::vector<Argument>& arguments);
};

}  // namespace loftwing
