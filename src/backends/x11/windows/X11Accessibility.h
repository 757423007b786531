#pragma once

#include "backends/linux/atspi/AtspiTree.h"
#include "backends/linux/atspi/AtspiWindowFrames.h"
#include "backends/x11/windows/X11AXElement.h"
#include "backends/x11/windows/X11ClientList.h"
#include "backends/x11/windows/X11RaisedWindows.h"
#include "platform/desktop/Accessibility.h"

namespace loftwing {

// Window-level accessibility from EWMH and the X server:
// - the application element (any owner, see X11WindowOwner): "AXWindows",
//   the client windows it owns, front to back (withdrawn ones last);
//   "AXFocusedWindow", the active window when it is one of them (else
//   AXErr::NoValue); "AXRole". An owner that has ended (a process that has
//   ended, an X client without windows) answers AXErr::CannotComplete.
// - a window element: "AXTitle" (_NET_WM_NAME, else WM_NAME, else empty),
//   "AXPosition" and "AXSize" of the visible frame in root coordinates (the
//   client area less a shadow the client draws itself, as in the window
//   list; top-left origin, y down), "AXRole"; the action "AXRaise" restacks
//   the window above all others (_NET_RESTACK_WINDOW, or a configure request
//   where the window manager does not offer it), and is noted in
//   X11RaisedWindows. A window that is gone, or whose number now has another
//   owner, answers
//   AXErr::InvalidUIElement.
// - a window element's "AXChildren", and every call on the elements inside a
//   window, go to the in-window tree (AT-SPI) when one is set; without it
//   "AXChildren" is unsupported. The tree and a window's frame in it are
//   the shared layer's too (AtspiWindowFrames: the copies' accessible input).
// - every other attribute answers AXErr::AttributeUnsupported; none is
//   settable. X11 has no accessibility permission: the process is trusted.
//
// Stateless apart from the client list and the raised windows, so it may be
// used from the accessibility queue as well as the main thread.
class X11Accessibility : public Accessibility, public AtspiWindowFrames {
public:
    X11Accessibility(X11ClientList& clients, X11RaisedWindows& raised) : clients_(clients), raised_(raised) {}
    // The tree inside windows; it must outlive this object's use.
    void setInWindowTree(AtspiTree* tree) { tree_ = tree; }
    AtspiTree* inWindowTree() const override { return tree_; }
    // The in-window tree's frame of a client window of that process, or
    // nothing (no tree, the window is gone or takes no part in AT-SPI).
    AXElementRef inWindowFrame(ProcessID pid, WindowID window) override;

    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithPrompt() override { return true; }
    AXElementRef createApplication(ProcessID pid) override { return X11AXElement::application(pid); }
    AXError copyAttributeValue(const AXElementRef& element, const std::string& attribute,
                               std::optional<Value>& value) override;
    AXError isAttributeSettable(const AXElementRef& element, const std::string& attribute, bool& settable) override;
    AXError setAttributeValue(const AXElementRef& element, const std::string& attribute, const Value& value) override;
    AXError setMessagingTimeout(const AXElementRef& element, float seconds) override;
    AXError performAction(const AXElementRef& element, const std::string& action) override;

private:
    AXError copyApplicationAttribute(const X11AXElement& app, const std::string& attribute,
                                     std::optional<Value>& value);
    AXError copyWindowAttribute(const X11AXElement& window, const std::string& attribute, std::optional<Value>& value);
    // The window as it is now; nothing when it is gone or changed owner.
    std::optional<X11ClientWindow> readWindow(const X11AXElement& window);
    bool raise(xcb_window_t window);

    AXError copyWindowChildren(const X11AXElement& window, std::optional<Value>& value);

    X11ClientList& clients_;
    X11RaisedWindows& raised_;
    AtspiTree* tree_ = nullptr;
};

}  // namespace loftwing
