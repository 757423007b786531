#include "KdeScreenshot.h"

#include "KdeTestSupport.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QVariantMap>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace loftwing::kdetest {

namespace {

// Reads what the pipe holds now into data: whether its other end has closed.
bool drain(int fd, QByteArray& data) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            data.append(chunk, static_cast<int>(n));
            continue;
        }
        return n == 0;
    }
}

}  // namespace

QImage captureArea(int x, int y, int width, int height, const std::function<void()>& repaint, QString& why) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = "no pipe";
        return {};
    }
    QDBusMessage m = QDBusMessage::createMethodCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                    "org.kde.KWin.ScreenShot2", "CaptureArea");
    m.setArguments({x, y, static_cast<uint>(width), static_cast<uint>(height), QVariantMap{},
                    QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))});
    ::close(fds[1]);
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(m);
    // The message holds a duplicate of the pipe's writing end: the picture
    // ends when KWin's end closes, so ours goes now.
    m = QDBusMessage();
    QByteArray data;
    bool eof = false;
    QVariantMap results;
    const bool done = waitFor([&] {
        eof = eof || drain(fds[0], data);
        if (call.isFinished() && call.isError()) return true;
        if (call.isFinished() && results.isEmpty()) results = QDBusPendingReply<QVariantMap>(call).value();
        if (!eof && repaint) repaint();
        // Complete once the answer's size has come, even if the pipe is not closed yet.
        const qsizetype expected = static_cast<qsizetype>(results.value("stride").toInt()) *
                                   results.value("height").toInt();
        return call.isFinished() && (eof || (expected > 0 && data.size() >= expected));
    });
    ::close(fds[0]);
    if (call.isError()) {
        why = "KWin refused the screenshot: " + call.error().message();
        return {};
    }
    if (!done) {
        why = QString("no screenshot came (the call %1, %2 bytes read)")
                  .arg(call.isFinished() ? "answered" : "unanswered")
                  .arg(data.size());
        return {};
    }
    const int w = results.value("width").toInt(), h = results.value("height").toInt();
    const int stride = results.value("stride").toInt();
    const auto format = static_cast<QImage::Format>(results.value("format").toInt());
    if (w <= 0 || h <= 0 || stride <= 0 || data.size() < static_cast<qsizetype>(stride) * h) {
        why = QString("the screenshot is malformed: %1x%2, stride %3, %4 bytes")
                  .arg(w)
                  .arg(h)
                  .arg(stride)
                  .arg(data.size());
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(data.constData()), w, h, stride, format).copy();
}

void keep(const QImage& image, const QString& name) {
    for (const char* variable : {"LOFTWING_KDE_SESSION", "LOFTWING_KDE_SHOTS"})
        if (const char* folder = std::getenv(variable)) image.save(QDir(folder).filePath(name + ".png"));
}

}  // namespace loftwing::kdetest
