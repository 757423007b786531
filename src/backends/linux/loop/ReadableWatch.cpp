#include "backends/linux/loop/ReadableWatch.h"

#include <QSocketNotifier>

#include <vector>

namespace loftwing {

ReadableWatch::ReadableWatch(MainLoop& loop) : loop_(loop), alive_(std::make_shared<ReadableWatch*>(this)) {
    // Without a thread, the loop's notifiers wait instead.
    thread_.start([this, weak = std::weak_ptr<ReadableWatch*>(alive_)] { wait(weak); });
}

ReadableWatch::~ReadableWatch() {
    alive_.reset();
    thread_.stop();
}

ReadableWatch::Token ReadableWatch::watch(int fd, std::function<void()> onReadable) {
    owner_.assertOnOwnThread();
    Watched w;
    w.fd = fd;
    w.onReadable = std::make_shared<std::function<void()>>(std::move(onReadable));
    if (!thread_.started()) {
        w.fallback = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(w.fallback.get(), &QSocketNotifier::activated, w.fallback.get(),
                         [handler = w.onReadable] { (*handler)(); });
    }
    Token token;
    {
        std::lock_guard lock(mutex_);
        token = next_++;
        watched_.emplace(token, std::move(w));
    }
    thread_.wake();
    return token;
}

void ReadableWatch::unwatch(Token token) {
    owner_.assertOnOwnThread();
    {
        std::lock_guard lock(mutex_);
        // A readiness already posted finds the token gone. The thread may be
        // polling the descriptor still: the kernel holds the file until its
        // poll returns, so the caller may close it at once.
        watched_.erase(token);
    }
    thread_.wake();
}

void ReadableWatch::dispatch(const std::weak_ptr<ReadableWatch*>& weak, Token token) {
    std::shared_ptr<std::function<void()>> handler;
    if (auto self = weak.lock()) {
        std::lock_guard lock((*self)->mutex_);
        auto it = (*self)->watched_.find(token);
        if (it == (*self)->watched_.end()) return;
        handler = it->second.onReadable;
    } else {
        return;
    }
    // The handler may let go of the watch, or of its descriptor.
    (*handler)();
    if (auto self = weak.lock()) {
        {
            std::lock_guard lock((*self)->mutex_);
            auto it = (*self)->watched_.find(token);
            if (it == (*self)->watched_.end()) return;
            it->second.armed = true;
        }
        (*self)->thread_.wake();
    }
}

void ReadableWatch::wait(const std::weak_ptr<ReadableWatch*>& weak) {
    std::vector<pollfd> fds;
    std::vector<Token> tokens;  // by place in fds, after the wake's
    for (;;) {
        fds.assign(1, thread_.wakeDescriptor());
        tokens.assign(1, 0);
        {
            std::lock_guard lock(mutex_);
            if (thread_.stopping()) return;
            for (const auto& [token, w] : watched_) {
                if (!w.armed) continue;
                fds.push_back(pollfd{w.fd, POLLIN, 0});
                tokens.push_back(token);
            }
        }
        if (!thread_.poll(fds)) return;
        std::lock_guard lock(mutex_);
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto it = watched_.find(tokens[i]);
            // Let go of meanwhile, or already on its way to the loop.
            if (it == watched_.end() || !it->second.armed) continue;
            it->second.armed = false;
            loop_.post([weak, token = tokens[i]] { dispatch(weak, token); });
        }
    }
}

}  // namespace loftwing
