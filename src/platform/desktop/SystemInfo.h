#pragma once

#include "platform/desktop/WindowServer.h"

#include <string>

namespace loftwing {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The oldest system version the core is written for: what a backend answers
// when its desktop has no version of its own in this numbering.
constexpr OperatingSystemVersion kOldestSupportedSystemVersion{14, 0, 0};

// The application's own package: its reverse-DNS identifier, its display
// name, its short version and the maker's web host of its updates page. A
// field is empty where the build gives none.
struct BundleInfo {
    std::string identifier;
    std::string name;
    std::string shortVersion;
    std::string updatesHost;
};

// How the desktop writes a key combination. Symbols: the modifiers' symbols
// run together before the key, in the order Control Option Shift Command
// (the symbols of Control and Command, then P).
// Names: the modifiers' names, Ctrl Alt Shift Super, and the key's name
// joined with "+" (Ctrl+Super+P), as Linux desktops write them; there the
// Command flag is the Super key.
enum class KeyNotation { Symbols, Names };

// Facts about this process and the system it runs on.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual ProcessID processIdentifier() = 0;
    virtual std::string processName() = 0;
    virtual OperatingSystemVersion operatingSystemVersion() = 0;
    virtual BundleInfo mainBundle() = 0;
    // How this desktop's users read key combinations: every key shown to
    // them (shortcuts, menu key equivalents, hints) is written so.
    virtual KeyNotation keyNotation() = 0;
    bool isOperatingSystemAtLeast(int major, int minor = 0, int patch = 0);
};

}  // namespace loftwing
