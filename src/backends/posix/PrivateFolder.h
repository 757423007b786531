#pragma once

#include <string>
#include <string_view>

namespace loftwing {

// A folder of the program's own under one of the user's base folders, made
// so that no one else can reach into it: the base (a state folder, the home,
// the user's choice) is used as it is and created with 0700 when missing;
// each folder below it is created with 0700 when missing and opened without
// following links (openat, O_NOFOLLOW | O_DIRECTORY); each must belong to the
// user, the ones between must not be writable by others, and the last one,
// the program's own, is kept at 0700.
namespace PrivateFolder {

// The last folder of base/below opened (O_RDONLY | O_DIRECTORY), or -1 when
// any of it fails the checks. An empty below opens the base. base must be absolute.
int open(const std::string& base, std::string_view below);

// Creates each missing folder of an absolute path with mode 0700, following
// links as the path's owner set them; errors are left to whoever opens it.
void makeFolders(const std::string& path);

}  // namespace PrivateFolder

}  // namespace loftwing
