#pragma once

#include "backends/linux/loop/QtMainLoop.h"
#include "backends/x11/connection/XConnection.h"
#include "platform/base/ThreadAffinity.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace loftwing {

// Delivers the events of our X connection on the Qt main thread. Events are
// read when the socket becomes readable and, because xcb may already have
// read some into its queue while waiting for a reply, again each time the
// event loop is about to sleep. With a main loop, each reading is one batch
// of it (QtMainLoop::runBatched): what the handlers post for the events read
// together (a frame of each copy) runs right after them, and the
// connection's flush then sends what they drew in one write.
class XEventPump {
public:
    using Handler = std::function<void(const xcb_generic_event_t& event)>;
    using Token = int;

    explicit XEventPump(XConnection& x, QtMainLoop* loop = nullptr);
    ~XEventPump();
    XEventPump(const XEventPump&) = delete;
    XEventPump& operator=(const XEventPump&) = delete;

    // Handlers see every event (errors of unchecked requests included, as
    // response type 0, after the connection's XErrorLog has reported them),
    // in the order they were added.
    Token addHandler(Handler handler);
    void removeHandler(Token token);
    // Handles every event xcb holds now; with readSocket, reads what the
    // server has sent as well.
    void drain(bool readSocket = true);
    // Handles every event xcb holds now, and reads what the server has sent
    // as well unless that was done already in the loop's batch under way:
    // for callers that must see what is pending before they answer, of
    // which one batch (a timer's tick) has several. What a second reading
    // in the batch would find came after the first, as it could have come
    // after the answer; the socket's notifier hands it out next.
    //
    // Nor is the socket read in a timer's tick under Qt's own dispatcher
    // (the program runs without GLib's): each wake of it hands out the
    // readable sockets before it runs the timers that are due, so what the
    // socket held when the loop woke was read by the notifier already, and
    // what came since is such a late arrival. An idle copy's ticks then make
    // no read of the socket at all. (A wake told to leave the sockets out,
    // ExcludeSocketNotifiers, would break this; the program asks for none.)
    void catchUp();
    // Whether a handler is being given an event now (events queued behind
    // it are not handled yet).
    bool dispatching() const {
        thread_.assertOnOwnThread();
        return dispatching_ > 0;
    }
    // Called once, on the main thread, when the connection to the server breaks.
    std::function<void()> onConnectionLost;

private:
    // Reads in a batch of the loop's, when there is one.
    void read(bool readSocket);
    void updateCurrent();

    XConnection& x_;
    QtMainLoop* loop_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection aboutToBlock_;
    std::map<Token, std::shared_ptr<Handler>> handlers_;
    // The handlers in order, made again when they change; a drain holds the
    // one it started with, so a handler may add or remove handlers.
    std::shared_ptr<const std::vector<std::weak_ptr<Handler>>> current_;
    Token next_ = 1;
    bool lost_ = false;
    // The loop's dispatcher hands out the readable sockets before the timers.
    bool socketsBeforeTimers_ = false;
    // The loop's batch in which the socket was read last, if it was in one.
    std::optional<std::uint64_t> readInBatch_;
    int dispatching_ = 0;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
