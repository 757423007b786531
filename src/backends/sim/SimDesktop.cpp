#include "backends/sim/SimDesktop.h"
#include "backends/sim/DeterministicSerialQueue.h"

#include <algorithm>

namespace loftwing {

SimDesktop::SimDesktop(MainLoop& loop) : loop_(loop), workspaceCenter_(loop) {}

SimDesktop::App& SimDesktop::addApp(ProcessID pid, std::optional<std::string> name) {
    App& a = apps_[pid];
    a.pid = pid;
    a.name = std::move(name);
    a.axNode = std::make_shared<SimAXNode>();
    a.axNode->attributes.insert_or_assign(AXAttr::Role, Value("AXApplication"));
    nodeOwners_[a.axNode.get()] = pid;
    wireAppNode(a);
    return a;
}

void SimDesktop::wireAppNode(App& a) {
    const ProcessID pid = a.pid;
    a.axNode->dynamicAttribute = [this, pid](const std::string& attr) -> std::optional<Value> {
        App* me = app(pid);
        if (!me) return std::nullopt;
        if (attr == AXAttr::Windows) {
            Array list;
            for (auto& w : windows_)
                if (w->pid == pid && w->layer == 0) list.push_back(w->axNode->element());
            return Value(std::move(list));
        }
        if (attr == AXAttr::FocusedWindow && me->focusedWindow)
            if (Window* w = window(*me->focusedWindow)) return w->axNode->element();
        return std::nullopt;
    };
}

void SimDesktop::wireWindowNode(Window& w) {
    const WindowID number = w.number;
    w.axNode->dynamicAttribute = [this, number](const std::string& attr) -> std::optional<Value> {
        Window* me = window(number);
        if (!me) return std::nullopt;
        const Rect frame = me->axFrame.value_or(me->bounds);
        if (attr == AXAttr::Title) return Value(me->axTitle.value_or(me->name.value_or("")));
        if (attr == AXAttr::Position) return Value(frame.origin);
        if (attr == AXAttr::Size) return Value(frame.size);
        return std::nullopt;
    };
    w.axNode->actionResults[kAXRaiseAction] = AXErr::Success;
    w.axNode->onAction = [this, number](const std::string& action) {
        if (action == kAXRaiseAction) raiseWindow(number);
    };
}

SimDesktop::Window& SimDesktop::addWindow(ProcessID pid, std::optional<std::string> name, Rect bounds, int layer,
                                          WindowID number) {
    auto w = std::make_shared<Window>();
    w->number = number ? number : nextNumber_++;
    w->pid = pid;
    w->name = std::move(name);
    w->layer = layer;
    w->bounds = bounds;
    w->axNode = std::make_shared<SimAXNode>();
    w->axNode->attributes.insert_or_assign(AXAttr::Role, Value("AXWindow"));
    nodeOwners_[w->axNode.get()] = pid;
    wireWindowNode(*w);
    windows_.insert(windows_.begin(), w);
    return *w;
}

SimDesktop::Window* SimDesktop::window(WindowID number) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->number == number; });
    return it == windows_.end() ? nullptr : it->get();
}

SimDesktop::App* SimDesktop::app(ProcessID pid) {
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second;
}

void SimDesktop::closeWindow(WindowID number) {
    std::erase_if(windows_, [&](const auto& w) { return w->number == number; });
    for (auto& [pid, a] : apps_)
        if (a.focusedWindow == number) a.focusedWindow.reset();
}

void SimDesktop::raiseWindow(WindowID number) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->number == number; });
    if (it != windows_.end()) std::rotate(windows_.begin(), it, it + 1);
}

void SimDesktop::activateApp(ProcessID pid) {
    frontmost_ = pid;
    std::optional<std::string> name;
    if (App* a = app(pid)) name = a->name;
    else if (pid == selfPID) name = selfName;
    postAppNotification(WorkspaceNotification::DidActivateApplication, pid, name);
}

void SimDesktop::focusWindow(WindowID number) {
    Window* w = window(number);
    if (!w) return;
    const ProcessID pid = w->pid;
    raiseWindow(number);
    if (App* a = app(pid)) a->focusedWindow = number;
    activateApp(pid);
}

