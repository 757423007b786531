#pragma once

#include "platform/Defaults.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace loftwing {

// Preferences kept in one JSON object from key to value, so a person can read
// and edit them by hand. Types survive the round trip: booleans, integers and
// doubles stay what they were, and a data value is stored as an object with
// the single member "$base64". Every change rewrites the file atomically
// (temporary file, flush, rename) with mode 0600; a change made by hand while
// the program runs is picked up at the next read.
//
// A file that cannot be parsed is never overwritten: it is renamed aside, the
// problem is reported, and the store starts from nothing. A file that cannot
// be opened or read to its end (no permission, a folder, an I/O error) is
// left alone: changes stay in memory.
//
// Readers may call from any thread (the debug log reads its switch on the
// caller's thread), so the store guards its state with a mutex.
class FileDefaults : public Defaults {
public:
    using Reporter = std::function<void(const std::string& message)>;
    // The whole text of a file, or nothing with errno set when it cannot be
    // opened or read. The default reads it with open/read.
    using Reader = std::function<std::optional<std::string>(const std::string& path)>;

    // reporter receives one line per problem; by default it goes to stderr.
    explicit FileDefaults(std::string path, Reporter reporter = nullptr, Reader reader = nullptr);
    static std::optional<std::string> readWholeFile(const std::string& path);

    // $XDG_CONFIG_HOME/loftwing/defaults.json, or ~/.config/loftwing/defaults.json.
    static std::string standardPath();

    std::optional<Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const Value& value) override;
    void removeObjectForKey(const std::string& key) override;
    const std::string& path() const { return path_; }

private:
    struct Stamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp currentStamp() const;
    void reloadIfChanged() const;
    void load() const;
    void save();

    std::string path_;
    Reporter reporter_;
    Reader reader_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Value> values_;
    mutable Stamp loaded_;
    mutable bool everLoaded_ = false;
    mutable bool unreadable_ = false;
};

}  // namespace loftwing
