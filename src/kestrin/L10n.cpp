#include "kestrin/L10n.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <libintl.h>
#include <locale.h>
#include <mutex>
#include <unistd.h>

// gettext's count of loaded catalogues: raising it drops the texts it has
// looked up so far, as the gettext manual says to do after LANGUAGE changes.
extern "C" int _nl_msg_cat_cntr;

namespace loftwing {

namespace {

constexpr const char* kDomain = "Localizable";

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::string& configuredDirectory() {
    static std::string dir;
    return dir;
}

bool& bound() {
    static bool b = false;
    return b;
}

// <prefix>/share/loftwing/locale for <prefix>/bin/loftwing; in a build
// folder, where the program lies beside share/, that folder's own.
std::string defaultDirectory() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "share/loftwing/locale";
    std::string exe(buf, static_cast<std::size_t>(n));
    std::string dir = exe.substr(0, exe.rfind('/'));
    const std::string installed = dir.substr(0, dir.rfind('/')) + "/share/loftwing/locale";
    const std::string beside = dir + "/share/loftwing/locale";
    return access(installed.c_str(), F_OK) != 0 && access(beside.c_str(), F_OK) == 0 ? beside : installed;
}

// Formats one specifier with snprintf under the user's numeric conventions.
template <class T>
std::string printOne(const std::string& spec, T value) {
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    locale_t previous = user ? uselocale(user) : static_cast<locale_t>(0);
    int len = std::snprintf(nullptr, 0, spec.c_str(), value);
    std::string out;
    if (len > 0) {
        out.resize(static_cast<std::size_t>(len) + 1);
        std::snprintf(out.data(), out.size(), spec.c_str(), value);
        out.resize(static_cast<std::size_t>(len));
    }
    if (user) {
        uselocale(previous);
        freelocale(user);
    }
    return out;
}

// One specifier after its %: %[position$][flags][width][.precision][length]conversion.
struct Specifier {
    std::size_t position = 0;    // 1 for the first argument; 0: none given
    std::string spec = "%";      // the flags, width and precision, for snprintf
    std::size_t conversion = 0;  // where the conversion is (past the end: none)
};

// The specifier whose % is just before `start`.
Specifier readSpecifier(const std::string& fmt, std::size_t start) {
    Specifier s;
    std::size_t j = start;
    std::size_t digitsEnd = j;
    while (digitsEnd < fmt.size() && isdigit(static_cast<unsigned char>(fmt[digitsEnd]))) ++digitsEnd;
    if (digitsEnd < fmt.size() && fmt[digitsEnd] == '$' && digitsEnd > j) {
        s.position = std::stoul(fmt.substr(j, digitsEnd - j));
        j = digitsEnd + 1;
    }
    while (j < fmt.size() && std::string("-+ #0'").find(fmt[j]) != std::string::npos) s.spec += fmt[j++];
    while (j < fmt.size() && (isdigit(static_cast<unsigned char>(fmt[j])) || fmt[j] == '.')) s.spec += fmt[j++];
    while (j < fmt.size() && std::string("hlqLzjt").find(fmt[j]) != std::string::npos) ++j;  // sizes are ours
    s.conversion = j;
    return s;
}

// One argument as the conversion says, a text or a number of either kind
// converted to what the conversion wants.
std::string convert(char conv, const std::string& spec, const L10n::Argument& arg) {
    const std::int64_t* asInt = std::get_if<std::int64_t>(&arg);
    const double* asDouble = std::get_if<double>(&arg);
    const std::string* asText = std::get_if<std::string>(&arg);
    switch (conv) {
    case '@':
    case 's':
        if (asText) return printOne(spec + "s", asText->c_str());
        if (asInt) return printOne(spec + "lld", static_cast<long long>(*asInt));
        return printOne(spec + "g", *asDouble);
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        if (asInt) return printOne(spec + "ll" + conv, static_cast<long long>(*asInt));
        if (asDouble) return printOne(spec + "ll" + conv, static_cast<long long>(*asDouble));
        return *asText;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        if (asDouble) return printOne(spec + conv, *asDouble);
        if (asInt) return printOne(spec + conv, static_cast<double>(*asInt));
        return *asText;
    default:  // unknown conversion: keep the text as written
        return spec + conv;
    }
}

}  // namespace

void L10n::setResourceDirectory(const std::string& dir) {
    std::lock_guard g(lock());
    configuredDirectory() = dir;
    bound() = false;
    ++_nl_msg_cat_cntr;
}

std::string L10n::resourceDirectory() {
    std::lock_guard g(lock());
    return configuredDirectory().empty() ? defaultDirectory() : configuredDirectory();
}

std::string L10n::string(const std::string& key, const std::string& defaultValue) {
    {
        std::lock_guard g(lock());
        if (!bound()) {
            const std::string dir = configuredDirectory().empty() ? defaultDirectory() : configuredDirectory();
            bindtextdomain(kDomain, dir.c_str());
            bind_textdomain_codeset(kDomain, "UTF-8");
            bound() = true;
        }
    }
    // dgettext hands back its argument itself when the table has no entry.
    const char* found = dgettext(kDomain, key.c_str());
    if (found == key.c_str() || key.empty()) return defaultValue;
    return found;
}

std::string L10n::format(const std::string& key, const std::string& defaultValue,
                         const std::vector<Argument>& arguments) {
    return formatText(string(key, defaultValue), arguments);
}

std::string L10n::formatText(const std::string& fmt, const std::vector<Argument>& arguments) {
    std::string out;
    std::size_t next = 0;  // next argument for specifiers without a position
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const Specifier s = readSpecifier(fmt, i + 1);
        if (s.conversion >= fmt.size()) {  // a lone % at the end stays as written
            out += fmt.substr(i);
            break;
        }
        const std::size_t index = s.position ? s.position - 1 : next++;
        i = s.conversion;
        if (index >= arguments.size()) continue;  // missing argument: nothing is printed
        out += convert(fmt[s.conversion], s.spec, arguments[index]);
    }
    return out;
}

}  // namespace loftwing
