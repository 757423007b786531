// The shortcut's tap through KDE's global shortcuts on a real KWin (which
// provides org.kde.kglobalaccel), the keys typed through KWin's fake input.
// Each case runs in a session of its own (tests/kde/kde-session, ctest -L kde).
#include "KdeFakeInput.h"
#include "KdeTestSupport.h"
#include "backends/kde/shortcut/KdeGlobalShortcuts.h"
#include "backends/kde/shortcut/KdeKeyMap.h"
#include "platform/overlay/InputEvent.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace loftwing {
namespace {

constexpr std::int64_t kKeyP = 35;
constexpr std::int64_t kKeyO = 31;
constexpr std::uint64_t kControlSuper = ModifierFlag::Control | ModifierFlag::Command;

class RecordingLog : public DiagnosticLog {
public:
    bool isEnabled() const override { return true; }
    bool holds(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

protected:
    void write(const std::string& line) override { lines.push_back(line); }
};

// Another program's global shortcut, registered straight over D-Bus.
class OtherComponent {
public:
    OtherComponent() { call("doRegister", {id()}); }
    ~OtherComponent() { call("setInactive", {id()}); }
    // Binds the key (a Qt key with modifiers); what the service set.
    QList<int> hold(const QList<int>& keys) {
        const QDBusMessage reply = call("setShortcut", {id(), QVariant::fromValue(keys), QVariant::fromValue(6u)});
        return reply.arguments().isEmpty() ? QList<int>{} : qdbus_cast<QList<int>>(reply.arguments().front());
    }

private:
    static QStringList id() { return {"lw-other", "grab", "Other", "Grab"}; }
    static QDBusMessage call(const char* method, const QList<QVariant>& arguments) {
        QDBusMessage m = QDBusMessage::createMethodCall(KdeGlobalShortcuts::kService, "/kglobalaccel",
                                                        "org.kde.KGlobalAccel", method);
        m.setArguments(arguments);
        return QDBusConnection::sessionBus().call(m);
    }
};

class KdeShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("LOFTWING_KDE_SESSION"), nullptr) << "run inside tests/kde/kde-session";
        // KWin registers the service as it starts.
        ASSERT_TRUE(kdetest::waitFor([&] { return service_.serviceAvailable(); }))
            << "org.kde.kglobalaccel never appeared on the session bus";
        ASSERT_TRUE(keyboard_.ready()) << keyboard_.problem();
    }

    // The keys KDE's service holds for our action now.
    static QList<int> boundKeys() {
        QDBusMessage m = QDBusMessage::createMethodCall(KdeGlobalShortcuts::kService, "/kglobalaccel",
                                                        "org.kde.KGlobalAccel", "shortcut");
        m.setArguments({KdeGlobalShortcuts::actionId()});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(m);
        return reply.arguments().isEmpty() ? QList<int>{} : qdbus_cast<QList<int>>(reply.arguments().front());
    }

    std::shared_ptr<EventTap> makeTap() {
        return service_.createKeyDownTap(
            [this](const TapEvent& e) {
                events_.push_back(e);
                return TapDisposition::Swallow;
            },
            [this] { return watched_; });
    }

    RecordingLog log_;
    KdeGlobalShortcuts service_{log_};
    KdeFakeInput keyboard_;
    TapShortcut watched_{kKeyP, kControlSuper};
    std::vector<TapEvent> events_;
};

TEST_F(KdeShortcutTest, TheTypedShortcutReachesTheTapOnlyWhileItIsEnabled) {
    std::shared_ptr<EventTap> tap = makeTap();
    ASSERT_TRUE(tap) << "no tap; the log says: " << (log_.lines.empty() ? "nothing" : log_.lines.back());
    tap->setEnabled(true);
    keyboard_.chord({LinuxKey::LeftControl, LinuxKey::LeftMeta, LinuxKey::P});
    ASSERT_TRUE(kdetest::waitFor([&] { return events_.size() == 1; })) << "the shortcut never reached the tap";
    EXPECT_EQ(events_[0].type, TapEventType::KeyDown);
    EXPECT_EQ(events_[0].keyCode, kKeyP);
    EXPECT_EQ(events_[0].flags, kControlSuper);

    // Disabled, the key is given back: the press reaches no tap. (The
    // service's signals come in order, so one that came now would be counted
    // before the press typed after enabling again.)
    const QList<int> controlSuperP{*KdeKeyMap::qtKeyFor(kKeyP, kControlSuper)};
    EXPECT_EQ(boundKeys(), controlSuperP);
    tap->setEnabled(false);
    EXPECT_TRUE(boundKeys().isEmpty());
    keyboard_.chord({LinuxKey::LeftControl, LinuxKey::LeftMeta, LinuxKey::P});
    tap->setEnabled(true);
    EXPECT_EQ(boundKeys(), controlSuperP);
    keyboard_.chord({LinuxKey::LeftControl, LinuxKey::LeftMeta, LinuxKey::P});
    ASSERT_TRUE(kdetest::waitFor([&] { return events_.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(events_.size(), 2u);

    // Another key of the table, asked for when the shortcut changes.
    watched_ = {kKeyO, kControlSuper};
    tap->watchedShortcutChanged();
    keyboard_.chord({LinuxKey::LeftControl, LinuxKey::LeftMeta, LinuxKey::O});
    ASSERT_TRUE(kdetest::waitFor([&] { return events_.size() == 3; })) << "the new shortcut never reached the tap";
    EXPECT_EQ(events_[2].keyCode, kKeyO);
}

TEST_F(KdeShortcutTest, AKeyAnotherProgramHoldsIsRefusedAndAskedForAgainUntilItIsFree) {
    const int controlSuperP = *KdeKeyMap::qtKeyFor(kKeyP, kControlSuper);
    const int controlSuperO = *KdeKeyMap::qtKeyFor(kKeyO, kControlSuper);
    {
        OtherComponent other;
        ASSERT_EQ(other.hold({controlSuperP}), QList<int>{controlSuperP});
        EXPECT_FALSE(makeTap()) << "a tap was made on a key another program holds";
        EXPECT_TRUE(log_.holds("global shortcut refused: another component holds the key"));
        // The other program lets the key go (an inactive action keeps its key, as KDE's programs' do).
        EXPECT_TRUE(other.hold({}).isEmpty());
    }
    std::shared_ptr<EventTap> tap = makeTap();
    ASSERT_TRUE(tap);
    tap->setEnabled(true);

    // A live tap whose new key is held asks again every 2 s, and gets it once it is free.
    OtherComponent other;
    ASSERT_EQ(other.hold({controlSuperO}), QList<int>{controlSuperO});
    log_.lines.clear();
    watched_ = {kKeyO, kControlSuper};
    tap->watchedShortcutChanged();
    EXPECT_TRUE(log_.holds("global shortcut refused"));
    other.hold({});
    ASSERT_TRUE(kdetest::waitFor([&] { return log_.holds("global shortcut: KDE bound the key"); }))
        << "the freed key was not asked for again";
    keyboard_.chord({LinuxKey::LeftControl, LinuxKey::LeftMeta, LinuxKey::O});
    ASSERT_TRUE(kdetest::waitFor([&] { return events_.size() == 1; })) << "the shortcut never reached the tap";
    EXPECT_EQ(events_[0].keyCode, kKeyO);
}

}  // namespace
}  // namespace loftwing