void SimDesktop::terminateApp(ProcessID pid) {
    std::optional<std::string> name;
    if (App* a = app(pid)) name = a->name;
    std::erase_if(windows_, [&](const auto& w) { return w->pid == pid; });
    apps_.erase(pid);
    if (frontmost_ == pid) frontmost_.reset();
    postAppNotification(WorkspaceNotification::DidTerminateApplication, pid, name);
}

void SimDesktop::postAppNotification(const char* name, ProcessID pid, std::optional<std::string> appName) {
    auto running = std::make_shared<RunningApplication>(pid, std::move(appName));
    workspaceCenter_.post({name, Value(Dictionary{{WorkspaceNotification::ApplicationKey, Value(running)}})});
}

Dictionary SimDesktop::entryFor(const Window& w) const {
    Dictionary d{
        {WindowInfoKey::Number, Value(w.number)},
        {WindowInfoKey::OwnerPID, Value(w.pid)},
        {WindowInfoKey::Layer, Value(w.layer)},
        {WindowInfoKey::Bounds, Value(Dictionary{{"X", w.bounds.x()},
                                                 {"Y", w.bounds.y()},
                                                 {"Width", w.bounds.width()},
                                                 {"Height", w.bounds.height()}})},
    };
    if (w.name) d.insert_or_assign(WindowInfoKey::Name, Value(*w.name));
    d.insert_or_assign(WindowInfoKey::IsOnscreen, Value(w.onScreen()));
    if (const char* cause = w.minimised    ? WindowOffscreenCause::Minimised
                            : w.otherSpace ? WindowOffscreenCause::OnAnotherDesktop
                            : w.hidden     ? WindowOffscreenCause::Unmapped
                                           : nullptr)
        d.insert_or_assign(WindowInfoKey::OffscreenCause, Value(std::string(cause)));
    d.insert_or_assign(WindowInfoKey::IsResponding, Value(w.responding));
    return d;
}

std::optional<Value> SimDesktop::copyWindowInfo(std::uint32_t options, WindowID relativeTo) {
    ++windowListQueries;
    if (!(options & WindowListOption::IncludingWindow)) ++wholeWindowListQueries;
    return listWindows(options, relativeTo);
}

std::optional<Value> SimDesktop::listWindows(std::uint32_t options, WindowID relativeTo) {
    if (windowListFailure == WindowListFailure::Unreadable) return std::nullopt;
    if (windowListFailure == WindowListFailure::WrongShape) return Value(Array{Value("not a dictionary")});
    Array out;
    if (options & WindowListOption::IncludingWindow) {
        if (Window* w = window(relativeTo)) out.push_back(Value(entryFor(*w)));
        return Value(std::move(out));
    }
    for (const auto& e : extraEntriesInFront) out.push_back(Value(e));
    for (const auto& w : windows_) {
        if ((options & WindowListOption::ExcludeDesktopElements) && w->desktopElement) continue;
        if ((options & WindowListOption::OnScreenOnly) && !w->onScreen()) continue;
        out.push_back(Value(entryFor(*w)));
    }
    return Value(std::move(out));
}

std::optional<Value> SimDesktop::copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) {
    ++windowListQueries;
    auto list = listWindows(options & ~WindowListOption::IncludingWindow, kNullWindowID);
    const Array* entries = list ? list->arrayValue() : nullptr;
    if (!entries) return list;
    Array out;
    for (const Value& v : *entries) {
        const Dictionary* d = v.dictionaryValue();
        const Value* pid = d ? find(*d, WindowInfoKey::OwnerPID) : nullptr;
        // What is not an entry at all stays, for the caller's shape check.
        if (!d || (pid && pid->int32Value() == owner)) out.push_back(v);
    }
    return Value(std::move(out));
}

bool SimDesktop::isProcessTrustedWithPrompt() {
    if (!trusted) ++trustPrompts;
    return trusted;
}

