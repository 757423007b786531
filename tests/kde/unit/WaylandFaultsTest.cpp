// The Wayland layer when what it talks to is missing or goes away: a clear
// sentence, never a crash or a hang.
#include "backends/wayland/connection/WaylandConnection.h"
#include "backends/wayland/pipewire/PipeWireVideoStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace loftwing {
namespace {

// A runtime folder of the test's own, with nothing in it, while it lives.
class EmptyRuntimeFolder {
public:
    EmptyRuntimeFolder() {
        char name[] = "/tmp/loftwing-wayland-faults-XXXXXX";
        path_ = ::mkdtemp(name);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
        ::unsetenv("PIPEWIRE_REMOTE");
    }
    ~EmptyRuntimeFolder() {
        if (old_.empty()) ::unsetenv("XDG_RUNTIME_DIR");
        else ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, old_;
};

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "wayland-faults";
    static char* argv[] = {name, nullptr};
    // Made once for the process, as the program's is; it lives until the process ends.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

TEST(WaylandFaults, NoCompositorAndNoPipeWireAreSaidInASentence) {
    EmptyRuntimeFolder runtime;
    std::string error;
    EXPECT_EQ(WaylandConnection::open("wayland-none", error), nullptr);
    EXPECT_NE(error.find("cannot connect to the Wayland compositor at \"wayland-none\""), std::string::npos) << error;

    application();
    error.clear();
    EXPECT_EQ(PipeWireVideoStream::connect(42, error), nullptr);
    EXPECT_NE(error.find("cannot connect to PipeWire"), std::string::npos) << error;
}

TEST(WaylandFaults, ACompositorThatGoesAwayIsToldOnceOnTheMainLoop) {
    EmptyRuntimeFolder runtime;
    application();
    // A compositor of the test's own, on a thread, offering nothing but the core.
    wl_display* server = wl_display_create();
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(wl_display_add_socket(server, "wayland-faults"), 0);
    std::thread serving([server] { wl_display_run(server); });

    std::string error;
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::open("wayland-faults", error);
    ASSERT_TRUE(connection) << error;
    int told = 0;
    connection->onConnectionLost = [&] { ++told; };
    connection->startDispatching();
    EXPECT_FALSE(connection->broken());

    // It goes: its clients' sockets close with it.
    wl_display_terminate(server);
    serving.join();
    wl_display_destroy_clients(server);
    wl_display_destroy(server);

    QElapsedTimer clock;
    clock.start();
    while (told == 0 && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_EQ(told, 1);
    EXPECT_TRUE(connection->broken());
    EXPECT_FALSE(connection->brokenReason().empty());
    // Nothing is sent or read any more; no second word of it.
    connection->flush();
    EXPECT_FALSE(connection->roundtrip());
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace loftwing
