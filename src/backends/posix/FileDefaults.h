#pragma once

#include "backends/posix/FolderChangeWatch.h"
#include "backends/posix/PreferencesDocument.h"
#include "platform/base/Defaults.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace loftwing {

// Preferences kept in one JSON object from key to value, so a person can read
// and edit them by hand. Types survive the round trip: booleans, integers and
// doubles stay what they were, and a data value is stored as an object with
// the single member "$base64". Members the program does not change keep
// their text and their order (PreferencesDocument).
//
// The file is written only when a stored value really changes, atomically
// (temporary file beside it, held locked, flush, rename; one left by a save
// that was killed is removed at the next start), mode 0600 for a new file and the
// file's own mode otherwise. A file that is a symbolic link is written through
// to its target, with the temporary file beside the target; a target outside
// the user's reach (another owner, a folder that is not writable) is left
// alone, said once, and the changes stay in memory. A change made by hand
// while the program runs is picked up at the next read: the file is looked
// at again only when its folder's change notifications say it may have
// changed (FolderChangeWatch), not at every read.
//
// Reading is bounded so that no file can crash or hang the program: only a
// regular file is opened (never a FIFO, socket, device or folder), without
// blocking, and only up to kMaxFileSize; nesting is limited by the document.
// A hand edit larger than kReadOnCallerSize is read and parsed on a thread of
// the store's own, so that a reader (the main thread) never waits for it:
// readers get the values they had until it is in. Writes first read what the
// file holds, so that a change is never made to an outdated copy.
// A file that cannot be parsed is renamed aside, the problem is reported, and
// the store starts from nothing; a file that cannot be read, is not a regular
// file or is too large is reported and left untouched, and the changes stay in
// memory.
//
// Readers may call from any thread (the debug log reads its switch on the
// caller's thread), so the store guards its state with a mutex.
class FileDefaults : public Defaults {
public:
    using Reporter = std::function<void(const std::string& message)>;
    // Reads from an open file as read(2) does; the default is read(2).
    // Tests put a failing one in its place: a failed read is a cause that
    // root meets too, unlike a file without read permission.
    using ByteReader = std::function<ssize_t(int fd, char* buffer, std::size_t size)>;
    static constexpr std::size_t kMaxFileSize = 1 << 20;
    static constexpr std::size_t kReadOnCallerSize = 64 << 10;

    // reporter receives one line per problem; by default it goes to stderr.
    // An empty path keeps the preferences in memory only.
    explicit FileDefaults(std::string path, Reporter reporter = nullptr, ByteReader byteReader = nullptr);
    ~FileDefaults() override;
    FileDefaults(const FileDefaults&) = delete;
    FileDefaults& operator=(const FileDefaults&) = delete;

    // $XDG_CONFIG_HOME/loftwing/defaults.json, or ~/.config/loftwing/defaults.json;
    // empty when the user has no home folder.
    static std::string standardPath();

    std::optional<Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const Value& value) override;
    void removeObjectForKey(const std::string& key) override;
    const std::string& path() const { return path_; }

private:
    struct Stamp {
        bool exists = false;
        mode_t type = 0;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    // What a read of the file found.
    struct Reading {
        Stamp stamp;
        bool readable = true;
        std::optional<PreferencesDocument> document;
        std::string problem;  // why there is no document
    };
    Stamp currentStamp() const;
    void reloadIfChanged(bool mayDefer) const;
    void reloadInTheBackground() const;
    // Reads and parses; touches no state, so any thread may call it.
    Reading read(const Stamp& stamp) const;
    // With the mutex held: takes what was read, reports, keeps a bad file aside.
    void apply(Reading reading) const;
    // The whole file, or false with the reason (which names what was found).
    bool readText(std::string& text, std::string& problem) const;
    void keepAside(const std::string& problem) const;
    // Where a write goes: the path, or the end of its chain of links.
    bool writeTarget(std::string& target, std::string& problem) const;
    // Removes the temporary files that saves killed before their rename left
    // beside the file written (<name>.tmp-XXXXXX, regular files of ours that
    // no save holds locked); done once, at the start.
    void removeStaleTemporaries() const;
    void save();

    std::string path_;
    Reporter reporter_;
    ByteReader byteReader_;
    mutable std::mutex mutex_;
    mutable PreferencesDocument document_;
    mutable Stamp loaded_;
    mutable FolderChangeWatch changes_;
    mutable bool changePending_ = false;  // a change is being read in the background
    mutable bool everLoaded_ = false;
    // The file in place is kept as it is: changes stay in memory.
    mutable bool leftAlone_ = false;
    bool targetProblemReported_ = false;
    mutable std::thread reloader_;
    mutable bool reloading_ = false;
    bool stopping_ = false;
};

}  // namespace loftwing
