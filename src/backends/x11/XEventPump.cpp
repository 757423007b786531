#include "backends/x11/XEventPump.h"

#include "backends/x11/XReply.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <vector>

namespace loftwing {

XEventPump::XEventPump(XConnection& x) : x_(x) {
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x.connection()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                                         [this] { drain(false); });
}

XEventPump::~XEventPump() { QObject::disconnect(aboutToBlock_); }

XEventPump::Token XEventPump::addHandler(Handler handler) {
    const Token t = next_++;
    handlers_.emplace(t, std::make_shared<Handler>(std::move(handler)));
    return t;
}

void XEventPump::removeHandler(Token token) { handlers_.erase(token); }

void XEventPump::drain(bool readSocket) {
    if (lost_) return;
    auto next = [&] {
        return readSocket ? xcb_poll_for_event(x_.connection()) : xcb_poll_for_queued_event(x_.connection());
    };
    while (XReply<xcb_generic_event_t> event{next()}) {
        // Errors of unchecked requests are written to the debug log unless their site expects them.
        x_.errors().handleEvent(*event);
        // A handler may add or remove handlers; work on a copy.
        std::vector<std::weak_ptr<Handler>> current;
        for (const auto& entry : handlers_) current.push_back(entry.second);
        ++dispatching_;
        for (const auto& weak : current)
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
