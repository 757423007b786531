#pragma once

#include "platform/base/Geometry.h"
#include "platform/desktop/Screens.h"
#include "platform/shell/Form.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// A titled window of this application (the settings and the About window):
// a title bar with a close button only, not resizable. Closing it only
// takes it off screen; it is kept and can be shown again. Its frame is in
// screen coordinates (origin at the bottom-left of the primary display, y
// upwards) and includes the title bar. Main thread only.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    // The size the laid-out content would like to have.
    virtual Size fittingSize() = 0;
    virtual Size contentSize() const = 0;
    virtual void setContentSize(Size size) = 0;
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setFrameOrigin(Point origin) = 0;
    // The screen that holds the window (most of it); none when it is on none.
    virtual std::optional<Screen> screen() = 0;
    // Lets the window system place it (centred on its screen).
    virtual void center() = 0;

    virtual bool isVisible() const = 0;
    // On screen, in front, with the keyboard focus.
    virtual void makeKeyAndOrderFront() = 0;
    // Off screen; the rows are told they left the screen.
    virtual void close() = 0;
    // While on: showing the window brings it to the desktop the user is on.
    virtual void setMovesToActiveSpace(bool moves) = 0;

    // No control keeps the keyboard focus.
    virtual void clearFocus() = 0;
    // Scrolls the content's first scrolling area to its top; false when the
    // content has none.
    virtual bool scrollToTop() = 0;
    // Reads every row again.
    virtual void refresh() = 0;

    // Run when the window has moved to another screen.
    std::function<void()> onScreenChanged;
};

// The About window's content: the application's icon, its name as the
// heading, the version line, a divider, two credit lines and the close
// button, which the Escape key also presses.
struct AboutContent {
    std::string heading;
    std::string versionLine;
    std::string credit;
    std::string tagline;
    std::string closeButton;
};

// Makes this application's titled windows.
class AppWindowFactory {
public:
    virtual ~AppWindowFactory() = default;
    // A new window holding the form, not yet on screen, with no title.
    virtual std::shared_ptr<AppWindow> makeFormWindow(Form form) = 0;
    virtual std::shared_ptr<AppWindow> makeAboutWindow(AboutContent content) = 0;
    // The height of the title bar a window gets around its content.
    virtual double titleBarHeight() = 0;
    // Where the pointer is, in screen coordinates.
    virtual Point mouseLocation() = 0;
};

}  // namespace loftwing
