#include "backends/x11/windows/X11Accessibility.h"

#include <algorithm>

namespace loftwing {

namespace {

const X11AXElement* ours(const AXElementRef& element) { return dynamic_cast<const X11AXElement*>(element.get()); }

bool served(X11AXElement::Kind kind, const std::string& attribute) {
    if (attribute == AXAttr::Role) return true;
    if (kind == X11AXElement::Kind::Application)
        return attribute == AXAttr::Windows || attribute == AXAttr::FocusedWindow;
    return attribute == AXAttr::Title || attribute == AXAttr::Position || attribute == AXAttr::Size;
}

}  // namespace

AXError X11Accessibility::copyAttributeValue(const AXElementRef& element, const std::string& attribute,
                                             std::optional<Value>& value) {
    value.reset();
    if (tree_ && AtspiTree::isTreeElement(element)) return tree_->copyAttributeValue(element, attribute, value);
    const X11AXElement* e = ours(element);
    if (!e) return AXErr::IllegalArgument;
    if (tree_ && e->kind == X11AXElement::Kind::Window && attribute == AXAttr::Children)
        return copyWindowChildren(*e, value);
    if (!served(e->kind, attribute)) return AXErr::AttributeUnsupported;
    return e->kind == X11AXElement::Kind::Application ? copyApplicationAttribute(*e, attribute, value)
                                                      : copyWindowAttribute(*e, attribute, value);
}

AXError X11Accessibility::copyApplicationAttribute(const X11AXElement& app, const std::string& attribute,
                                                   std::optional<Value>& value) {
    if (!clients_.ownerAlive(app.pid)) return AXErr::CannotComplete;
    if (attribute == AXAttr::Role) {
        value = Value("AXApplication");
        return AXErr::Success;
    }
    auto snap = clients_.snapshot();
    if (!snap) return AXErr::CannotComplete;
    if (attribute == AXAttr::Windows) {
        Array windows;
        for (const auto& w : snap->windows)
            if (w.owner.pid == app.pid) windows.push_back(Value(X11AXElement::window(app.pid, w.id)));
        value = Value(std::move(windows));
        return AXErr::Success;
    }
    // AXFocusedWindow
    const xcb_window_t active = snap->active.value_or(XCB_WINDOW_NONE);
    auto it = std::find_if(snap->windows.begin(), snap->windows.end(),
                           [&](const X11ClientWindow& w) { return w.id == active && w.owner.pid == app.pid; });
    if (active == XCB_WINDOW_NONE || it == snap->windows.end()) return AXErr::NoValue;
    value = Value(X11AXElement::window(app.pid, active));
    return AXErr::Success;
}

std::optional<X11ClientWindow> X11Accessibility::readWindow(const X11AXElement& window) {
    auto read = clients_.cache().read({window.windowID});
    if (read.empty() || read.front().owner.pid != window.pid) return std::nullopt;
    return std::move(read.front());
}

AXError X11Accessibility::copyWindowAttribute(const X11AXElement& window, const std::string& attribute,
                                              std::optional<Value>& value) {
    auto w = readWindow(window);
    if (!w) return AXErr::InvalidUIElement;
    if (attribute == AXAttr::Role) value = Value("AXWindow");
    else if (attribute == AXAttr::Title) value = Value(w->name.value_or(""));
    else if (attribute == AXAttr::Position) value = Value(w->bounds.origin);
    else value = Value(w->bounds.size);
    return AXErr::Success;
}

AXElementRef X11Accessibility::inWindowFrame(ProcessID pid, WindowID window) {
    if (!tree_) return nullptr;
    const X11AXElement element(X11AXElement::Kind::Window, pid, static_cast<xcb_window_t>(window));
    auto w = readWindow(element);
    if (!w) return nullptr;
    // AT-SPI frames of windows with a shadow take in the shadow (GTK 3):
    // match them with the whole client area; GTK 4's frame is the visible
    // frame, at its 0,0.
    return tree_->findWindow(pid, AtspiTree::WindowPlace{w->shadow.around(w->bounds), w->bounds, false},
                             w->name.value_or(""));
}

AXError X11Accessibility::copyWindowChildren(const X11AXElement& window, std::optional<Value>& value) {
    if (!readWindow(window)) return AXErr::InvalidUIElement;
    auto frame = inWindowFrame(window.pid, window.windowID);
    // An application that takes no part in AT-SPI shows no children.
    if (!frame) return AXErr::NoValue;
    return tree_->copyAttributeValue(frame, AXAttr::Children, value);
}

AXError X11Accessibility::isAttributeSettable(const AXElementRef& element, const std::string& attribute,
                                              bool& settable) {
    settable = false;
    if (tree_ && AtspiTree::isTreeElement(element)) return tree_->isAttributeSettable(element, attribute, settable);
    const X11AXElement* e = ours(element);
    if (!e) return AXErr::IllegalArgument;
    return served(e->kind, attribute) ? AXErr::Success : AXErr::AttributeUnsupported;
}

AXError X11Accessibility::setAttributeValue(const AXElementRef& element, const std::string& attribute,
                                            const Value& value) {
    if (tree_ && AtspiTree::isTreeElement(element)) return tree_->setAttributeValue(element, attribute, value);
    return ours(element) ? AXErr::AttributeUnsupported : AXErr::IllegalArgument;
}

AXError X11Accessibility::setMessagingTimeout(const AXElementRef& element, float seconds) {
    if (tree_ && AtspiTree::isTreeElement(element)) return tree_->setMessagingTimeout(element, seconds);
    // Window-level requests go to the X server, which always answers; the
    // time-out matters for the in-window elements of AT-SPI.
    return ours(element) ? AXErr::Success : AXErr::IllegalArgument;
}

AXError X11Accessibility::performAction(const AXElementRef& element, const std::string& action) {
    if (tree_ && AtspiTree::isTreeElement(element)) return tree_->performAction(element, action);
    const X11AXElement* e = ours(element);
    if (!e) return AXErr::IllegalArgument;
    if (e->kind != X11AXElement::Kind::Window || action != kAXRaiseAction) return AXErr::ActionUnsupported;
    if (!readWindow(*e)) return AXErr::InvalidUIElement;
    if (!raise(e->windowID)) return AXErr::CannotComplete;
    raised_.raised(e->pid, e->windowID);
    return AXErr::Success;
}

bool X11Accessibility::raise(xcb_window_t window) {
    XConnection& x = clients_.connection();
    const auto supported = x.supportedAtoms();
    if (std::find(supported.begin(), supported.end(), x.ewmh()->_NET_RESTACK_WINDOW) != supported.end()) {
        xcb_ewmh_request_restack_window(x.ewmh(), x.screenNumber(), window, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
        x.flush();
        return !x.broken();
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    // BadWindow: the window was destroyed since it was read.
    return x.check(xcb_configure_window_checked(x.connection(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above),
                   {"accessibility: raising a window", {XCB_WINDOW}});
}

}  // namespace loftwing
