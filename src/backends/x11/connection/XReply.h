#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace loftwing {

// Owns what an xcb reply function hands back (replies and errors are
// allocated with malloc and freed with free), and the events xcb hands out.
struct XReplyDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, XReplyDeleter>;

// Gives an xcb call that stores into a T** (the error of a reply function,
// xcb-ewmh's getters) a slot whose contents go to an XReply when the call
// returns:
//   XReply<xcb_generic_error_t> error;
//   XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, cookie, XReplyOut(error)));
template <class T>
class XReplyOut {
public:
    explicit XReplyOut(XReply<T>& owner) : owner_(owner) {}
    ~XReplyOut() { owner_.reset(raw_); }
    XReplyOut(const XReplyOut&) = delete;
    XReplyOut& operator=(const XReplyOut&) = delete;
    operator T**() { return &raw_; }  // NOLINT: hands the slot to the C call

private:
    XReply<T>& owner_;
    T* raw_ = nullptr;
};

// The error of a checked request without a reply; nothing when it succeeded.
// (XErrorLog::check also reports it; this is for code without a log.)
inline XReply<xcb_generic_error_t> takeError(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    return XReply<xcb_generic_error_t>(xcb_request_check(c, cookie));
}

}  // namespace loftwing
