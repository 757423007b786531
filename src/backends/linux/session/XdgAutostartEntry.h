#pragma once

#include "platform/desktop/LoginItem.h"

#include <string>

namespace loftwing {

// Launch at login as a desktop session starts it: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<application id>.desktop (~/.config without
// XDG_CONFIG_HOME). Enabled exactly when that file exists and does not say
// Hidden=true or X-GNOME-Autostart-enabled=false. Switching on writes the
// entry with the program's absolute path atomically (a temporary file
// beside it, renamed over it), so a session never reads half an entry;
// switching off removes that one file. A folder that cannot be made or
// written leaves everything as it was and says why.
class XdgAutostartEntry : public LoginItem {
public:
    // executable: the absolute path started at login.
    XdgAutostartEntry(std::string applicationID, std::string applicationName, std::string executable);
    // The entry of this process's own program (/proc/self/exe).
    static std::string ownExecutable();

    bool isEnabled() override;
    bool registerItem(std::string& error) override;
    bool unregisterItem(std::string& error) override;

    std::string path() const;
    // The entry's text.
    std::string contents() const;
    // The Exec value for a path: quoted, with the characters the desktop
    // entry format reserves escaped, when it holds any.
    static std::string execValue(const std::string& path);

private:
    std::string folder() const;

    std::string id_;
    std::string name_;
    std::string executable_;
};

}  // namespace loftwing
