#pragma once

#include "backends/x11/connection/XReply.h"
#include "platform/base/DiagnosticLog.h"
#include "platform/base/VectorQueue.h"

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace loftwing {

// The error codes a call site expects from the server, for instance
// BadWindow where the window may have been destroyed by its client between
// two requests. Up to four.
class XExpectedErrors {
public:
    constexpr XExpectedErrors() = default;
    constexpr XExpectedErrors(std::initializer_list<std::uint8_t> codes) {
        for (std::uint8_t code : codes)
            if (count_ < codes_.size()) codes_[count_++] = code;
    }
    constexpr bool contains(std::uint8_t code) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (codes_[i] == code) return true;
        return false;
    }

private:
    std::array<std::uint8_t, 4> codes_{};
    std::size_t count_ = 0;
};

// A window destroyed by its client between two of our requests: BadWindow,
// or BadDrawable where the window is named as a drawable.
inline constexpr XExpectedErrors kWindowGoneErrors{XCB_WINDOW, XCB_DRAWABLE};

// Where a request was made: a short text naming the call site (a string
// literal: it is kept while the request's error may still come) and the
// errors expected there.
struct XErrorSite {
    const char* place;
    XExpectedErrors expected{};
};

// Makes sure no X error of one connection goes unnoticed. An error that
// arrives with a reply or a check is reported at its call site; an error of
// an unchecked request arrives as an event, and the event loop hands it in
// (handleEvent), where the site remembered for its sequence number, if any,
// names it. Errors a site expects stay quiet; every other one is a line in
// the debug log (on stderr while no log is attached):
//   X error BadWindow (3) in GetWindowAttributes (major 3, minor 0), resource 0x400001, sequence 52, at <site>
// Extension requests and errors are named by the extension that owns the
// major opcode or the error code (asked of the server once, at the first
// such error). Thread-safe as xcb is.
class XErrorLog {
public:
    explicit XErrorLog(xcb_connection_t* connection, DiagnosticLog* log = nullptr) : c_(connection), log_(log) {}
    XErrorLog(const XErrorLog&) = delete;
    XErrorLog& operator=(const XErrorLog&) = delete;

    void setLog(DiagnosticLog* log) { log_.store(log); }
    xcb_connection_t* connection() const { return c_; }

    // The reply of a request (the reply function xcb made for it, such as
    // xcb_get_geometry_reply); an error instead is reported unless the site
    // expects it.
    template <class Reply, class Cookie>
    XReply<Reply> reply(Reply* (*take)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie,
                        const XErrorSite& site) {
        XReply<xcb_generic_error_t> error;
        XReply<Reply> r(take(c_, cookie, XReplyOut(error)));
        if (error) report(*error, site);
        return r;
    }
    // Waits for a checked request: its error (reported unless expected), or nothing.
    XReply<xcb_generic_error_t> check(xcb_void_cookie_t cookie, const XErrorSite& site);
    // An error that came with a reply or a check.
    void report(const xcb_generic_error_t& error, const XErrorSite& site);
    // Reports error, when there is one (a request whose error slot was handed over with XReplyOut).
    void report(const XReply<xcb_generic_error_t>& error, const XErrorSite& site) {
        if (error) report(*error, site);
    }

    // An unchecked request whose error, if any, comes as an event: its site
    // is remembered until the event loop has seen an event sent after it.
    void remember(xcb_void_cookie_t cookie, const XErrorSite& site);
    // Every event of the connection, in the order xcb hands them out. An
    // error is reported with the site remembered for its request; any event
    // lets go of the sites of the requests before it.
    void handleEvent(const xcb_generic_event_t& event);

    // The line for error, without the site.
    std::string describe(const xcb_generic_error_t& error);

private:
    struct Extension {
        std::string name;
        std::uint8_t majorOpcode;
        std::uint8_t firstError;
    };
    void write(const std::string& line);
    const std::vector<Extension>& extensions();

    xcb_connection_t* c_;
    std::atomic<DiagnosticLog*> log_;
    std::mutex mutex_;
    // By sequence number in the order sent (they wrap).
    VectorQueue<std::pair<std::uint32_t, XErrorSite>> remembered_;
    std::once_flag extensionsOnce_;
    std::vector<Extension> extensions_;
};

}  // namespace loftwing
