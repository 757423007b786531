#pragma once

#include "backends/x11/connection/XErrorLog.h"
#include "platform/desktop/WindowServer.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace loftwing {

// Who a client window belongs to: the number the core knows its application
// by. Decided from what the window says of itself (_NET_WM_PID,
// WM_CLIENT_MACHINE) and what the server knows of the client that made it
// (the X-Resource extension's local client pid, and the client's resource-id
// base, the part of every id the client creates that names the client).
//
// - The window's _NET_WM_PID when X-Resource confirms it: the client's local
//   process is that pid.
// - The local pid X-Resource gives for the client, when the window sets no
//   _NET_WM_PID or one that is not that client's (a process in another pid
//   namespace names itself by a pid of its own) — unless WM_CLIENT_MACHINE
//   names another host: then the local process is a forwarder (ssh's X11
//   forwarding connects all of a remote host's clients through the local
//   ssh process) and the window's own process is not on this machine.
// - Without a local pid from X-Resource (a client connected over TCP, or a
//   server without the extension): the window's _NET_WM_PID when it names a
//   process running here and WM_CLIENT_MACHINE does not name another host.
// - Otherwise the window has no local process: its owner is its X client,
//   numbered xClientOwnerBase + the client's resource-id base. Resource ids
//   have 29 bits, so these numbers lie in [2^29, 2^30), far above any Linux
//   pid (at most 2^22): they never name a process, and are never signalled.
//   An X client owner lives while any of its windows is listed (or
//   withdrawn and remembered, see X11ClientList).
struct X11WindowOwner {
    enum class Source {
        NetWmPid,   // the window's _NET_WM_PID
        XResource,  // the X client's local pid from the X-Resource extension
        XClient,    // no local process: the X client itself
    };

    ProcessID pid = 0;
    Source source = Source::XClient;

    static constexpr ProcessID xClientOwnerBase = 0x20000000;
    static bool isXClient(ProcessID owner) { return owner >= xClientOwnerBase && owner < 2 * xClientOwnerBase; }
    static ProcessID forXClient(std::uint32_t resourceBase) {
        return xClientOwnerBase + static_cast<ProcessID>(resourceBase & (xClientOwnerBase - 1));
    }
    // "_NET_WM_PID", "X-Resource" or "X client".
    static const char* describe(Source source);

    // What is known of one window and its client.
    struct Facts {
        std::optional<ProcessID> netWmPid;         // _NET_WM_PID, when set and in range
        std::optional<std::string> clientMachine;  // WM_CLIENT_MACHINE
        std::optional<ProcessID> clientPid;        // X-Resource's local client pid
        std::uint32_t resourceBase = 0;            // the client's resource-id base
    };
    // The rules above. localHost: this machine's host name; isRunning tells
    // whether a pid names a process running here.
    static X11WindowOwner decide(const Facts& facts, const std::string& localHost,
                                 const std::function<bool(ProcessID)>& isRunning);
    // WM_CLIENT_MACHINE names another host than this one: not empty, not
    // "localhost", and its first label differs (case aside) from the first
    // label of localHost, so "box" and "box.example.org" are one machine.
    static bool namesAnotherHost(const std::string& machine, const std::string& localHost);

    // The requests for one window, sent together with others and collected
    // later (take), on any connection.
    struct Request {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_get_property_cookie_t netWmPid{}, clientMachine{};
        std::optional<xcb_res_query_client_ids_cookie_t> clientIds;  // when the server has X-Resource
    };
    static Request request(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netWmPidAtom);
    // Nothing when the window is gone (a property request failed).
    // Errors other than BadWindow are reported.
    static std::optional<X11WindowOwner> take(XErrorLog& errors, const Request& request);

    // This machine's host name (gethostname), read once.
    static const std::string& localHostName();
};

}  // namespace loftwing