AXElementRef SimDesktop::createApplication(ProcessID pid) {
    if (App* a = app(pid)) return std::make_shared<SimAXElement>(a->axNode);
    // Like the real interface: an element comes back for any pid; it answers
    // nothing when no such application exists.
    auto orphan = std::make_shared<SimAXNode>();
    nodeOwners_[orphan.get()] = pid;
    return std::make_shared<SimAXElement>(orphan);
}

std::shared_ptr<SimAXNode> SimDesktop::nodeOf(const AXElementRef& e) const {
    auto sim = std::dynamic_pointer_cast<const SimAXElement>(e);
    return sim ? sim->node : nullptr;
}

AXError SimDesktop::reachability(const SimAXNode& node) const {
    if (!trusted) return AXErr::APIDisabled;
    auto owner = nodeOwners_.find(&node);
    if (owner != nodeOwners_.end()) {
        auto a = apps_.find(owner->second);
        if (a == apps_.end()) return AXErr::CannotComplete;  // the application is gone
        if (!a->second.answersAccessibility) return AXErr::CannotComplete;
    }
    return AXErr::Success;
}

AXError SimDesktop::copyAttributeValue(const AXElementRef& element, const std::string& attribute,
                                       std::optional<Value>& value) {
    value.reset();
    auto node = nodeOf(element);
    if (!node) return AXErr::IllegalArgument;
    if (AXError e = reachability(*node)) return e;
    return node->copy(attribute, value);
}

AXError SimDesktop::isAttributeSettable(const AXElementRef& element, const std::string& attribute, bool& settable) {
    settable = false;
    auto node = nodeOf(element);
    if (!node) return AXErr::IllegalArgument;
    if (AXError e = reachability(*node)) return e;
    settable = node->settable.count(attribute) > 0;
    return AXErr::Success;
}

AXError SimDesktop::setAttributeValue(const AXElementRef& element, const std::string& attribute, const Value& value) {
    auto node = nodeOf(element);
    if (!node) return AXErr::IllegalArgument;
    if (AXError e = reachability(*node)) return e;
    if (auto err = node->setErrors.find(attribute); err != node->setErrors.end()) return err->second;
    if (!node->settable.count(attribute)) return AXErr::AttributeUnsupported;
    node->writes.emplace_back(attribute, value);
    node->attributes.insert_or_assign(attribute, value);
    if (node->onSet) node->onSet(attribute, value);
    return AXErr::Success;
}

AXError SimDesktop::setMessagingTimeout(const AXElementRef& element, float seconds) {
    auto node = nodeOf(element);
    if (!node) return AXErr::IllegalArgument;
    node->messagingTimeout = seconds;
    return AXErr::Success;
}

AXError SimDesktop::performAction(const AXElementRef& element, const std::string& action) {
    auto node = nodeOf(element);
    if (!node) return AXErr::IllegalArgument;
    if (AXError e = reachability(*node)) return e;
    node->performedActions.push_back(action);
    auto r = node->actionResults.find(action);
    if (r == node->actionResults.end()) return AXErr::ActionUnsupported;
    if (r->second == AXErr::Success && node->onAction) node->onAction(action);
    return r->second;
}

std::shared_ptr<const RunningApplication> SimDesktop::frontmostApplication() {
    ++frontmostQueries;
    if (DeterministicSerialQueue::inTask()) ++workspaceReadsOffMainLoop;
    if (!frontmost_) return nullptr;
    return runningApplication(*frontmost_);
}

std::shared_ptr<const RunningApplication> SimDesktop::runningApplication(ProcessID pid) {
    if (DeterministicSerialQueue::inTask()) ++workspaceReadsOffMainLoop;
    if (pid == selfPID) return std::make_shared<RunningApplication>(pid, selfName);
    App* a = app(pid);
    if (!a) return nullptr;
    return std::make_shared<RunningApplication>(pid, a->name);
}

bool SimDesktop::activate(ProcessID pid, unsigned) {
    activations.push_back(pid);
    if (!app(pid) && pid != selfPID) return false;
    activateApp(pid);
    return true;
}

std::optional<Screen> SimDesktop::mainScreen() {
    if (screenList.empty()) return std::nullopt;
    return screenList.front();
}

}  // namespace loftwing
