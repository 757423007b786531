#include "backends/x11/connection/XEventPump.h"

#include "backends/x11/connection/XReply.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace loftwing {

namespace {

// xcb reads the socket into a buffer of 4096 bytes, 128 plain events; after
// a read that brought half of that, the socket may hold more.
constexpr int kEventsOfAFullRead = 64;

}  // namespace

XEventPump::XEventPump(XConnection& x, QtMainLoop* loop)
    : x_(x), loop_(loop), current_(std::make_shared<const std::vector<std::weak_ptr<Handler>>>()) {
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x.connection()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { read(true); });
    auto* dispatcher = QAbstractEventDispatcher::instance();
    socketsBeforeTimers_ = dispatcher && dispatcher->inherits("QEventDispatcherUNIX");
    if (dispatcher)
        aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                                         [this] { read(false); });
}

void XEventPump::read(bool readSocket) {
    if (loop_) loop_->runBatched([&] { drain(readSocket); });
    else drain(readSocket);
}

void XEventPump::updateCurrent() {
    auto current = std::make_shared<std::vector<std::weak_ptr<Handler>>>();
    for (const auto& entry : handlers_) current->push_back(entry.second);
    current_ = std::move(current);
}

XEventPump::~XEventPump() {
    thread_.assertOnOwnThread();
    QObject::disconnect(aboutToBlock_);
}

XEventPump::Token XEventPump::addHandler(Handler handler) {
    thread_.assertOnOwnThread();
    const Token t = next_++;
    handlers_.emplace(t, std::make_shared<Handler>(std::move(handler)));
    updateCurrent();
    return t;
}

void XEventPump::removeHandler(Token token) {
    thread_.assertOnOwnThread();
    handlers_.erase(token);
    updateCurrent();
}

void XEventPump::catchUp() {
    thread_.assertOnOwnThread();
    const auto batch = loop_ ? loop_->currentBatch() : std::nullopt;
    const bool readAtWake = batch && socketsBeforeTimers_ && loop_->tickUnderWay();
    drain(!batch || (batch != readInBatch_ && !readAtWake));
}

void XEventPump::drain(bool readSocket) {
    thread_.assertOnOwnThread();
    if (lost_) return;
    if (readSocket && loop_) readInBatch_ = loop_->currentBatch();
    // What xcb holds, then one read of the socket, then what that read and
    // the handlers' waits for replies queued. A frame is then one read, not
    // a second that finds the socket empty. What comes after the read keeps
    // the socket readable: the notifier hands it out at the next wake. Only
    // a read that may have filled xcb's buffer is followed by another, so a
    // burst is still handled whole.
    xcb_connection_t* c = x_.connection();
    bool readYet = false;
    int sinceRead = 0;
    auto next = [&]() -> xcb_generic_event_t* {
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(c)) {
            ++sinceRead;
            return queued;
        }
        if (!readSocket || (readYet && sinceRead < kEventsOfAFullRead)) return nullptr;
        readYet = true;
        xcb_generic_event_t* read = xcb_poll_for_event(c);  // the queue is empty: this reads
        sinceRead = read ? 1 : 0;
        return read;
    };
    while (XReply<xcb_generic_event_t> event{next()}) {
        // Errors of unchecked requests are written to the debug log unless their site expects them.
        x_.errors().handleEvent(*event);
        // A handler may add or remove handlers: the list of the event's start.
        const auto current = current_;
        ++dispatching_;
        for (const auto& weak : *current)
            if (auto h = weak.lock()) (*h)(*event);
        --dispatching_;
    }
    if (x_.broken()) {
        lost_ = true;
        notifier_->setEnabled(false);
        if (onConnectionLost) onConnectionLost();
    }
}

}  // namespace loftwing
