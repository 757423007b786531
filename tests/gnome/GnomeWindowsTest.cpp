// The GNOME backend end to end, on a real headless GNOME Shell with our
// shell extension (each case in a session of its own: tests/gnome/gnome-session),
// with native GTK 3 windows as targets.
#include "GnomeTestLog.h"
#include "backends/gnome/windows/GnomeShellWindows.h"
#include "backends/linux/loop/QtMainLoop.h"

// The end-to-end cases' programs and waits, shared with the KDE cases.
#include "../kde/KdeTestSupport.h"
#include "../wayland/WaylandWindowServices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace loftwing {
namespace {

using kdetest::waitFor;

using gnometest::Lines;

class GnomeWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("LOFTWING_GNOME_SESSION"), nullptr) << "run inside tests/gnome/gnome-session";
        shell_ = std::make_unique<GnomeShellWindows>(log_, QDBusConnection::sessionBus());
        ASSERT_EQ(shell_->state(), GnomeShellWindows::State::Ready) << said();
        services_ = std::make_unique<WaylandWindowServices>(*shell_, loop_);
    }
    void TearDown() override {
        clients_.clear();
        services_.reset();
        shell_.reset();
    }

    kdetest::Client& gtk(const std::string& title) {
        clients_.push_back(std::make_unique<kdetest::Client>(
            std::vector<std::string>{kdetest::fixture("lw_forward_gtk"), "--title", title},
            std::map<std::string, std::string>{{"GDK_BACKEND", "wayland"}}));
        return *clients_.back();
    }
    const GnomeWindow* titled(const std::string& title) const {
        for (const GnomeWindow& w : shell_->windows().frontToBack())
            if (w.title == title) return &w;
        return nullptr;
    }
    std::string listed() const {
        std::ostringstream out;
        for (const GnomeWindow& w : shell_->windows().frontToBack())
            out << "\n  " << w.id << " \"" << w.title << "\" pid " << w.pid.value_or(0)
                << (w.focused ? " focused" : "");
        return out.str();
    }
    std::string said() const {
        std::string out;
        for (const std::string& line : log_.lines) out += "\n  " + line;
        return out;
    }

    QtMainLoop loop_;
    Lines log_;
    std::unique_ptr<GnomeShellWindows> shell_;
    std::unique_ptr<WaylandWindowServices> services_;
    std::vector<std::unique_ptr<kdetest::Client>> clients_;
};

TEST_F(GnomeWindowsTest, ListsNativeWindowsWithTheirOwnersFramesAndBuffers) {
    const pid_t pid = gtk("gnome gtk").pid();
    ASSERT_TRUE(waitFor([&] {
        const GnomeWindow* w = titled("gnome gtk");
        return w && w->frame.size.width > 0;
    })) << "no window titled \"gnome gtk\"; the list holds:"
        << listed();
    const GnomeWindow w = *titled("gnome gtk");
    EXPECT_EQ(w.pid, pid);
    EXPECT_FALSE(w.x11);
    // The buffer holds the frame and the client-side shadow around it.
    EXPECT_LE(w.buffer.minX(), w.frame.minX());
    EXPECT_LE(w.buffer.minY(), w.frame.minY());
    EXPECT_GE(w.buffer.maxX(), w.frame.maxX());
    EXPECT_GE(w.buffer.maxY(), w.frame.maxY());
    EXPECT_GT(w.buffer.size.width, w.frame.size.width) << "GTK 3 draws its shadow inside its buffer";

    const auto one = services_->server.windowList(WindowListOption::IncludingWindow, w.id);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().name, "gnome gtk");
    EXPECT_EQ(one->front().ownerPID, pid);
    EXPECT_EQ(one->front().bounds, w.frame);
    EXPECT_EQ(one->front().isOnscreen, true);
    const auto owned = services_->server.windowListOfOwner(WindowListOption::OnScreenOnly, pid);
    ASSERT_EQ(owned->size(), 1u);
    EXPECT_EQ(owned->front().number, w.id);

    // The object's owner is the shell itself.
    const auto owner = QDBusConnection::sessionBus().interface()->serviceOwner(GnomeShellWindows::kShellName);
    const auto ownerPid = QDBusConnection::sessionBus().interface()->servicePid(owner.value());
    EXPECT_TRUE(GnomeShellWindows::isShellProcess(static_cast<ProcessID>(ownerPid.value())));
}

