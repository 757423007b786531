#include "backends/linux/session/InstanceChannel.h"

#include "backends/posix/ErrnoText.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace loftwing {

namespace {

std::string errorText(const std::string& what) { return what + ": " + errnoText(errno); }

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The user id of the process at the other end of a connected socket.
std::optional<uid_t> peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

}  // namespace

std::string InstanceChannel::displayKey(const std::string& display) {
    std::string name = display;
    // The screen number does not make another display.
    const auto colon = name.rfind(':');
    if (const auto dot = name.rfind('.'); colon != std::string::npos && dot != std::string::npos && dot > colon)
        name.erase(dot);
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) c = '_';
    return name.empty() ? "default" : name;
}

std::optional<InstanceChannel::Location> InstanceChannel::locate(const std::string& runtimeFolder,
                                                                 const std::string& display, std::string& problem) {
    if (runtimeFolder.empty()) {
        problem = "XDG_RUNTIME_DIR is unset";
        return std::nullopt;
    }
    Location l;
    l.folder = runtimeFolder + "/loftwing";
    const std::string key = displayKey(display);
    l.socketPath = l.folder + "/instance-" + key + ".socket";
    l.lockPath = l.folder + "/instance-" + key + ".lock";
    if (l.socketPath.size() >= sizeof(sockaddr_un::sun_path)) {
        problem = "the socket path " + l.socketPath + " is too long for a Unix-domain socket";
        return std::nullopt;
    }
    if (::mkdir(l.folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = errorText("cannot make " + l.folder);
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(l.folder.c_str(), &st) != 0) {
        problem = errorText("cannot read " + l.folder);
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = l.folder + " is not a folder";
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        problem = l.folder + " belongs to another user";
        return std::nullopt;
    }
    if ((st.st_mode & 077) != 0) {
        problem = l.folder + " is open to other users (mode " + std::to_string(st.st_mode & 0777) + " in decimal)";
        return std::nullopt;
    }
    return l;
}

std::unique_ptr<InstanceChannel> InstanceChannel::claim(const Location& location, std::string& problem) {
    problem.clear();
    const int lock = ::open(location.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        problem = errorText("cannot open " + location.lockPath);
        return nullptr;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        if (!taken) problem = errorText("cannot lock " + location.lockPath);
        ::close(lock);
        return nullptr;  // taken: another program runs
    }
    // Holding the lock, any socket there is a crashed program's.
    if (::unlink(location.socketPath.c_str()) != 0 && errno != ENOENT) {
        problem = errorText("cannot remove the stale socket " + location.socketPath);
        ::close(lock);
        return nullptr;
    }
    sockaddr_un address{};
    fillAddress(location.socketPath, address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        problem = errorText("cannot listen on " + location.socketPath);
        if (fd >= 0) ::close(fd);
        ::close(lock);
        return nullptr;
    }
    ::chmod(location.socketPath.c_str(), 0600);
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(location, lock, fd));
}

InstanceChannel::~InstanceChannel() {
    if (listen_ >= 0) {
        ::unlink(location_.socketPath.c_str());
        ::close(listen_);
    }
    if (lock_ >= 0) ::close(lock_);
}

InstanceChannel::Peer InstanceChannel::acceptPeer(int& fd, std::string& refused) {
    fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return Peer::None;
    const std::optional<uid_t> user = peerUser(fd);
    if (user && *user == ::geteuid()) return Peer::Accepted;
    refused = user ? "a process of user " + std::to_string(*user) : "a process whose user cannot be read";
    ::close(fd);
    fd = -1;
    return Peer::Refused;
}

std::optional<std::string> InstanceChannel::request(const std::string& socketPath, const std::string& line,
                                                    double seconds, std::string& problem) {
    bool nobodyListens = false;
    return exchange(socketPath, line, seconds, true, nobodyListens, problem);
}

std::optional<std::string> InstanceChannel::ask(const std::string& socketPath, const std::string& line, double seconds,
                                                bool& nobodyListens, std::string& problem) {
    return exchange(socketPath, line, seconds, false, nobodyListens, problem);
}

std::optional<std::string> InstanceChannel::exchange(const std::string& socketPath, const std::string& line,
                                                     double seconds, bool waitForListener, bool& nobodyListens,
                                                     std::string& problem) {
    nobodyListens = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(seconds));
    sockaddr_un address{};
    if (!fillAddress(socketPath, address)) {
        problem = "the socket path is too long";
        return std::nullopt;
    }
    int fd = -1;
    // The running program may hold the lock and not listen yet: try again until it does.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            problem = errorText("cannot make a socket");
            return std::nullopt;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        const int failure = errno;
        ::close(fd);
        const bool nobody = failure == ENOENT || failure == ECONNREFUSED;
        if (!nobody || !waitForListener || secondsLeft(deadline) <= 0) {
            nobodyListens = nobody;
            errno = failure;
            problem = errorText("cannot connect to " + socketPath);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::optional<uid_t> owner = peerUser(fd);
    if (!owner || *owner != ::geteuid()) {
        problem = socketPath + " is served by a process of another user";
        ::close(fd);
        return std::nullopt;
    }
    const std::string out = line + "\n";
    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
        problem = errorText("cannot send the request");
        ::close(fd);
        return std::nullopt;
    }
    std::string answer;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ms = static_cast<int>(secondsLeft(deadline) * 1000);
        if (ms <= 0 || ::poll(&p, 1, ms) <= 0) {
            problem = "no answer from the running program";
            break;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            problem = "the running program closed the connection without an answer";
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
        if (const auto end = answer.find('\n'); end != std::string::npos) {
            ::close(fd);
            return answer.substr(0, end);
        }
        if (answer.size() > maxLine) {
            problem = "the answer is too long";
            break;
        }
    }
    ::close(fd);
    return std::nullopt;
}

}  // namespace loftwing
