// The flush at the end of the loop's turn (XConnection::flushSoon): what
// a turn asked of the server (a frame's damage, the copies' drawing) leaves
// in one write when the turn's work is done, and never stays behind.
#include "DesktopTest.h"

namespace loftwing::desktop {
namespace {

class TurnFlushTest : public DesktopTest {
protected:
    // The root property as the server has it now, read on the test's own connection.
    std::string onServer(xcb_atom_t property) {
        xcb_connection_t* c = session->connection();
        XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, session->root(), property, XCB_ATOM_STRING, 0, 64), nullptr));
        if (!r || r->format != 8) return {};
        return {static_cast<const char*>(xcb_get_property_value(r.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(r.get()))};
    }
    void set(xcb_atom_t property, const std::string& value) {
        xcb_change_property(env->connection().connection(), XCB_PROP_MODE_REPLACE, session->root(), property,
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(value.size()), value.data());
    }
};

TEST_F(TurnFlushTest, WhatATurnAskedLeavesWhenItsWorkIsDoneAndNotBefore) {
    const xcb_atom_t property = session->atom("LOFTWING_TURN_FLUSH_TEST");
    XConnection& x = env->connection();
    // In a batch (the events read together): sent when the batch and what it
    // posted are done, once, without another turn of the loop.
    env->mainLoop().runBatched([&] {
        set(property, "one");
        x.flushSoon();
        env->mainLoop().post([&] {
            set(property, "two");
            x.flushSoon();
        });
        EXPECT_EQ(onServer(property), "") << "sent inside the batch";
    });
    // Sent: the server has it once it read it (another connection's request
    // may be served first), without a turn of our loop meanwhile.
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return onServer(property) == "two"; }, 30));

    // Outside a batch: at the end of the next turn.
    set(property, "three");
    x.flushSoon();
    EXPECT_EQ(onServer(property), "two");
    EXPECT_TRUE(waitFor([&] { return onServer(property) == "three"; }));
}

}  // namespace
}  // namespace loftwing::desktop
