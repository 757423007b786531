#include "backends/posix/FileDefaults.h"

#include "backends/posix/ErrnoText.h"
#include "backends/posix/PrivateFolder.h"
#include "backends/posix/UserFolders.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace loftwing {

namespace {

// What a file that is not a regular file is, for the messages.
const char* whatIsIt(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    return "is not a regular file";
}

std::string tooLarge(off_t size) {
    return "is larger than 1 MiB (" + std::to_string(static_cast<long long>(size)) + " bytes)";
}

// Follows target while it is a symbolic link, to the file it finally names
// (which need not exist); false, with the problem, when that cannot be done.
bool followLinks(std::string& target, std::string& problem) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;  // a new file (or a link's new target)
            problem = std::string("cannot be looked at: ") + errnoText(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        if (hops == 40) {
            problem = "is a chain of too many symbolic links";
            return false;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            problem = "is a symbolic link that cannot be read";
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        target = link.starts_with('/') ? link : FolderChangeWatch::folderOf(target).append("/").append(link);
    }
}

// Written through a link: only where the user may write and owns what is replaced.
bool mayWriteThroughLink(const std::string& target, std::string& problem) {
    const std::string where = "links to " + target + ", which ";
    struct stat st {};
    const std::string folder = FolderChangeWatch::folderOf(target);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = where + "is in no folder that exists";
        return false;
    }
    if ((st.st_uid != geteuid() && st.st_uid != 0) || access(folder.c_str(), W_OK) != 0) {
        problem = where + "is in a folder that is not yours to write";
        return false;
    }
    if (stat(target.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        problem = where + (S_ISREG(st.st_mode) ? "belongs to another user" : whatIsIt(st.st_mode));
        return false;
    }
    return true;
}

// A temporary file of a save: <name>.tmp- and the six letters or digits
// mkostemp puts in place of XXXXXX.
bool isTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = name + ".tmp-";
    if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

// A save holds its temporary file locked (flock) from making it to renaming
// it; a temporary file that is not locked is left by a save that was killed.
// Another start may take the file away between its making and its locking:
// then it is made again.
int makeTemporary(const std::string& pattern, std::string& tmpl) {
    for (;;) {
        tmpl = pattern;
        const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) return fd;
        struct stat held {
        }, named{};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && lstat(tmpl.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
}

}  // namespace

void FileDefaults::removeStaleTemporaries() const {
    std::string target, problem;
    if (path_.empty() || !writeTarget(target, problem)) return;
    const std::string folder = FolderChangeWatch::folderOf(target);
    const std::string name = target.substr(target.rfind('/') + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* entries = fdopendir(dir);
    if (!entries) {
        ::close(dir);
        return;
    }
    while (const dirent* e = readdir(entries)) {
        const std::string entry = e->d_name;
        if (!isTemporaryOf(entry, name)) continue;
        // Only a regular file of ours, opened without following a link, and
        // only when no save holds it.
        const int fd = ::openat(dir, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dir, entry.c_str(), 0);
        ::close(fd);
    }
    closedir(entries);  // closes dir too
}

FileDefaults::FileDefaults(std::string path, Reporter reporter, ByteReader byteReader)
    : path_(std::move(path)), reporter_(std::move(reporter)), byteReader_(std::move(byteReader)), changes_(path_) {
    if (!reporter_) reporter_ = [](const std::string& m) { std::cerr << "loftwing: " << m << "\n"; };
    if (!byteReader_) byteReader_ = [](int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); };
    std::lock_guard lock(mutex_);
    removeStaleTemporaries();
    reloadIfChanged(/*mayDefer=*/false);
}

std::string FileDefaults::standardPath() {
    const std::string base = UserFolders::configHome();
    return base.empty() ? std::string() : base + "/loftwing/defaults.json";
}

FileDefaults::Stamp FileDefaults::currentStamp() const {
    struct stat st {};
    if (path_.empty() || stat(path_.c_str(), &st) != 0) return Stamp{};
    return Stamp{true,       static_cast<mode_t>(st.st_mode & S_IFMT),
                 st.st_dev,  st.st_ino,
                 st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

FileDefaults::~FileDefaults() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (reloader_.joinable()) reloader_.join();
}

void FileDefaults::reloadIfChanged(bool mayDefer) const {
    // Asked first, so that the watch is there before the file is read. A
    // change seen but not taken in yet (read in the background) is looked
    // for at every call until it is in.
    const bool mayHaveChanged = changes_.mayHaveChanged();
    if (everLoaded_ && !mayHaveChanged && !changePending_) return;
    const Stamp now = currentStamp();
    changePending_ = false;
    if (everLoaded_ && now == loaded_) return;
    const bool large = now.type == S_IFREG && static_cast<unsigned long long>(now.size) > kReadOnCallerSize &&
                       static_cast<unsigned long long>(now.size) <= kMaxFileSize;
    if (mayDefer && everLoaded_ && large) {
        changePending_ = true;
        reloadInTheBackground();
        return;
    }
    apply(read(now));
}

void FileDefaults::reloadInTheBackground() const {
    if (reloading_) return;                      // the running reload looks again when it is done
    if (reloader_.joinable()) reloader_.join();  // done already
    reloading_ = true;
    reloader_ = std::thread([this] {
        std::unique_lock lock(mutex_, std::defer_lock);
        for (;;) {
            const Stamp stamp = currentStamp();
            Reading reading = read(stamp);
            lock.lock();
            if (stopping_ || currentStamp() == loaded_) break;  // nothing (left) to do
            if (currentStamp() == stamp) {
                apply(std::move(reading));
                break;
            }
            lock.unlock();  // changed again meanwhile: read it again
        }
        reloading_ = false;
    });
}

FileDefaults::Reading FileDefaults::read(const Stamp& stamp) const {
    Reading reading;
    reading.stamp = stamp;
    if (!stamp.exists) return reading;
    std::string text;
    if (!readText(text, reading.problem)) {
        reading.readable = false;
        return reading;
    }
    auto parsed = PreferencesDocument::parse(text);
    reading.document = std::move(parsed.document);
    reading.problem = std::move(parsed.problem);
    return reading;
}

void FileDefaults::apply(Reading reading) const {
    everLoaded_ = true;
    loaded_ = reading.stamp;
    document_ = PreferencesDocument();
    leftAlone_ = false;
    if (!reading.stamp.exists) return;
    if (reading.document) {
        document_ = std::move(*reading.document);
    } else if (!reading.readable) {
        // Never replace a file we could not read: changes stay in memory.
        leftAlone_ = true;
        reporter_("the preferences file " + path_ + " " + reading.problem +
                  "; using defaults and leaving it untouched");
    } else {
        keepAside(reading.problem);
    }
}

bool FileDefaults::readText(std::string& text, std::string& problem) const {
    // Look before opening: opening a FIFO or a device may block or have effects of its own.
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
        problem = std::string("cannot be read: ") + errnoText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = whatIsIt(st.st_mode);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
        problem = tooLarge(st.st_size);
        return false;
    }
    // Non-blocking in case it was replaced by a FIFO since; checked again once open.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("cannot be read: ") + errnoText(errno);
        return false;
    }
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        problem = whatIsIt(st.st_mode);
        ok = false;
    }
    text.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = byteReader_(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::string("cannot be read: ") + errnoText(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {  // it grew meanwhile
            problem = tooLarge(static_cast<off_t>(text.size()) + n);
            ok = false;
        } else {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

void FileDefaults::keepAside(const std::string& problem) const {
    // Keep the unreadable file for the person who wants to mend it.
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string aside = path_ + ".corrupt-" + stamp;
    for (int n = 1; access(aside.c_str(), F_OK) == 0; ++n)
        aside = path_ + ".corrupt-" + stamp + "." + std::to_string(n);
    if (std::rename(path_.c_str(), aside.c_str()) == 0) {
        reporter_("the preferences file " + path_ + " cannot be parsed: " + problem + "; kept it as " + aside +
                  " and started from defaults");
    } else {
        const int error = errno;
        leftAlone_ = true;
        reporter_("the preferences file " + path_ + " cannot be parsed: " + problem +
                  ", and could not be moved aside (" + errnoText(error) + "); using defaults and leaving it untouched");
    }
    loaded_ = currentStamp();
}

bool FileDefaults::writeTarget(std::string& target, std::string& problem) const {
    target = path_;
    if (!followLinks(target, problem)) return false;
    if (target == path_) return true;
    return mayWriteThroughLink(target, problem);
}

void FileDefaults::save() {
    if (leftAlone_ || path_.empty()) return;
    std::string target, problem;
    if (!writeTarget(target, problem)) {
        if (!targetProblemReported_)
            reporter_("the preferences file " + path_ + " " + problem +
                      "; leaving it untouched and keeping changes in memory");
        targetProblemReported_ = true;
        return;
    }
    const std::string text = document_.text();
    if (target == path_) PrivateFolder::makeFolders(FolderChangeWatch::folderOf(target));
    mode_t mode = 0600;
    if (struct stat st{}; stat(target.c_str(), &st) == 0) mode = st.st_mode & 0777;

    std::string tmpl;
    int fd = makeTemporary(target + ".tmp-XXXXXX", tmpl);
    if (fd < 0) {
        reporter_("cannot write the preferences file " + target + ": " + errnoText(errno));
        return;
    }
    fchmod(fd, mode);
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmpl.c_str(), target.c_str()) != 0) {
        reporter_("cannot write the preferences file " + target + ": " + errnoText(errno));
        unlink(tmpl.c_str());
        return;
    }
    loaded_ = currentStamp();
}

std::optional<Value> FileDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    reloadIfChanged(/*mayDefer=*/true);
    return document_.value(key);
}

void FileDefaults::setObject(const std::string& key, const Value& value) {
    try {
        PreferencesDocument::encode(Value(key));
        PreferencesDocument::encode(value);
    } catch (const std::invalid_argument&) {
        reporter_("preference " + key + " holds a value that cannot be stored; not written");
        return;
    }
    std::lock_guard lock(mutex_);
    reloadIfChanged(/*mayDefer=*/false);  // a change is made to what the file holds now
    if (document_.set(key, value)) save();
}

void FileDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    reloadIfChanged(/*mayDefer=*/false);
    if (document_.remove(key)) save();
}

}  // namespace loftwing
