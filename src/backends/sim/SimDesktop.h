#pragma once

#include "backends/sim/SimAXNode.h"
#include "platform/base/NotificationCenter.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Permissions.h"
#include "platform/desktop/Screens.h"
#include "platform/desktop/SystemInfo.h"
#include "platform/desktop/WindowServer.h"
#include "platform/desktop/Workspace.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// A simulated desktop: applications, their windows in stacking order, their
// accessibility trees, the frontmost application and its notifications, the
// permission switches and the screens. Deterministic; tests build one in a
// few lines and drive it directly.
class SimDesktop : public WindowServer,
                   public Accessibility,
                   public Workspace,
                   public SystemInfo,
                   public Permissions,
                   public Screens,
                   public Application {
public:
    struct Window {
        WindowID number = 0;
        ProcessID pid = 0;
        std::optional<std::string> name;  // none: the list carries no name
        int layer = 0;
        Rect bounds;  // window-server coordinates
        bool minimised = false;
        bool hidden = false;
        bool otherSpace = false;
        bool desktopElement = false;
        bool responding = true;  // false: its program does not answer the window manager
        // What accessibility reports, when it differs from the window list.
        std::optional<std::string> axTitle;
        std::optional<Rect> axFrame;
        std::shared_ptr<SimAXNode> axNode;  // the window element; add children for scroll areas
        bool onScreen() const { return !minimised && !hidden && !otherSpace; }
    };
    struct App {
        ProcessID pid = 0;
        std::optional<std::string> name;
        std::optional<WindowID> focusedWindow;
        bool answersAccessibility = true;   // false: every copy on it fails
        std::shared_ptr<SimAXNode> axNode;  // the application element
    };
    enum class WindowListFailure { None, Unreadable, WrongShape };

    explicit SimDesktop(MainLoop& loop);

    // Building the desktop.
    App& addApp(ProcessID pid, std::optional<std::string> name);
    // Adds a window in front of all others; number 0 picks the next free one.
    Window& addWindow(ProcessID pid, std::optional<std::string> name, Rect bounds, int layer = 0, WindowID number = 0);
    Window* window(WindowID number);
    App* app(ProcessID pid);
    void closeWindow(WindowID number);
    void raiseWindow(WindowID number);  // to the front of the stacking order
    // Makes the application frontmost and posts the activation notification.
    void activateApp(ProcessID pid);
    // Brings the window to the front, focuses it and activates its application.
    void focusWindow(WindowID number);
    void clearFrontmost() { frontmost_.reset(); }
    // Removes the application and its windows and posts the termination notification.
    void terminateApp(ProcessID pid);
    // Front to back; references to windows stay valid until they are closed.
    const std::vector<std::shared_ptr<Window>>& stack() const { return windows_; }

    // Switches and counters.
    WindowListFailure windowListFailure = WindowListFailure::None;
    std::vector<Dictionary> extraEntriesInFront;  // odd entries for shape tests
    bool trusted = true;
    int trustPrompts = 0;
    bool postEventAccess = true;
    bool listenEventAccess = true;
    bool screenCaptureAccess = true;
    int preflightCalls = 0;
    int windowListQueries = 0;
    // Of those, the reads of every window's entry (neither one window's
    // nor one owner's).
    int wholeWindowListQueries = 0;
    int frontmostQueries = 0;
    OperatingSystemVersion osVersion = kOldestSupportedSystemVersion;
    BundleInfo bundle{"io.github.loftwing.Loftwing", "Loftwing", "1.2.3", "updates.example.org"};
    // The simulated desktop writes keys as the desktop it models does, with
    // symbols; a test sets Names for the Linux notation.
    KeyNotation notation = KeyNotation::Symbols;
    ProcessID selfPID = 4242;
    std::string selfName = "Loftwing";
    // Workspace reads made from inside a serial queue's task: the workspace
    // belongs to the main loop, as the X11 one does.
    int workspaceReadsOffMainLoop = 0;
    std::vector<Screen> screenList{Screen{Rect(0, 0, 1440, 900), 2.0}};
    std::optional<ActivationPolicy> activationPolicy;
    std::vector<ProcessID> activations;  // every activate() call
    std::vector<std::string> openedURLs;
    bool terminateRequested = false;

    // WindowServer
    std::optional<Value> copyWindowInfo(std::uint32_t options, WindowID relativeTo) override;
    // copyWindowInfo's list (one query, with its failures) less the entries
    // whose owner pid does not read as owner (elements that are no
    // dictionary stay).
    std::optional<Value> copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) override;
    int windowLevelForKey(WindowLevelKey key) override { return key == WindowLevelKey::Floating ? 3 : 0; }
    // Accessibility
    bool isProcessTrusted() override { return trusted; }
    bool isProcessTrustedWithPrompt() override;
    AXElementRef createApplication(ProcessID pid) override;
    AXError copyAttributeValue(const AXElementRef& element, const std::string& attribute,
                               std::optional<Value>& value) override;
    AXError isAttributeSettable(const AXElementRef& element, const std::string& attribute, bool& settable) override;
    AXError setAttributeValue(const AXElementRef& element, const std::string& attribute, const Value& value) override;
    AXError setMessagingTimeout(const AXElementRef& element, float seconds) override;
    AXError performAction(const AXElementRef& element, const std::string& action) override;
    // Workspace
    std::shared_ptr<const RunningApplication> frontmostApplication() override;
    std::shared_ptr<const RunningApplication> runningApplication(ProcessID pid) override;
    bool activate(ProcessID pid, unsigned options) override;
    NotificationCenter& notificationCenter() override { return workspaceCenter_; }
    bool openURL(const std::string& url) override {
        openedURLs.push_back(url);
        return true;
    }
    // SystemInfo
    ProcessID processIdentifier() override { return selfPID; }
    std::string processName() override { return selfName; }
    OperatingSystemVersion operatingSystemVersion() override { return osVersion; }
    BundleInfo mainBundle() override { return bundle; }
    KeyNotation keyNotation() override { return notation; }
    // Permissions
    bool preflightPostEventAccess() override { return ++preflightCalls, postEventAccess; }
    bool requestPostEventAccess() override { return postEventAccess; }
    bool preflightListenEventAccess() override { return ++preflightCalls, listenEventAccess; }
    bool preflightScreenCaptureAccess() override { return screenCaptureAccess; }
    bool requestScreenCaptureAccess() override { return screenCaptureAccess; }
    // Screens
    std::vector<Screen> screens() override { return screenList; }
    std::optional<Screen> mainScreen() override;
    // Application
    void setActivationPolicy(ActivationPolicy p) override { activationPolicy = p; }
    void activateIgnoringOtherApps() override { activations.push_back(selfPID); }
    void terminate() override { terminateRequested = true; }

private:
    Dictionary entryFor(const Window& w) const;
    // The window list by its options, counted by neither query counter.
    std::optional<Value> listWindows(std::uint32_t options, WindowID relativeTo);
    void postAppNotification(const char* name, ProcessID pid, std::optional<std::string> appName);
    std::shared_ptr<SimAXNode> nodeOf(const AXElementRef& e) const;
    // Whether calls on this node can be answered, and the error when not.
    AXError reachability(const SimAXNode& node) const;
    void wireAppNode(App& a);
    void wireWindowNode(Window& w);

    MainLoop& loop_;
    NotificationCenter workspaceCenter_;
    std::vector<std::shared_ptr<Window>> windows_;  // front to back
    std::map<ProcessID, App> apps_;
    std::map<const SimAXNode*, ProcessID> nodeOwners_;
    std::optional<ProcessID> frontmost_;
    WindowID nextNumber_ = 100;
};

}  // namespace loftwing
