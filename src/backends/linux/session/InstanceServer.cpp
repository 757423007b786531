#include "backends/linux/session/InstanceServer.h"

#include "kestrin/L10n.h"

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace loftwing {

namespace {

// A request is printable text: no control characters, no NUL.
bool wellFormed(const std::string& line) {
    return !line.empty() && std::none_of(line.begin(), line.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

struct InstanceServer::Connection {
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> timeout;
    std::string received;
};

InstanceServer::InstanceServer(std::unique_ptr<InstanceChannel> channel, DiagnosticLog& log, ReadableWatch& watch)
    : channel_(std::move(channel)),
      log_(log),
      watch_(watch),
      listening_(watch.watch(channel_->listeningSocket(), [this] { acceptAll(); })) {}

InstanceServer::~InstanceServer() {
    watch_.unwatch(listening_);
    for (auto& [fd, c] : connections_) ::close(fd);
}

void InstanceServer::acceptAll() {
    for (;;) {
        int fd = -1;
        std::string refused;
        const InstanceChannel::Peer peer = channel_->acceptPeer(fd, refused);
        if (peer == InstanceChannel::Peer::None) return;
        if (peer == InstanceChannel::Peer::Refused) {
            wplog(log_, "instance channel: refused " + refused);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(c->readable.get(), &QSocketNotifier::activated, [this, fd] { readFrom(fd); });
        c->timeout = std::make_unique<QTimer>();
        c->timeout->setSingleShot(true);
        QObject::connect(c->timeout.get(), &QTimer::timeout, [this, fd] {
            wplog(log_, "instance channel: closed a connection that sent no request within " +
                            std::to_string(requestTimeoutMs / 1000) + " s");
            close(fd);
        });
        c->timeout->start(requestTimeoutMs);
        connections_[fd] = std::move(c);
    }
}

void InstanceServer::readFrom(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    char buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) close(fd);
        return;
    }
    c.received.append(buffer, static_cast<std::size_t>(n));
    const auto end = c.received.find('\n');
    if (end == std::string::npos) {
        if (c.received.size() > InstanceChannel::maxLine) {
            wplog(log_, "instance channel: dropped a request longer than " + std::to_string(InstanceChannel::maxLine) +
                            " bytes");
            close(fd);
        }
        return;
    }
    const std::string line = c.received.substr(0, end);
    if (line.size() > InstanceChannel::maxLine || !wellFormed(line)) {
        wplog(log_, "instance channel: dropped a malformed request of " + std::to_string(line.size()) +
                        " bytes (empty, too long, or with control characters)");
        close(fd);
        return;
    }
    const std::string reply = answer(line) + "\n";
    // One line of at most maxLine bytes: the peer's socket buffer takes it whole.
    (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

std::string InstanceServer::answer(const std::string& line) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string arguments = space == std::string::npos ? std::string() : line.substr(space + 1);
    auto handler = handlers_.find(command);
    if (handler == handlers_.end()) {
        wplog(log_, "instance channel: unknown request \"" + command + "\"");
        return "error: " + L10n::format("richiesta sconosciuta \u00ab%@\u00bb", {command});
    }
    wplog(log_, "instance channel: request \"" + command + "\"");
    return handler->second(arguments);
}

void InstanceServer::close(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // Not deleted inside their own signals.
    it->second->readable->setEnabled(false);
    it->second->readable.release()->deleteLater();
    it->second->timeout->stop();
    it->second->timeout.release()->deleteLater();
    ::close(fd);
    connections_.erase(it);
}

}  // namespace loftwing
