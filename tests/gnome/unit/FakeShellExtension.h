#pragma once

// The bus tests' stand-in for our shell extension's object: it answers as
// the extension does, on a thread of the test's own.
#include "backends/gnome/windows/GnomeShellWindows.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <vector>

namespace loftwing::gnometest {

// One window as the extension describes it.
inline QVariantMap describe(qulonglong id, int pid, unsigned stacking, bool focused, const QString& title) {
    auto rect = [](int x, int y, int w, int h) {
        QDBusArgument r;
        r.beginStructure();
        r << x << y << w << h;
        r.endStructure();
        return QVariant::fromValue(r);
    };
    return {{"id", QVariant::fromValue(id)},
            {"title", title},
            {"app-id", QStringLiteral("org.example.App")},
            {"wm-class", QStringLiteral("example")},
            {"pid", pid},
            {"frame", rect(100, 50, 400, 300)},
            {"buffer", rect(74, 27, 452, 350)},
            {"stacking", QVariant::fromValue(stacking)},
            {"focused", focused},
            {"client", QStringLiteral("wayland")}};
}

inline QVariant windowsArgument(const QList<QVariantMap>& windows) {
    QDBusArgument list;
    list.beginArray(qMetaTypeId<QVariantMap>());
    for (const QVariantMap& w : windows) list << w;
    list.endArray();
    return QVariant::fromValue(list);
}

// The extension's object, answered by the test on a thread of its own (the
// client's calls block the main thread until they are answered, as they
// would block on the shell).
class FakeExtension : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.loftwing.Shell1")
    Q_PROPERTY(uint Version READ version)

public:
    std::atomic<unsigned> versionTold = GnomeShellWindows::kVersion;
    QList<QVariantMap> windows;  // set before the client asks
    uint version() const { return versionTold.load(); }
    std::vector<qulonglong> activated() const {
        std::lock_guard lock(mutex_);
        return activated_;
    }

public slots:
    Q_SCRIPTABLE void GetWindows(const QDBusMessage& message) {
        // The answer is an aa{sv} built by hand, sent on the shell's connection.
        message.setDelayedReply(true);
        connection->send(message.createReply(windowsArgument(windows)));
    }
    Q_SCRIPTABLE bool Activate(qulonglong id) {
        std::lock_guard lock(mutex_);
        activated_.push_back(id);
        return true;
    }

public:
    const QDBusConnection* connection = nullptr;

private:
    mutable std::mutex mutex_;
    std::vector<qulonglong> activated_;
};

}  // namespace loftwing::gnometest
