// X errors on a real display: an unexpected one is a debug log line with its
// request's major and minor code, the error, the resource and where it was
// made; the errors a vanished window causes where the program expects them
// make no line at all.
#include "DesktopTest.h"

#include "backends/x11/capture/X11CaptureErrors.h"
#include "backends/x11/capture/X11CaptureSource.h"
#include "backends/x11/windows/X11ClientWindow.h"

#include <xcb/damage.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace loftwing::desktop {
namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

class XErrorLogTest : public DesktopTest {
protected:
    xcb_connection_t* c() { return env->connection().connection(); }

    std::vector<std::string> errorLines() {
        std::vector<std::string> out;
        for (const std::string& m : logMessages())
            if (m.rfind("X error ", 0) == 0) out.push_back(m);
        return out;
    }
    // Waits for the log line of an error that starts with head and ends with tail.
    bool waitForErrorLine(const std::string& head, const std::string& tail) {
        return waitFor(
            [&] {
                for (const std::string& m : errorLines())
                    if (m.rfind(head, 0) == 0 && m.size() >= tail.size() &&
                        m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
                        return true;
                return false;
            },
            10);
    }
    // An id of our connection that names nothing on the server.
    xcb_window_t unusedId() { return xcb_generate_id(c()); }
};

TEST_F(XErrorLogTest, AnUnexpectedErrorIsLoggedWithItsRequestErrorResourceAndSite) {
    const xcb_window_t nothing = unusedId();
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c(), &xcb_damage_id);
    ASSERT_TRUE(damage && damage->present);
    const std::string damageRequest = "DAMAGE request (major " + std::to_string(damage->major_opcode) + ", minor " +
                                      std::to_string(XCB_DAMAGE_SUBTRACT) + ")";
    const std::string badDamage = "DAMAGE error 0 (" + std::to_string(damage->first_error + XCB_DAMAGE_BAD_DAMAGE) +
                                  ")";

    struct Case {
        const char* what;
        // Makes the bad request on the environment's connection.
        std::function<void()> make;
        std::string head, tail;
    };
    const std::vector<Case> cases = {
        {"a checked core request, reported at its site",
         [&] {
             EXPECT_FALSE(env->connection().check(xcb_map_window_checked(c(), nothing),
                                                  {"test: mapping a window that never existed"}));
         },
         "X error BadWindow (3) in MapWindow (major 8, minor 0), resource " + hex(nothing) + ", sequence ",
         ", at test: mapping a window that never existed"},
        {"a checked request whose site expects another error",
         [&] {
             EXPECT_FALSE(env->connection().check(xcb_unmap_window_checked(c(), nothing),
                                                  {"test: unmapping, expecting BadMatch", {XCB_MATCH}}));
         },
         "X error BadWindow (3) in UnmapWindow (major 10, minor 0), resource " + hex(nothing) + ", sequence ",
         ", at test: unmapping, expecting BadMatch"},
        {"an unchecked core request, whose error the event loop reads",
         [&] {
             xcb_destroy_window(c(), nothing);
             xcb_flush(c());
         },
         "X error BadWindow (3) in DestroyWindow (major 4, minor 0), resource " + hex(nothing) + ", sequence ",
         ", at an unchecked request"},
        {"an unchecked extension request, named by its extension",
         [&] {
             xcb_damage_subtract(c(), nothing, XCB_NONE, XCB_NONE);
             xcb_flush(c());
         },
         "X error " + badDamage + " in " + damageRequest + ", resource " + hex(nothing) + ", sequence ",
         ", at an unchecked request"},
        {"an unchecked request remembered with a site that expects another error",
         [&] {
             env->connection().errors().remember(xcb_configure_window(c(), nothing, 0, nullptr),
                                                 {"test: configuring, expecting BadMatch", {XCB_MATCH}});
             xcb_flush(c());
         },
         "X error BadWindow (3) in ConfigureWindow (major 12, minor 0), resource " + hex(nothing) + ", sequence ",
         ", at test: configuring, expecting BadMatch (unchecked)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.make();
        EXPECT_TRUE(waitForErrorLine(k.head, k.tail)) << "no line \"" << k.head << "…" << k.tail << "\"";
    }
}

TEST_F(XErrorLogTest, AVanishedWindowsExpectedErrorsMakeNoLine) {
    const Client target = startFixture("Vanishing", {"--geometry", "300x200+100+100"});
    ASSERT_NE(target.window, 0u);
    XConnection& x = env->connection();
    const auto& ext = env->capture().extensions();
    ASSERT_TRUE(ext);

    // A source made while the window lives; nothing tells it of the window's
    // end (only the capture service feeds it events), so it will still undo
    // what it did on a window that is gone: the server answers those
    // unchecked requests with BadDamage and BadWindow, which it expects.
    std::optional<CaptureError> error;
    auto source = X11CaptureSource::open(x, *ext, env->mainLoop(), target.window, error);
    ASSERT_TRUE(source) << (error ? error->text : "");

    // Destroyed by its own client's end.
    session->end(target.pid);
    ASSERT_TRUE(waitFor([&] { return !x.windowExists(target.window); }));

    // Checked requests on the window where it may be gone.
    EXPECT_TRUE(X11ClientWindow::read(x, {target.window}).empty());
    EXPECT_FALSE(X11CaptureSource::open(x, *ext, env->mainLoop(), target.window, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, X11CaptureErrors::WindowGone);
    // Unchecked ones, whose errors come through the event loop.
    source.reset();

    // The server answers in order: once the error of a request sent after
    // those is in the log, theirs have been handled too.
    const xcb_window_t nothing = unusedId();
    xcb_map_window(c(), nothing);
    xcb_flush(c());
    ASSERT_TRUE(waitForErrorLine("X error BadWindow (3) in MapWindow (major 8, minor 0), resource " + hex(nothing),
                                 ", at an unchecked request"));
    const std::vector<std::string> lines = errorLines();
    EXPECT_EQ(lines.size(), 1u) << "an expected error was logged: " << lines.front();
}

}  // namespace
}  // namespace loftwing::desktop
