// The event pump's reading: one drain hands out what xcb holds, what the
// socket holds and what the handlers' own waits for replies brought in,
// however much of it there is.
#include "DesktopTest.h"

#include "backends/x11/connection/XReply.h"

#include <poll.h>
#include <sys/ioctl.h>

namespace loftwing::desktop {
namespace {

class XEventPumpTest : public DesktopTest {
protected:
    void TearDown() override {
        if (token_) env->events().removeHandler(*token_);
        DesktopTest::TearDown();
    }
    // Counts the root's property changes of this atom that reach the handlers.
    void countChangesOf(xcb_atom_t atom, const std::function<void()>& onEach = {}) {
        token_ = env->events().addHandler([this, atom, onEach](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
            if (reinterpret_cast<const xcb_property_notify_event_t&>(event).atom != atom) return;
            ++seen_;
            if (onEach) onEach();
        });
    }
    // Changes the root property on the test's own connection and waits until
    // the server has dealt with it, so its event is on its way to the program.
    void changeOnServer(xcb_atom_t atom, std::uint32_t value) {
        xcb_connection_t* c = session->connection();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, session->root(), atom, XCB_ATOM_CARDINAL, 32, 1, &value);
        XReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    // Lets the program's connection hold every event sent to it so far:
    // a round trip of its own, whose reply comes after them.
    void roundTripOfTheProgram() {
        xcb_connection_t* c = env->connection().connection();
        XReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    int seen_ = 0;
    std::optional<XEventPump::Token> token_;
};

TEST_F(XEventPumpTest, OneDrainHandsOutWhatTheSocketHeldBeyondOneReadAndTheLoopTheRest) {
    const xcb_atom_t atom = session->atom("LOFTWING_PUMP_BURST");
    countChangesOf(atom);
    // Far more than the 4096 bytes of xcb's buffer: the server writes what
    // the program's socket takes and keeps the rest until it is read.
    constexpr int kChanges = 1000;
    xcb_connection_t* c = session->connection();
    for (std::uint32_t i = 0; i < kChanges; ++i)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, session->root(), atom, XCB_ATOM_CARDINAL, 32, 1, &i);
    changeOnServer(atom, kChanges);
    // More in the socket, unread, than one read takes (32 bytes an event).
    const int fd = xcb_get_file_descriptor(env->connection().connection());
    int held = 0;
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return ::ioctl(fd, FIONREAD, &held) == 0 && held >= 4096 + 1024; }, 30));
    env->events().drain();
    EXPECT_GE(seen_, held / 32);
    EXPECT_TRUE(waitFor([&] { return seen_ == kChanges + 1; })) << seen_;
}

TEST_F(XEventPumpTest, WhatAHandlersWaitForAReplyBroughtInIsHandedOutInTheSameDrain) {
    const xcb_atom_t atom = session->atom("LOFTWING_PUMP_DURING_REPLY");
    // The first change's handler makes a second, then waits for a reply of
    // the program's own: xcb reads the second's event before that reply and
    // queues it, and the socket is left empty.
    countChangesOf(atom, [&] {
        if (seen_ != 1) return;
        changeOnServer(atom, 2);
        roundTripOfTheProgram();
    });
    changeOnServer(atom, 1);
    pollfd readable{xcb_get_file_descriptor(env->connection().connection()), POLLIN, 0};
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return ::poll(&readable, 1, 0) > 0; }, 30));
    env->events().drain();
    EXPECT_EQ(seen_, 2);
}

}  // namespace
}  // namespace loftwing::desktop
