#include "backends/posix/UserLanguage.h"

#include <clocale>
#include <cstdlib>

namespace loftwing {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string UserLanguage::requestedMessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (std::string value = variable(name); !value.empty()) return value;
    return "";
}

// setlocale and setenv change the whole process: apply() runs first in
// main(), before any thread (hence the NOLINTs).
void UserLanguage::apply() {
    if (std::setlocale(LC_ALL, "")) return;  // NOLINT(concurrency-mt-unsafe)
    // Some category names a locale that is not installed; the others may
    // still be had one by one.
    for (int category : {LC_CTYPE, LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY})
        std::setlocale(category, "");             // NOLINT(concurrency-mt-unsafe)
    if (std::setlocale(LC_MESSAGES, "")) return;  // NOLINT(concurrency-mt-unsafe)
    const std::string requested = requestedMessagesLocale();
    if (requested.empty() || requested == "C" || requested == "POSIX") return;
    // Not "C": gettext honours LANGUAGE under C.UTF-8, which glibc always has.
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) return;                         // NOLINT(concurrency-mt-unsafe)
    if (variable("LANGUAGE").empty()) setenv("LANGUAGE", requested.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace loftwing
