#pragma once

#include <string>

namespace loftwing {

// The language of the program's texts, from the user's locale as gettext
// reads it: LANGUAGE (a colon-separated list, honoured unless the locale is
// C or POSIX), then the first of LC_ALL, LC_MESSAGES and LANG that is set.
class UserLanguage {
public:
    // Sets the process's locale from the environment (setlocale(LC_ALL, "")).
    // A locale that is named but not installed (a fresh system without
    // generated locales) makes setlocale fail, and gettext would then ignore
    // the user's language; the messages' category is then set to C.UTF-8 and
    // LANGUAGE, when unset, to the locale's name, so that gettext still picks
    // that language's catalogue. Call it once at the start, before any thread.
    static void apply();

    // The locale name for messages that the environment asks for: LC_ALL,
    // LC_MESSAGES or LANG, the first that is set; empty when none is.
    static std::string requestedMessagesLocale();
};

}  // namespace loftwing
