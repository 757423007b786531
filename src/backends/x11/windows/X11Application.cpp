#include "backends/x11/windows/X11Application.h"

#include "backends/linux/shell/QtShellApplication.h"
#include "backends/x11/connection/XProperty.h"
#include "backends/x11/connection/XReply.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace loftwing {

namespace {

// Sees every window of the process about to be shown, under an application
// object other than ours (which tells of them itself: QtShellApplication).
class ShowFilter : public QObject {
public:
    explicit ShowFilter(std::function<void(QWindow*)> onShow) : onShow_(std::move(onShow)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWindow*>(watched); w && w->isTopLevel()) onShow_(w);
        return false;
    }

private:
    std::function<void(QWindow*)> onShow_;
};

bool isMapped(XConnection& x, xcb_window_t w) {
    // Our own window, which Qt may have destroyed meanwhile.
    auto a = x.errors().reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x.connection(), w),
                              {"application: is our window mapped", kWindowGoneErrors});
    return a && a->map_state != XCB_MAP_STATE_UNMAPPED;
}

}  // namespace

X11Application::X11Application(XConnection& x, X11Workspace& workspace, ProcessID selfPID)
    : x_(x), workspace_(workspace), selfPID_(selfPID) {}

X11Application::~X11Application() {
    if (!showFilter_) return;
    if (auto* ours = dynamic_cast<QtShellApplication*>(QCoreApplication::instance())) ours->setShowObserver(nullptr);
    else if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(showFilter_.get());
}

void X11Application::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    if (policy == ActivationPolicy::Regular) return;
    if (!showFilter_ && QCoreApplication::instance()) {
        auto onShow = [this](QWindow* w) {
            if (policy_ != ActivationPolicy::Regular) keepOffTaskbar(w);
        };
        showFilter_ = std::make_unique<ShowFilter>(onShow);
        // Our application tells of the windows itself; an application-wide
        // filter would see every event of the loop.
        if (auto* ours = dynamic_cast<QtShellApplication*>(QCoreApplication::instance())) ours->setShowObserver(onShow);
        else QCoreApplication::instance()->installEventFilter(showFilter_.get());
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) keepOffTaskbar(w);
}

void X11Application::keepOffTaskbar(QWindow* window) {
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_ewmh_connection_t* e = x_.ewmh();
    if (isMapped(x_, id)) {
        xcb_ewmh_request_change_wm_state(e, x_.screenNumber(), id, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_SKIP_TASKBAR,
                                         e->_NET_WM_STATE_SKIP_PAGER, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        x_.flush();
        return;
    }
    // Not mapped yet: write the states on the window itself, keeping any
    // already there; the window manager reads them when the window maps.
    XProperty current = XProperty::take(x_.errors(), XProperty::request(x_.connection(), id, e->_NET_WM_STATE),
                                        {"application: reading our window's _NET_WM_STATE", kWindowGoneErrors});
    if (current.failed()) return;
    std::vector<std::uint32_t> states = current.longs(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    for (xcb_atom_t a : {e->_NET_WM_STATE_SKIP_TASKBAR, e->_NET_WM_STATE_SKIP_PAGER})
        if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
    // Checked, so that the server has it before Qt reads the states to map.
    x_.check(xcb_change_property_checked(x_.connection(), XCB_PROP_MODE_REPLACE, id, e->_NET_WM_STATE, XCB_ATOM_ATOM,
                                         32, static_cast<std::uint32_t>(states.size()), states.data()),
             {"application: writing our window's _NET_WM_STATE", kWindowGoneErrors});
    askAgainOnceMapped(window, 40);
}

void X11Application::askAgainOnceMapped(QWindow* window, int triesLeft) {
    QPointer<QWindow> guarded(window);
    // The filter (installed or not) is the timer's context: it goes with this object.
    QTimer::singleShot(50, showFilter_.get(), [this, guarded, triesLeft] {
        if (!guarded || policy_ == ActivationPolicy::Regular) return;
        const auto id = static_cast<xcb_window_t>(guarded->winId());
        if (!isMapped(x_, id)) {
            if (triesLeft > 0) askAgainOnceMapped(guarded, triesLeft - 1);
            return;
        }
        xcb_ewmh_connection_t* e = x_.ewmh();
        xcb_ewmh_request_change_wm_state(e, x_.screenNumber(), id, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_SKIP_TASKBAR,
                                         e->_NET_WM_STATE_SKIP_PAGER, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        x_.flush();
    });
}

void X11Application::activateIgnoringOtherApps() { workspace_.activate(selfPID_, 0); }

void X11Application::terminateWithStatus(int status) {
    if (!terminating_) {
        terminating_ = true;
        if (willTerminate) willTerminate();
    }
    QCoreApplication::exit(status);
}

}  // namespace loftwing
