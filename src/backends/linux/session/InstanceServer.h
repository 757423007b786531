#pragma once

#include "backends/linux/loop/ReadableWatch.h"
#include "backends/linux/session/InstanceChannel.h"
#include "platform/base/DiagnosticLog.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace loftwing {

// Serves the single-instance channel on the Qt event loop: each connection
// sends one request line ("reopen", later commands with their arguments
// after a space) and gets one answer line ("ok", or "error: " and why).
// Requests are handled on the main thread; a connection that sends no full
// line within a few seconds is closed. The listening socket waits on the
// readable watch's thread, off the main loop's poll, as the program runs
// for hours with no request; a connection, which lasts one request, on the
// loop's own notifier.
class InstanceServer {
public:
    // Answers a request's arguments (the text after the command and a space).
    using Handler = std::function<std::string(const std::string& arguments)>;
    static constexpr int requestTimeoutMs = 5000;

    InstanceServer(std::unique_ptr<InstanceChannel> channel, DiagnosticLog& log, ReadableWatch& watch);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    void on(const std::string& command, Handler handler) { handlers_[command] = std::move(handler); }
    // The answer to one request line.
    std::string answer(const std::string& line);

private:
    struct Connection;
    void acceptAll();
    void readFrom(int fd);
    void close(int fd);

    std::unique_ptr<InstanceChannel> channel_;
    DiagnosticLog& log_;
    ReadableWatch& watch_;
    ReadableWatch::Token listening_;
    std::map<std::string, Handler> handlers_;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

}  // namespace loftwing
