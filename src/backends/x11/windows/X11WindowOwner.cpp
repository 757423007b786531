#include "backends/x11/windows/X11WindowOwner.h"

#include "backends/linux/session/LinuxProcess.h"
#include "backends/x11/connection/XProperty.h"
#include "backends/x11/connection/XReply.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace loftwing {

namespace {

std::string firstLabelLowered(const std::string& host) {
    std::string label = host.substr(0, host.find('.'));
    std::transform(label.begin(), label.end(), label.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return label;
}

// The local pid in a QueryClientIds reply; none for a client the server
// cannot name a local process for (one connected over TCP).
std::optional<ProcessID> localPidIn(xcb_res_query_client_ids_reply_t& reply) {
    for (auto it = xcb_res_query_client_ids_ids_iterator(&reply); it.rem; xcb_res_client_id_value_next(&it)) {
        if (it.data->spec.mask != XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) continue;
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
        if (pid > 0 && pid <= static_cast<std::uint32_t>(std::numeric_limits<ProcessID>::max()))
            return static_cast<ProcessID>(pid);
    }
    return std::nullopt;
}

}  // namespace

const char* X11WindowOwner::describe(Source source) {
    switch (source) {
    case Source::NetWmPid: return "_NET_WM_PID";
    case Source::XResource: return "X-Resource";
    case Source::XClient: break;
    }
    return "X client";
}

bool X11WindowOwner::namesAnotherHost(const std::string& machine, const std::string& localHost) {
    const std::string label = firstLabelLowered(machine);
    if (label.empty() || label == "localhost") return false;
    return label != firstLabelLowered(localHost);
}

X11WindowOwner X11WindowOwner::decide(const Facts& f, const std::string& localHost,
                                      const std::function<bool(ProcessID)>& isRunning) {
    const bool remoteMachine = f.clientMachine && namesAnotherHost(*f.clientMachine, localHost);
    if (f.clientPid) {
        if (f.netWmPid == f.clientPid) return {*f.clientPid, Source::NetWmPid};
        if (!remoteMachine) return {*f.clientPid, Source::XResource};
    } else if (f.netWmPid && !remoteMachine && isRunning(*f.netWmPid)) {
        return {*f.netWmPid, Source::NetWmPid};
    }
    return {forXClient(f.resourceBase), Source::XClient};
}

X11WindowOwner::Request X11WindowOwner::request(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netWmPidAtom) {
    Request r;
    r.window = window;
    r.netWmPid = XProperty::request(c, window, netWmPidAtom, 1);
    r.clientMachine = XProperty::request(c, window, XCB_ATOM_WM_CLIENT_MACHINE, 64);
    // The server finds the client from the client part of any id it owns.
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id); ext && ext->present) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        r.clientIds = xcb_res_query_client_ids(c, 1, &spec);
    }
    return r;
}

std::optional<X11WindowOwner> X11WindowOwner::take(XErrorLog& errors, const Request& r) {
    // BadWindow: the window was destroyed since it was listed.
    const XProperty pid = XProperty::take(errors, r.netWmPid, {"window owner: reading _NET_WM_PID", {XCB_WINDOW}});
    const XProperty machine = XProperty::take(errors, r.clientMachine,
                                              {"window owner: reading WM_CLIENT_MACHINE", {XCB_WINDOW}});
    Facts f;
    if (r.clientIds) {
        // (A server older than X-Resource 1.2 refuses the request, BadRequest: no local pid then.)
        auto ids = errors.reply(xcb_res_query_client_ids_reply, *r.clientIds,
                                {"window owner: X-Resource QueryClientIds", {XCB_REQUEST}});
        if (ids) f.clientPid = localPidIn(*ids);
    }
    if (pid.failed() || machine.failed()) return std::nullopt;
    if (auto p = pid.firstLong(XCB_ATOM_CARDINAL);
        p && *p > 0 && *p <= static_cast<std::uint32_t>(std::numeric_limits<ProcessID>::max()))
        f.netWmPid = static_cast<ProcessID>(*p);
    if (auto bytes = machine.bytes(); bytes && machine.type() == XCB_ATOM_STRING) {
        std::string name = bytes->substr(0, bytes->find('\0'));
        if (!name.empty()) f.clientMachine = std::move(name);
    }
    // Every client of a server has the same id mask: the bits outside it name the client.
    f.resourceBase = r.window & ~xcb_get_setup(errors.connection())->resource_id_mask;
    return decide(f, localHostName(), LinuxProcess::isRunning);
}

const std::string& X11WindowOwner::localHostName() {
    static const std::string name = [] {
        char buf[256] = {};
        if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
        return std::string(buf);
    }();
    return name;
}

}  // namespace loftwing
