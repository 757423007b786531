#pragma once

#include "kestrin/L10n.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace loftwing {

// Looks the texts up in the program's own catalogues (the build's
// share/loftwing/locale) in one language while it lives, whatever locales
// the machine has: gettext honours LANGUAGE under C.UTF-8. The messages'
// locale, LANGUAGE and the catalogues' folder come back afterwards.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::string& language) {
        if (const char* l = std::getenv("LANGUAGE")) language_ = l;
        if (const char* m = std::setlocale(LC_MESSAGES, nullptr)) messages_ = m;
        directory_ = L10n::resourceDirectory();
        setenv("LANGUAGE", language.c_str(), 1);
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        // Binding the domain again also drops gettext's cache of looked-up texts.
        L10n::setResourceDirectory(LOFTWING_LOCALE_DIR);
    }
    ~ScopedLanguage() {
        if (language_) setenv("LANGUAGE", language_->c_str(), 1);
        else unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, messages_.c_str());
        L10n::setResourceDirectory(directory_);
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    std::optional<std::string> language_;
    std::string messages_ = "C";
    std::string directory_;
};

}  // namespace loftwing
