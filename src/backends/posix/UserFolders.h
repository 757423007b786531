#pragma once

#include <string>

namespace loftwing {

// The user's base folders, always absolute. An empty answer means there is
// none: the program then keeps its files nowhere rather than relative to
// whatever the current folder happens to be.
namespace UserFolders {

// $HOME when it is an absolute path, else the home of the password database
// entry of the effective user.
std::string home();
// $<variable> when it is an absolute path (relative values are ignored, as
// the XDG base directory rules say), else home() + fallbackBelowHome.
std::string xdgFolder(const char* variable, const char* fallbackBelowHome);
inline std::string configHome() { return xdgFolder("XDG_CONFIG_HOME", "/.config"); }
inline std::string stateHome() { return xdgFolder("XDG_STATE_HOME", "/.local/state"); }

}  // namespace UserFolders

}  // namespace loftwing