TEST_F(GnomeWindowsTest, TheFrontWindowFollowsActivation) {
    const pid_t first = gtk("gnome first").pid();
    const pid_t second = gtk("gnome second").pid();
    ASSERT_TRUE(waitFor([&] { return titled("gnome first") && titled("gnome second"); })) << listed();

    // The shell starts in the Overview, where no window has the keyboard;
    // activating a window leaves it. Each step activates the window that
    // does not have the keyboard.
    for (int step = 0; step < 3; ++step) {
        auto front = services_->workspace.frontmostApplication();
        const pid_t to = front && front->processIdentifier == first ? second : first;
        SCOPED_TRACE(std::string("step ") + std::to_string(step) +
                     (to == first ? ": to the first" : ": to the second"));
        services_->notifications.activations.clear();
        ASSERT_TRUE(services_->workspace.activate(to, 0));
        ASSERT_TRUE(waitFor([&] {
            front = services_->workspace.frontmostApplication();
            return front && front->processIdentifier == to && !services_->notifications.activations.empty();
        })) << "the activated window did not get the keyboard; the list holds:"
            << listed();
        EXPECT_EQ(services_->notifications.activations, std::vector<ProcessID>{to});
        // In front in the list too.
        ASSERT_TRUE(waitFor([&] {
            auto list = services_->server.windowList(WindowListOption::OnScreenOnly, kNullWindowID);
            return !list->empty() && list->front().ownerPID == to;
        })) << "the activated window is not first in the stacking:"
            << listed();
    }
}

TEST_F(GnomeWindowsTest, AWindowKeptAboveIsInTheFloatingLayer) {
    const pid_t pid = gtk("gnome above").pid();
    ASSERT_TRUE(waitFor([&] { return titled("gnome above") != nullptr; })) << listed();
    const WindowID id = titled("gnome above")->id;
    struct Step {
        bool above;
        int layer;
    };
    for (const Step step : {Step{true, GnomeWindowLayer::Floating}, Step{false, GnomeWindowLayer::Normal}}) {
        ASSERT_TRUE(shell_->makeAbove(id, step.above));
        ASSERT_TRUE(waitFor([&] {
            const GnomeWindow* w = titled("gnome above");
            return w && w->above == step.above;
        })) << "the window's keep-above did not change";
        const auto owned = services_->server.windowListOfOwner(0, pid);
        ASSERT_EQ(owned->size(), 1u);
        EXPECT_EQ(owned->front().layer, step.layer);
    }
    EXPECT_FALSE(shell_->makeAbove(id + 1000000, true)) << "a window that does not exist was kept above";
}

TEST_F(GnomeWindowsTest, AWindowThatClosesLeavesTheListAndItsEndIsAnnounced) {
    kdetest::Client& client = gtk("gnome closing");
    const pid_t pid = client.pid();
    ASSERT_TRUE(waitFor([&] { return titled("gnome closing") != nullptr; })) << listed();
    const WindowID id = titled("gnome closing")->id;
    EXPECT_TRUE(services_->notifications.terminations.empty());
    client.end();
    ASSERT_TRUE(waitFor([&] { return !titled("gnome closing") && !services_->notifications.terminations.empty(); }))
        << "the window stayed listed, or its end was not announced";
    EXPECT_EQ(services_->notifications.terminations, std::vector<ProcessID>{pid});
    EXPECT_FALSE(shell_->activate(id)) << "a closed window was activated";
}

// Started by gnome-session --no-extension: the shell answers, our object does not.
TEST(GnomeWithoutTheExtension, SaysTheExtensionDoesNotAnswer) {
    ASSERT_NE(std::getenv("LOFTWING_GNOME_SESSION"), nullptr) << "run inside tests/gnome/gnome-session";
    Lines log;
    GnomeShellWindows shell(log, QDBusConnection::sessionBus());
    EXPECT_EQ(shell.state(), GnomeShellWindows::State::NoExtension);
    EXPECT_TRUE(shell.windows().frontToBack().empty());
}

}  // namespace
}  // namespace loftwing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
