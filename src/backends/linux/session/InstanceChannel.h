#pragma once

#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// The single-instance channel of one X display: a Unix-domain socket in a
// private folder of $XDG_RUNTIME_DIR, guarded by a lock file beside it.
// Whoever holds the lock is the running program and listens on the socket;
// a program started while it runs sends it one request line and reads one
// answer line. The lock goes with its process, so a socket left by a crash
// is stale whenever the lock is free, and the next program takes it over.
// Both ends check that the other runs as the same user.
class InstanceChannel {
public:
    // Where one display's channel lives.
    struct Location {
        std::string folder;      // $XDG_RUNTIME_DIR/loftwing, 0700
        std::string socketPath;  // <folder>/instance-<display>.socket
        std::string lockPath;    // <folder>/instance-<display>.lock
    };

    // The location for this display, with the folder made (0700) when
    // missing. None, with the reason, when the runtime folder is unset or the
    // folder is not a private folder of this user.
    static std::optional<Location> locate(const std::string& runtimeFolder, const std::string& display,
                                          std::string& problem);
    // The display name as a file name: ":0.0" and ":0" give "0", "host:1" gives "host_1".
    static std::string displayKey(const std::string& display);

    // Takes the lock and listens. None with an empty problem when another
    // program holds the lock; none with the reason when the channel cannot be made.
    static std::unique_ptr<InstanceChannel> claim(const Location& location, std::string& problem);

    // Sends one request line to the running program and returns its answer
    // line. Waits up to `seconds` for the program to listen and to answer
    // (it may be starting). None, with the reason, otherwise.
    static std::optional<std::string> request(const std::string& socketPath, const std::string& line, double seconds,
                                              std::string& problem);
    // The same for a program that should be running already: no waiting for
    // one to listen. `nobodyListens` says that none does (no socket, or
    // nobody at it).
    static std::optional<std::string> ask(const std::string& socketPath, const std::string& line, double seconds,
                                          bool& nobodyListens, std::string& problem);

    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    // Removes the socket and lets the lock go.
    ~InstanceChannel();

    const Location& location() const { return location_; }
    // The listening socket, non-blocking.
    int listeningSocket() const { return listen_; }
    // The next waiting connection, non-blocking. A peer of another user is
    // closed at once, and `refused` says who it was.
    enum class Peer { None, Accepted, Refused };
    Peer acceptPeer(int& fd, std::string& refused);

    static constexpr std::size_t maxLine = 4096;

private:
    static std::optional<std::string> exchange(const std::string& socketPath, const std::string& line, double seconds,
                                               bool waitForListener, bool& nobodyListens, std::string& problem);
    InstanceChannel(Location location, int lockFd, int listenFd)
        : location_(std::move(location)), lock_(lockFd), listen_(listenFd) {}

    Location location_;
    int lock_ = -1;
    int listen_ = -1;
};

}  // namespace loftwing
