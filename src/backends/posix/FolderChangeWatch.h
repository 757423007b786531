#pragma once

#include <string>

namespace loftwing {

// Whether a file may have changed since the last look, told by the kernel's
// file change notifications (inotify) on its folder rather than by a stat of
// its path at every look: with nothing changed, a look is one read of a
// descriptor that does not block, with no walk of the path.
//
// A change is queued by the kernel before the call that made it returns, so
// a look made after an edit (by hand, by a rename over the file, by this
// process) always sees it. Where the kernel cannot tell, every look answers
// that it may have changed: the file is a symbolic link (its target may sit
// elsewhere), the folder does not exist (yet), or no watch can be made; the
// watch is tried again at the next look (an empty path is never watched).
// A folder that is a link, or sits under one, is watched where it leads
// when the watch is made.
//
// Not thread-safe: the owner looks under its own lock.
class FolderChangeWatch {
public:
    explicit FolderChangeWatch(std::string filePath);
    ~FolderChangeWatch();
    FolderChangeWatch(const FolderChangeWatch&) = delete;
    FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

    // False only when the folder has seen no change since the last look.
    bool mayHaveChanged();

    // The folder a path is in ("." for a bare name).
    static std::string folderOf(const std::string& path);

private:
    bool startWatching();
    void stopWatching();

    const std::string filePath_;
    int fd_ = -1;            // the inotify descriptor
    bool watching_ = false;  // the folder's watch is on it
    bool fileIsLink_ = false;
};

}  // namespace loftwing
