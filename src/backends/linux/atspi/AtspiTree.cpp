#include "backends/linux/atspi/AtspiTree.h"

#include "backends/linux/atspi/AtspiOwnerThread.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace loftwing {

namespace {

using Clock = std::chrono::steady_clock;
using Toolkit = AtspiElement::Toolkit;

struct GObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;
using AccessibleRef = GRef<AtspiAccessible>;

// How many children of one element are read at most.
constexpr int kMaxChildren = 65536;
// The spare room a top-level frame may have around its client area on each
// side: the window manager's title bar and border, or a toolkit's own
// decoration.
constexpr double kDecorationAllowance = 64;
constexpr double kFrameTolerance = 5;

// One request to another application. libatspi does not always report a
// request that ran out of time (a timed-out property read returns whatever
// was in the result's memory, a timed-out write reports success), so a
// request that took at least 90 % of its time-out counts as failed too.
template <class F>
bool ask(int timeoutMs, F&& request) {
    atspi_set_timeout(timeoutMs, 0);
    GError* error = nullptr;
    const auto start = Clock::now();
    request(&error);
    const bool late = Clock::now() - start >= std::chrono::microseconds(static_cast<long long>(timeoutMs) * 900);
    const bool failed = error != nullptr;
    g_clear_error(&error);
    return !late && !failed;
}

AXError readRole(AtspiAccessible* a, int timeoutMs, AtspiRole& role) {
    // libatspi answers a request that the application refused, or could not
    // receive because it has gone, with the role it remembers and no error.
    // Forgetting it first turns that answer into ATSPI_ROLE_INVALID.
    a->role = ATSPI_ROLE_INVALID;
    const bool ok = ask(timeoutMs, [&](GError** e) { role = atspi_accessible_get_role(a, e); });
    return ok && role != ATSPI_ROLE_INVALID ? AXErr::Success : AXErr::CannotComplete;
}

// The request for the role reports every failure (see readRole); it tells
// whether the application still answers before a read that does not is
// trusted.
bool alive(AtspiAccessible* a, int timeoutMs) {
    AtspiRole role;
    return readRole(a, timeoutMs, role) == AXErr::Success;
}

AXError readName(AtspiAccessible* a, int timeoutMs, std::string& name) {
    gchar* raw = nullptr;
    const bool ok = ask(timeoutMs, [&](GError** e) { raw = atspi_accessible_get_name(a, e); });
    name = raw ? raw : "";
    g_free(raw);
    return ok ? AXErr::Success : AXErr::CannotComplete;
}

struct States {
    bool showing = false;
    bool vertical = false;
    bool horizontal = false;
};

AXError readStates(AtspiAccessible* a, int timeoutMs, States& states) {
    GRef<AtspiStateSet> set;
    const bool ok = ask(timeoutMs, [&](GError**) { set.reset(atspi_accessible_get_state_set(a)); });
    if (!ok || !set || atspi_state_set_contains(set.get(), ATSPI_STATE_DEFUNCT)) return AXErr::CannotComplete;
    states.showing = atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING);
    states.vertical = atspi_state_set_contains(set.get(), ATSPI_STATE_VERTICAL);
    states.horizontal = atspi_state_set_contains(set.get(), ATSPI_STATE_HORIZONTAL);
    return alive(a, timeoutMs) ? AXErr::Success : AXErr::CannotComplete;
}

// Screen extents, top-left origin, of an element whose application reports
// its coordinates from `origin` (see AtspiElement). AttributeUnsupported
// without a Component.
AXError readExtents(AtspiAccessible* a, int timeoutMs, Rect& extents, Point origin = {}) {
    GRef<AtspiComponent> component;
    if (!ask(timeoutMs, [&](GError**) { component.reset(atspi_accessible_get_component_iface(a)); }))
        return AXErr::CannotComplete;
    if (!component) return alive(a, timeoutMs) ? AXErr::AttributeUnsupported : AXErr::CannotComplete;
    AtspiRect* r = nullptr;
    const bool ok = ask(timeoutMs, [&](GError** e) {
        r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, e);
    });
    // A refused request leaves libatspi's (-1, -1, -1, -1).
    const bool valid = ok && r && r->width >= 0 && r->height >= 0;
    // Hidden parts stay where GTK puts them, at INT_MIN (see onScreen).
    if (valid)
        extents = Rect(r->x == INT_MIN ? r->x : r->x + origin.x, r->y == INT_MIN ? r->y : r->y + origin.y, r->width,
                       r->height);
    g_free(r);
    return valid ? AXErr::Success : AXErr::CannotComplete;
}

AXError readChildren(AtspiAccessible* a, int timeoutMs, std::vector<AccessibleRef>& children) {
    children.clear();
    gint count = -1;
    if (!ask(timeoutMs, [&](GError** e) { count = atspi_accessible_get_child_count(a, e); }) || count < 0 ||
        !alive(a, timeoutMs))
        return AXErr::CannotComplete;
    count = std::min(count, kMaxChildren);
    for (gint i = 0; i < count; ++i) {
        AccessibleRef child;
        if (!ask(timeoutMs, [&](GError** e) { child.reset(atspi_accessible_get_child_at_index(a, i, e)); })) {
            children.clear();
            return AXErr::CannotComplete;
        }
        if (child) children.push_back(std::move(child));
    }
    return AXErr::Success;
}

struct Range {
    double current = 0;
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    // The step as a fraction of the range; 0 when either is empty.
    double incrementFraction() const {
        const double span = maximum - minimum;
        if (!(span > 0) || !(increment > 0)) return 0;
        return increment / span;
    }
    // The position as the fraction of the range that the core works with.
    double fraction() const {
        const double span = maximum - minimum;
        if (!(span > 0)) return 0;
        return std::clamp((current - minimum) / span, 0.0, 1.0);
    }
};

GRef<AtspiValue> valueInterface(AtspiAccessible* a, int timeoutMs, AXError& error) {
    GRef<AtspiValue> value;
    if (!ask(timeoutMs, [&](GError**) { value.reset(atspi_accessible_get_value_iface(a)); })) {
        error = AXErr::CannotComplete;
        return nullptr;
    }
    if (!value) error = alive(a, timeoutMs) ? AXErr::AttributeUnsupported : AXErr::CannotComplete;
    else error = AXErr::Success;
    return value;
}

AXError readRange(AtspiAccessible* a, int timeoutMs, Range& range) {
    AXError error;
    auto value = valueInterface(a, timeoutMs, error);
    if (!value) return error;
    AtspiValue* v = value.get();
    const bool ok = ask(timeoutMs, [&](GError** e) { range.current = atspi_value_get_current_value(v, e); }) &&
                    ask(timeoutMs, [&](GError** e) { range.minimum = atspi_value_get_minimum_value(v, e); }) &&
                    ask(timeoutMs, [&](GError** e) { range.maximum = atspi_value_get_maximum_value(v, e); }) &&
                    ask(timeoutMs, [&](GError** e) { range.increment = atspi_value_get_minimum_increment(v, e); });
    if (!std::isfinite(range.increment)) range.increment = 0;
    if (!ok || !std::isfinite(range.current) || !std::isfinite(range.minimum) || !std::isfinite(range.maximum))
        return AXErr::CannotComplete;
    return alive(a, timeoutMs) ? AXErr::Success : AXErr::CannotComplete;
}

Toolkit toolkitOf(AtspiAccessible* application, int timeoutMs) {
    auto read = [&](gchar* (*get)(AtspiAccessible*, GError**)) {
        gchar* raw = nullptr;
        const bool ok = ask(timeoutMs, [&](GError** e) { raw = get(application, e); });
        std::string text = ok && raw ? raw : "";
        g_free(raw);
        return text;
    };
    std::string name = read(atspi_accessible_get_toolkit_name);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.rfind("qt", 0) == 0) return Toolkit::Qt;
    if (name.rfind("gtk", 0) != 0) return Toolkit::Other;
    // "4.8.3"
    const std::string version = read(atspi_accessible_get_toolkit_version);
    return std::atoi(version.c_str()) >= 4 ? Toolkit::Gtk4 : Toolkit::Gtk;
}

// GTK 4.8 marks only its windows as showing, none of the elements in them:
// for it, an element that is in the tree is shown.
bool marksShowing(Toolkit toolkit) { return toolkit != Toolkit::Gtk4; }

// Hidden parts are reported at INT_MIN (GTK) or with an empty size (Qt).
bool onScreen(const Rect& r) { return r.x() != INT_MIN && r.y() != INT_MIN && r.width() > 0 && r.height() > 0; }

struct Bar {
    AccessibleRef accessible;
    Rect extents;
    States states;
};

// The scroll bars among `elements` that are showing on screen (with
// `marked`, those in the showing state; otherwise those with a place).
AXError showingBars(std::vector<AccessibleRef>& elements, int timeoutMs, std::vector<Bar>& bars, bool marked = true) {
    for (auto& e : elements) {
        AtspiRole role;
        if (readRole(e.get(), timeoutMs, role) != AXErr::Success) return AXErr::CannotComplete;
        if (role != ATSPI_ROLE_SCROLL_BAR) continue;
        Bar bar;
        if (readStates(e.get(), timeoutMs, bar.states) != AXErr::Success) return AXErr::CannotComplete;
        if (marked && !bar.states.showing) continue;
        const AXError extents = readExtents(e.get(), timeoutMs, bar.extents);
        if (extents == AXErr::CannotComplete) return extents;
        if (extents != AXErr::Success || !onScreen(bar.extents)) continue;
        bar.accessible = std::move(e);
        bars.push_back(std::move(bar));
    }
    return AXErr::Success;
}

// Whether an element is a scroll area, and its vertical scroll bar if one is
// showing.
struct AreaProbe {
    bool isArea = false;
    AccessibleRef bar;
};

// A scroll pane (GTK and most toolkits): a scroll area while it is showing
// (a pane on a hidden notebook page is not); its vertical bar is the showing
// scroll-bar child with the vertical state, or, where no bar carries an
// orientation, the showing one that is taller than wide.
AXError probeScrollPane(AtspiAccessible* pane, int timeoutMs, AreaProbe& probe) {
    States states;
    if (readStates(pane, timeoutMs, states) != AXErr::Success) return AXErr::CannotComplete;
    if (!states.showing) return AXErr::Success;
    probe.isArea = true;
    std::vector<AccessibleRef> children;
    std::vector<Bar> bars;
    if (readChildren(pane, timeoutMs, children) != AXErr::Success ||
        showingBars(children, timeoutMs, bars) != AXErr::Success)
        return AXErr::CannotComplete;
    const bool oriented = std::any_of(bars.begin(), bars.end(),
                                      [](const Bar& b) { return b.states.vertical || b.states.horizontal; });
    for (auto& b : bars) {
        if (oriented ? b.states.vertical : b.extents.height() > b.extents.width()) {
            probe.bar = std::move(b.accessible);
            break;
        }
    }
    return AXErr::Success;
}

// Qt 6.4 has no scroll-pane role: a QAbstractScrollArea appears as its
// content's role (a text, a list) with its viewport and one filler per
// scroll bar as children, and its bars carry no orientation. Such an element
// is a scroll area when a showing scroll bar that is taller than wide is its
// child or the child of one of its fillers. A QScrollArea is itself a filler
// (holding a filler for its viewport and one per bar): a filler is a scroll
// area only through the bars of its filler children, so that a bar's own
// container (a filler whose child is the bar) is none.
AXError probeBarHost(AtspiAccessible* host, int timeoutMs, AreaProbe& probe, bool throughFillersOnly) {
    std::vector<AccessibleRef> children;
    if (readChildren(host, timeoutMs, children) != AXErr::Success) return AXErr::CannotComplete;
    if (children.empty()) return AXErr::Success;
    std::vector<AccessibleRef> candidates;
    for (auto& child : children) {
        AtspiRole role;
        if (readRole(child.get(), timeoutMs, role) != AXErr::Success) return AXErr::CannotComplete;
        if (role == ATSPI_ROLE_SCROLL_BAR) {
            if (!throughFillersOnly) candidates.push_back(std::move(child));
        } else if (role == ATSPI_ROLE_FILLER) {
            std::vector<AccessibleRef> inner;
            if (readChildren(child.get(), timeoutMs, inner) != AXErr::Success) return AXErr::CannotComplete;
            for (auto& i : inner) candidates.push_back(std::move(i));
        }
    }
    std::vector<Bar> bars;
    if (showingBars(candidates, timeoutMs, bars) != AXErr::Success) return AXErr::CannotComplete;
    auto vertical = std::find_if(bars.begin(), bars.end(),
                                 [](const Bar& b) { return b.extents.height() > b.extents.width(); });
    if (vertical == bars.end()) return AXErr::Success;
    probe.isArea = true;
    probe.bar = std::move(vertical->accessible);
    return AXErr::Success;
}

AXError probeScrollArea(AtspiAccessible* a, Toolkit toolkit, AtspiRole role, int timeoutMs, AreaProbe& probe) {
    if (role == ATSPI_ROLE_SCROLL_PANE) return probeScrollPane(a, timeoutMs, probe);
    // GTK always has scroll panes; elements that cannot host bars are skipped.
    if (toolkit == Toolkit::Gtk || toolkit == Toolkit::Gtk4 || role == ATSPI_ROLE_SCROLL_BAR) return AXErr::Success;
    return probeBarHost(a, timeoutMs, probe, role == ATSPI_ROLE_FILLER);
}

// The familiar names for the common roles; any other role as "AX" and its
// AT-SPI name in camel case ("table cell" → "AXTableCell").
std::string axRoleName(AtspiRole role) {
    switch (role) {
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG: return "AXWindow";
    case ATSPI_ROLE_SCROLL_BAR: return "AXScrollBar";
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_TERMINAL: return "AXTextArea";
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT: return "AXTextField";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC: return "AXStaticText";
    case ATSPI_ROLE_PUSH_BUTTON: return "AXButton";
    case ATSPI_ROLE_CHECK_BOX: return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON: return "AXRadioButton";
    case ATSPI_ROLE_COMBO_BOX: return "AXPopUpButton";
    case ATSPI_ROLE_SLIDER: return "AXSlider";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return "AXList";
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_TREE: return "AXOutline";
    case ATSPI_ROLE_PAGE_TAB_LIST: return "AXTabGroup";
    case ATSPI_ROLE_SPLIT_PANE: return "AXSplitGroup";
    case ATSPI_ROLE_TOOL_BAR: return "AXToolbar";
    case ATSPI_ROLE_MENU_BAR: return "AXMenuBar";
    case ATSPI_ROLE_MENU: return "AXMenu";
    case ATSPI_ROLE_MENU_ITEM: return "AXMenuItem";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return "AXImage";
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_SECTION: return "AXGroup";
    default: break;
    }
    gchar* raw = atspi_role_get_name(role);
    std::string name = "AX";
    bool upper = true;
    for (const char* p = raw ? raw : "unknown"; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c)) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
        upper = false;
    }
    g_free(raw);
    return name;
}

// How far a top-level frame's extents are from a client area, or nothing when
// they do not agree: the frame must hold the area (within the tolerance) and
// spare no more than the decoration allowance on any side.
std::optional<double> frameDistance(const Rect& frame, const Rect& client) {
    const double left = client.minX() - frame.minX();
    const double top = client.minY() - frame.minY();
    const double right = frame.maxX() - client.maxX();
    const double bottom = frame.maxY() - client.maxY();
    for (double side : {left, top, right, bottom})
        if (side < -kFrameTolerance || side > kDecorationAllowance) return std::nullopt;
    return std::fabs(left) + std::fabs(top) + std::fabs(right) + std::fabs(bottom);
}

bool isScrollAttribute(const std::string& a) {
    return a == AXAttr::Value || a == AXAttr::MinValue || a == AXAttr::MaxValue || a == AXAttr::ValueIncrement;
}

bool served(const std::string& a) {
    return a == AXAttr::Role || a == AXAttr::Children || a == AXAttr::Title || a == AXAttr::Position ||
           a == AXAttr::Size || a == AXAttr::VerticalScrollBar || isScrollAttribute(a);
}

// The element is a scroll bar that has a Value interface.
AXError checkScrollBar(AtspiAccessible* a, int timeoutMs) {
    AtspiRole role;
    if (readRole(a, timeoutMs, role) != AXErr::Success) return AXErr::CannotComplete;
    if (role != ATSPI_ROLE_SCROLL_BAR) return AXErr::AttributeUnsupported;
    AXError error;
    auto value = valueInterface(a, timeoutMs, error);
    return error;
}

// A top-level frame of the window's process, and what decides whether it is
// the window's.
struct FrameCandidate {
    AccessibleRef frame;
    Toolkit toolkit;
    Point origin;
    std::string name;
    // From the client area; nothing when the frame's extents do not agree with it.
    std::optional<double> distance;
};

// The top-level frames of the applications of process pid whose name could
// be read.
std::vector<FrameCandidate> framesOfProcess(std::vector<AccessibleRef>& applications, ProcessID pid,
                                            const AtspiTree::WindowPlace& place, int t) {
    std::vector<FrameCandidate> candidates;
    for (auto& app : applications) {
        guint appPid = 0;
        if (!ask(t, [&](GError** e) { appPid = atspi_accessible_get_process_id(app.get(), e); }) ||
            appPid != static_cast<guint>(pid))
            continue;
        const Toolkit toolkit = toolkitOf(app.get(), t);
        // An application that reports its window's coordinates (GTK 4) has
        // its frame at 0,0 of the visible frame: compared there, its
        // elements are moved by the frame's place on the screen.
        const bool relative = toolkit == Toolkit::Gtk4 || place.windowRelative;
        const Point origin = relative ? place.visibleFrame.origin : Point{};
        const Rect client = relative ? place.visibleFrame : place.clientArea;
        std::vector<AccessibleRef> frames;
        if (readChildren(app.get(), t, frames) != AXErr::Success) continue;
        for (auto& frame : frames) {
            FrameCandidate c{std::move(frame), toolkit, origin, {}, std::nullopt};
            Rect extents;
            if (readExtents(c.frame.get(), t, extents, origin) == AXErr::Success)
                c.distance = frameDistance(extents, client);
            if (readName(c.frame.get(), t, c.name) != AXErr::Success) continue;
            candidates.push_back(std::move(c));
        }
    }
    return candidates;
}

// The window's frame: among those whose extents agree with the client area,
// one named as the window before the others, then the nearest; without any
// that agrees, the one frame named as the window, if only one is.
FrameCandidate* bestFrame(std::vector<FrameCandidate>& candidates, const std::string& title) {
    const bool titled = !title.empty();
    auto better = [&](const FrameCandidate& a, const FrameCandidate& b) {
        const bool aNamed = titled && a.name == title, bNamed = titled && b.name == title;
        if (aNamed != bNamed) return aNamed;
        return *a.distance < *b.distance;
    };
    FrameCandidate* best = nullptr;
    for (auto& c : candidates)
        if (c.distance && (!best || better(c, *best))) best = &c;
    if (!best && titled) {
        const auto named = std::count_if(candidates.begin(), candidates.end(),
                                         [&](const FrameCandidate& c) { return c.name == title; });
        if (named == 1)
            best = &*std::find_if(candidates.begin(), candidates.end(),
                                  [&](const FrameCandidate& c) { return c.name == title; });
    }
    return best;
}

// AXAttr::Title: the element's name.
AXError copyTitle(AtspiAccessible* a, int t, std::optional<Value>& value) {
    std::string name;
    if (readName(a, t, name) != AXErr::Success || !alive(a, t)) return AXErr::CannotComplete;
    value = Value(std::move(name));
    return AXErr::Success;
}

// AXAttr::Position and AXAttr::Size: of the element's screen extents.
AXError copyExtent(AtspiAccessible* a, int t, Point origin, const std::string& attribute, std::optional<Value>& value) {
    Rect r;
    const AXError err = readExtents(a, t, r, origin);
    if (err != AXErr::Success) return err;
    value = attribute == AXAttr::Position ? Value(r.origin) : Value(r.size);
    return AXErr::Success;
}

// AXAttr::Value, AXAttr::MinValue and AXAttr::MaxValue of a scroll bar: its
// position as a fraction of its range, from 0 to 1; AXAttr::ValueIncrement:
// its step (Qt's single step, a line) as a fraction of that range.
AXError copyScrollPosition(AtspiAccessible* a, int t, const std::string& attribute, std::optional<Value>& value) {
    const AXError bar = checkScrollBar(a, t);
    if (bar != AXErr::Success) return bar;
    Range range;
    if (readRange(a, t, range) != AXErr::Success) return AXErr::CannotComplete;
    if (attribute == AXAttr::ValueIncrement) value = Value(range.incrementFraction());
    else if (attribute == AXAttr::Value) value = Value(range.fraction());
    else value = Value(attribute == AXAttr::MinValue ? 0.0 : 1.0);
    return AXErr::Success;
}

}  // namespace

// setenv is safe here: this runs first in main(), before any other thread.
// NOLINTBEGIN(concurrency-mt-unsafe)
void AtspiTree::prepareProcessEnvironment() {
    setenv("DBUS_FATAL_WARNINGS", "0", 1);
    setenv("QT_NO_GLIB", "1", 1);
}
// NOLINTEND(concurrency-mt-unsafe)

AtspiTree::AtspiTree() : owner_(std::make_shared<AtspiOwnerThread>()) {}

AtspiTree::~AtspiTree() { owner_->retire(); }

bool AtspiTree::enter() {
    if (!owner_->enter()) return false;
    if (connection_ == Connection::NotTried) {
        // 0: connected now; 1: connected before (once per process). Without a
        // bus libatspi stays unusable, and any further call would abort.
        const int init = atspi_init();
        connection_ = init <= 1 && atspi_get_a11y_bus() ? Connection::Open : Connection::Unavailable;
        if (connection_ == Connection::Open) atspi_set_timeout(kDefaultTimeoutMs, 0);
    }
    return connection_ == Connection::Open;
}

bool AtspiTree::available() { return enter(); }

bool AtspiTree::isTreeElement(const AXElementRef& element) {
    return dynamic_cast<const AtspiElement*>(element.get()) != nullptr;
}

const AtspiElement* AtspiTree::ours(const AXElementRef& element) const {
    auto e = dynamic_cast<const AtspiElement*>(element.get());
    return e && e->owner() == owner_.get() ? e : nullptr;
}

AXElementRef AtspiTree::wrap(AtspiAccessible* accessible, AtspiElement::Toolkit toolkit, Point origin) const {
    return std::make_shared<const AtspiElement>(accessible, toolkit, origin, kDefaultTimeoutMs, owner_);
}

AXElementRef AtspiTree::wrap(AtspiAccessible* accessible, const AtspiElement& from) const {
    return wrap(accessible, from.toolkit(), from.origin());
}

AXElementRef AtspiTree::findWindow(ProcessID pid, const Rect& clientFrame, const std::string& title) {
    return findWindow(pid, WindowPlace{clientFrame, clientFrame, false}, title);
}

AXElementRef AtspiTree::findWindow(ProcessID pid, const WindowPlace& place, const std::string& title) {
    if (pid <= 0 || !enter()) return nullptr;
    const int t = kDefaultTimeoutMs;
    AccessibleRef desktop;
    if (!ask(t, [&](GError**) { desktop.reset(atspi_get_desktop(0)); }) || !desktop) return nullptr;
    std::vector<AccessibleRef> applications;
    if (readChildren(desktop.get(), t, applications) != AXErr::Success) return nullptr;
    std::vector<FrameCandidate> candidates = framesOfProcess(applications, pid, place, t);
    FrameCandidate* best = bestFrame(candidates, title);
    if (!best) return nullptr;
    return wrap(best->frame.release(), best->toolkit, best->origin);
}

AXError AtspiTree::copyAttributeValue(const AXElementRef& element, const std::string& attribute,
                                      std::optional<Value>& value) {
    value.reset();
    const AtspiElement* e = ours(element);
    if (!e) return AXErr::IllegalArgument;
    if (!served(attribute)) return AXErr::AttributeUnsupported;
    if (!enter()) return AXErr::CannotComplete;
    AtspiAccessible* a = e->accessible();
    const int t = e->timeoutMs();

    if (attribute == AXAttr::Title) return copyTitle(a, t, value);
    if (attribute == AXAttr::Position || attribute == AXAttr::Size)
        return copyExtent(a, t, e->origin(), attribute, value);
    if (attribute == AXAttr::Children) {
        std::vector<AccessibleRef> children;
        if (readChildren(a, t, children) != AXErr::Success) return AXErr::CannotComplete;
        Array list;
        list.reserve(children.size());
        for (auto& c : children) list.push_back(Value(wrap(c.release(), *e)));
        value = Value(std::move(list));
        return AXErr::Success;
    }
    if (isScrollAttribute(attribute)) return copyScrollPosition(a, t, attribute, value);

    // "AXRole" and "AXVerticalScrollBar" both depend on whether it is a
    // scroll area.
    AtspiRole role;
    if (readRole(a, t, role) != AXErr::Success) return AXErr::CannotComplete;
    AreaProbe probe;
    if (probeScrollArea(a, e->toolkit(), role, t, probe) != AXErr::Success) return AXErr::CannotComplete;
    if (attribute == AXAttr::Role) {
        value = Value(probe.isArea ? std::string(kAXScrollAreaRole) : axRoleName(role));
        return AXErr::Success;
    }
    if (!probe.isArea) return AXErr::AttributeUnsupported;
    if (!probe.bar) return AXErr::NoValue;
    value = Value(wrap(probe.bar.release(), *e));
    return AXErr::Success;
}

AXError AtspiTree::isAttributeSettable(const AXElementRef& element, const std::string& attribute, bool& settable) {
    settable = false;
    const AtspiElement* e = ours(element);
    if (!e) return AXErr::IllegalArgument;
    if (!served(attribute)) return AXErr::AttributeUnsupported;
    if (!enter()) return AXErr::CannotComplete;
    if (attribute != AXAttr::Value)
        return alive(e->accessible(), e->timeoutMs()) ? AXErr::Success : AXErr::CannotComplete;
    const AXError bar = checkScrollBar(e->accessible(), e->timeoutMs());
    if (bar == AXErr::CannotComplete) return bar;
    settable = bar == AXErr::Success;
    return AXErr::Success;
}

AXError AtspiTree::setAttributeValue(const AXElementRef& element, const std::string& attribute, const Value& value) {
    const AtspiElement* e = ours(element);
    if (!e) return AXErr::IllegalArgument;
    if (attribute != AXAttr::Value) return AXErr::AttributeUnsupported;
    const auto number = value.isNumber() && value.kind() != Value::Kind::Bool ? value.numberValue() : std::nullopt;
    if (!number || !std::isfinite(*number)) return AXErr::IllegalArgument;
    if (!enter()) return AXErr::CannotComplete;
    AtspiAccessible* a = e->accessible();
    const int t = e->timeoutMs();
    const AXError bar = checkScrollBar(a, t);
    if (bar != AXErr::Success) return bar;
    Range range;
    if (readRange(a, t, range) != AXErr::Success) return AXErr::CannotComplete;
    const double span = std::max(0.0, range.maximum - range.minimum);
    double target = range.minimum + std::clamp(*number, 0.0, 1.0) * span;
    // A bar of whole numbers (Qt's, whose sliders are integers and drop the
    // fraction) takes the nearest whole value, so that 2.9999 is 3, not 2.
    auto whole = [](double v) { return v == std::round(v); };
    if (whole(range.minimum) && whole(range.maximum) && whole(range.increment) && range.increment > 0)
        target = std::round(target);
    AXError error;
    auto iface = valueInterface(a, t, error);
    if (!iface) return AXErr::CannotComplete;
    gboolean accepted = FALSE;
    if (!ask(t, [&](GError** err) { accepted = atspi_value_set_current_value(iface.get(), target, err); }))
        return AXErr::CannotComplete;
    // An application that has just gone is only noticed here: libatspi
    // reports the write to it as done.
    if (!alive(a, t)) return AXErr::CannotComplete;
    return accepted ? AXErr::Success : AXErr::Failure;
}

AXError AtspiTree::setMessagingTimeout(const AXElementRef& element, float seconds) {
    const AtspiElement* e = ours(element);
    if (!e || !(seconds >= 0) || !std::isfinite(seconds)) return AXErr::IllegalArgument;
    const double ms = std::min(static_cast<double>(seconds) * 1000.0, 3600.0 * 1000.0);
    e->setTimeoutMs(seconds == 0 ? kDefaultTimeoutMs : std::max(1, static_cast<int>(std::lround(ms))));
    return AXErr::Success;
}

AXError AtspiTree::performAction(const AXElementRef& element, const std::string&) {
    return ours(element) ? AXErr::ActionUnsupported : AXErr::IllegalArgument;
}

namespace {

// How far down getAccessibleAtPoint is followed, and how far up an action is
// looked for.
constexpr int kMaxPointDepth = 64;

// The child of an element under a point (screen coordinates; the element's
// application reports its coordinates from `origin`): the element's own hit
// test, or, where that finds nothing (Chromium answers nothing for its
// frame, GTK 4.8 for any element), the last showing child whose extents
// hold the point (the last is drawn on top).
// `marked`: the toolkit marks its showing elements (see marksShowing).
AccessibleRef childAt(AtspiAccessible* a, int t, Point point, Point origin, bool marked, bool& failed) {
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(a));
    if (!component) return nullptr;
    AccessibleRef child;
    if (!ask(t, [&](GError** e) {
            child.reset(atspi_component_get_accessible_at_point(
                component.get(), static_cast<gint>(std::lround(point.x - origin.x)),
                static_cast<gint>(std::lround(point.y - origin.y)), ATSPI_COORD_TYPE_SCREEN, e));
        })) {
        failed = true;
        return nullptr;
    }
    if (child) return child;
    std::vector<AccessibleRef> children;
    if (readChildren(a, t, children) != AXErr::Success) return nullptr;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        States states;
        Rect extents;
        if (readStates(it->get(), t, states) != AXErr::Success || (marked && !states.showing)) continue;
        if (readExtents(it->get(), t, extents, origin) != AXErr::Success) continue;
        if (point.x >= extents.x() && point.x < extents.x() + extents.width() && point.y >= extents.y() &&
            point.y < extents.y() + extents.height())
            return std::move(*it);
    }
    return nullptr;
}

// The deepest element under a point (screen coordinates) below `from`, with
// its ancestors up to `from` (front: from; back: the deepest); empty when a
// request failed.
std::vector<AccessibleRef> chainAt(AtspiAccessible* from, int t, Point point, Point origin, bool marked) {
    std::vector<AccessibleRef> chain;
    chain.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(from)));
    for (int depth = 0; depth < kMaxPointDepth; ++depth) {
        bool failed = false;
        AccessibleRef child = childAt(chain.back().get(), t, point, origin, marked, failed);
        if (failed) return {};
        if (!child || child.get() == chain.back().get()) break;
        chain.push_back(std::move(child));
    }
    return chain;
}

// The index of the default action among an element's actions: the first
// named like a press, else the first that is no widget's action group; nothing
// without such actions. GTK 4 lists every action group of a widget as
// "group.action" (a label's "clipboard.copy", "menu.popup", …): none of
// them is what a click does, so its labels and lists take no click
// and one on a button's label reaches the button's "click".
std::optional<int> defaultAction(AtspiAction* action, int t) {
    gint count = 0;
    if (!ask(t, [&](GError** e) { count = atspi_action_get_n_actions(action, e); }) || count <= 0) return std::nullopt;
    std::vector<std::string> names;
    for (gint i = 0; i < count; ++i) {
        gchar* name = nullptr;
        if (!ask(t, [&](GError** e) { name = atspi_action_get_action_name(action, i, e); })) return std::nullopt;
        names.emplace_back(name ? name : "");
        g_free(name);
    }
    for (const char* wanted : {"click", "press", "jump", "activate"})
        for (gint i = 0; i < count; ++i)
            if (names[std::size_t(i)] == wanted) return i;
    for (gint i = 0; i < count; ++i)
        if (names[std::size_t(i)].find('.') == std::string::npos) return i;
    return std::nullopt;
}

// Whether an element only holds others: the window, the page's document, a
// panel or filler around content. Such an element under the point means the
// lookup stopped short of what is drawn there (the program has not built
// that part of its tree yet: Firefox answers the first hit tests of a tree
// with its content panel, Chromium a woken tree with the bare document), or
// that the point is on empty space. Neither is a click on it: browsers give
// these elements actions of their own (Firefox's "clickAncestor" on its
// panels, Chromium's "doDefault" on the document), which would press
// something other than what lies under the point.
// Nothing when the program did not answer.
std::optional<bool> holdsOnly(AtspiAccessible* a, int t) {
    AtspiRole role = ATSPI_ROLE_INVALID;
    if (readRole(a, t, role) != AXErr::Success) return std::nullopt;
    switch (role) {
    case ATSPI_ROLE_APPLICATION:
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_REDUNDANT_OBJECT:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION: return true;
    default: return false;
    }
}

// What a press did, for the log: "push button press".
std::string actionDone(AtspiAccessible* a, AtspiAction* action, int index) {
    gchar* role = atspi_accessible_get_role_name(a, nullptr);
    gchar* name = atspi_action_get_action_name(action, index, nullptr);
    std::string done = std::string(role ? role : "element") + " " + (name ? name : "action");
    g_free(role);
    g_free(name);
    return done;
}

// What lies under the point, for the log: "frame > panel > document web".
std::string chainRoles(const std::vector<AccessibleRef>& chain) {
    std::string roles;
    for (const auto& a : chain) {
        gchar* role = atspi_accessible_get_role_name(a.get(), nullptr);
        roles += (roles.empty() ? "" : " > ") + std::string(role ? role : "?");
        g_free(role);
    }
    return roles;
}

}  // namespace

AXError AtspiTree::pressAt(const AXElementRef& frame, Point point, std::string& done, bool& acted) {
    done.clear();
    acted = false;
    const AtspiElement* e = ours(frame);
    if (!e) return AXErr::IllegalArgument;
    if (!enter()) return AXErr::CannotComplete;
    const int t = e->timeoutMs();
    auto chain = chainAt(e->accessible(), t, point, e->origin(), marksShowing(e->toolkit()));
    if (chain.empty() || !alive(chain.back().get(), t)) return AXErr::CannotComplete;
    // The element under the point, or the nearest ancestor with an action
    // below the container that holds it: a label inside a button presses
    // the button, but nothing is ever sent to a container (see holdsOnly),
    // and the frame itself is never pressed (its action is the window's).
    for (std::size_t i = chain.size(); i-- > 1;) {
        AtspiAccessible* a = chain[i].get();
        const auto container = holdsOnly(a, t);
        if (!container) return AXErr::CannotComplete;
        if (*container) break;
        GRef<AtspiAction> action(atspi_accessible_get_action_iface(a));
        if (!action) continue;
        const auto index = defaultAction(action.get(), t);
        if (!index) continue;
        gboolean ok = FALSE;
        acted = true;
        if (!ask(t, [&](GError** err) { ok = atspi_action_do_action(action.get(), *index, err); }))
            return AXErr::CannotComplete;
        if (!alive(a, t)) return AXErr::CannotComplete;
        done = actionDone(a, action.get(), *index);
        return ok ? AXErr::Success : AXErr::Failure;
    }
    done = chainRoles(chain);
    return AXErr::NoValue;
}

AXError AtspiTree::scrollAt(const AXElementRef& frame, Point point, double deltaX, double deltaY) {
    const AtspiElement* e = ours(frame);
    if (!e || !std::isfinite(deltaX) || !std::isfinite(deltaY)) return AXErr::IllegalArgument;
    if (!enter()) return AXErr::CannotComplete;
    const int t = e->timeoutMs();
    const auto now = Clock::now();
    const bool goesOn = scrollRun_ && scrollRun_->frame == e->accessible() &&
                        std::fabs(scrollRun_->point.x - point.x) <= 2 &&
                        std::fabs(scrollRun_->point.y - point.y) <= 2 &&
                        now - scrollRun_->at < std::chrono::milliseconds(kScrollRunMs);
    AXElementRef element;
    Point placed;
    if (goesOn) {
        element = scrollRun_->element;
        placed = {scrollRun_->placed.x + deltaX, scrollRun_->placed.y + deltaY};
    } else {
        scrollRun_.reset();
        auto chain = chainAt(e->accessible(), t, point, e->origin(), marksShowing(e->toolkit()));
        if (chain.size() < 2) return chain.empty() ? AXErr::CannotComplete : AXErr::NoValue;
        Rect extents;
        if (readExtents(chain.back().get(), t, extents, e->origin()) != AXErr::Success) return AXErr::CannotComplete;
        element = wrap(chain.back().release(), *e);
        placed = {std::round(extents.x() + deltaX), std::round(extents.y() + deltaY)};
    }
    AtspiAccessible* a = ours(element)->accessible();
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(a));
    if (!component) return AXErr::NoValue;
    gboolean ok = FALSE;
    const auto x = static_cast<gint>(std::lround(placed.x - e->origin().x));
    const auto y = static_cast<gint>(std::lround(placed.y - e->origin().y));
    if (!ask(t,
             [&](GError** err) {
                 ok = atspi_component_scroll_to_point(component.get(), ATSPI_COORD_TYPE_SCREEN, x, y, err);
             }) ||
        !alive(a, t)) {
        scrollRun_.reset();
        return AXErr::CannotComplete;
    }
    if (!ok) {
        scrollRun_.reset();
        return AXErr::Failure;
    }
    scrollRun_ = ScrollRun{e->accessible(), element, point, placed, now};
    return AXErr::Success;
}

namespace {

// A scroll bar's value: the bar's own Value interface, or that of its child
// (GTK 4's GtkScrollbar holds a GtkRange that has it).
struct BarValue {
    AccessibleRef holder;
    Range range;
};

AXError barValue(AccessibleRef bar, int t, std::optional<BarValue>& value) {
    Range range;
    AXError err = readRange(bar.get(), t, range);
    if (err == AXErr::Success) {
        value = BarValue{std::move(bar), range};
        return err;
    }
    if (err != AXErr::AttributeUnsupported) return err;
    std::vector<AccessibleRef> children;
    if (readChildren(bar.get(), t, children) != AXErr::Success) return AXErr::CannotComplete;
    for (auto& child : children) {
        err = readRange(child.get(), t, range);
        if (err == AXErr::CannotComplete) return err;
        if (err != AXErr::Success) continue;
        value = BarValue{std::move(child), range};
        return err;
    }
    return AXErr::Success;
}

// The showing bars of a scroll pane with a value, by axis (0 vertical, 1 horizontal).
AXError paneBars(AtspiAccessible* pane, int t, bool marked, std::optional<BarValue> (&bars)[2]) {
    std::vector<AccessibleRef> children;
    std::vector<Bar> showing;
    if (readChildren(pane, t, children) != AXErr::Success ||
        showingBars(children, t, showing, marked) != AXErr::Success)
        return AXErr::CannotComplete;
    for (auto& b : showing) {
        const bool vertical = b.states.vertical || (!b.states.horizontal && b.extents.height() > b.extents.width());
        auto& slot = bars[vertical ? 0 : 1];
        if (slot) continue;
        if (barValue(std::move(b.accessible), t, slot) != AXErr::Success) return AXErr::CannotComplete;
    }
    return AXErr::Success;
}

constexpr int kMaxPaneDepth = 16;

// The innermost scroll pane below `a` whose extents hold the point (screen
// coordinates), found by the extents alone: GTK 4.8's own hit test answers
// nothing, or an element deep inside (a list's row) without the pane on the
// way. Item views' rows are not walked. `pane` stays empty when none holds it.
AXError paneAt(AtspiAccessible* a, int t, Point point, Point origin, int depth, AccessibleRef& pane) {
    if (depth > kMaxPaneDepth) return AXErr::Success;
    std::vector<AccessibleRef> children;
    if (readChildren(a, t, children) != AXErr::Success) return AXErr::CannotComplete;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        AtspiRole role = ATSPI_ROLE_INVALID;
        if (readRole(it->get(), t, role) != AXErr::Success) return AXErr::CannotComplete;
        if (role == ATSPI_ROLE_SCROLL_BAR || role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TABLE_CELL ||
            role == ATSPI_ROLE_TREE_ITEM || role == ATSPI_ROLE_LABEL)
            continue;
        Rect extents;
        const AXError err = readExtents(it->get(), t, extents, origin);
        if (err == AXErr::CannotComplete) return err;
        if (err != AXErr::Success || !onScreen(extents) || !extents.contains(point)) continue;
        if (role == ATSPI_ROLE_SCROLL_PANE) pane.reset(static_cast<AtspiAccessible*>(g_object_ref(it->get())));
        // The last child that holds the point is drawn on top: the walk goes on there only.
        return paneAt(it->get(), t, point, origin, depth + 1, pane);
    }
    return AXErr::Success;
}

// Moves one scroll bar by a wheel's notches and pixels along its axis; one
// notch is what the toolkit's own wheel moves the view: its visible length
// (`length`) to the power 2/3. `moved` says whether the value changed, and
// `done` gains what it did.
struct AxisWheel {
    double notches = 0;
    double pixels = 0;
};
AXError moveBar(const BarValue& bar, int t, AxisWheel wheel, double length, const char* axisName, bool& moved,
                std::string& done) {
    moved = false;
    const double unit = std::pow(std::max(0.0, length), 2.0 / 3.0);
    const Range& r = bar.range;
    const double next = std::clamp(r.current - wheel.notches * unit - wheel.pixels, r.minimum, r.maximum);
    if (next == r.current) return AXErr::Success;
    AXError error;
    auto iface = valueInterface(bar.holder.get(), t, error);
    gboolean accepted = FALSE;
    if (!iface || !ask(t, [&](GError** err) { accepted = atspi_value_set_current_value(iface.get(), next, err); }) ||
        !alive(bar.holder.get(), t))
        return AXErr::CannotComplete;
    if (!accepted) return AXErr::Failure;
    moved = true;
    done += (done.empty() ? "" : ", ") + std::string(axisName) + std::to_string(std::lround(r.current)) + " -> " +
            std::to_string(std::lround(next));
    return AXErr::Success;
}

}  // namespace

AXError AtspiTree::scrollBarAt(const AXElementRef& frame, Point point, const BarWheel& wheel, std::string& done) {
    done.clear();
    const AtspiElement* e = ours(frame);
    const AxisWheel amounts[2] = {{wheel.notchesY, wheel.pixelsY}, {wheel.notchesX, wheel.pixelsX}};
    const auto finite = [](const AxisWheel& a) { return std::isfinite(a.notches) && std::isfinite(a.pixels); };
    if (!e || !finite(amounts[0]) || !finite(amounts[1])) return AXErr::IllegalArgument;
    if (!enter()) return AXErr::CannotComplete;
    const int t = e->timeoutMs();
    // The innermost scroll pane under the point (the point may be on its
    // content or on its bar).
    AccessibleRef found;
    if (paneAt(e->accessible(), t, point, e->origin(), 0, found) != AXErr::Success) return AXErr::CannotComplete;
    if (!found) return AXErr::NoValue;
    Rect pane;
    std::optional<BarValue> bars[2];
    if (readExtents(found.get(), t, pane) != AXErr::Success ||
        paneBars(found.get(), t, marksShowing(e->toolkit()), bars) != AXErr::Success)
        return AXErr::CannotComplete;
    bool moved = false, movable = false;
    for (int axis = 0; axis < 2; ++axis) {
        const auto& bar = bars[axis];
        if (!bar || !(bar->range.maximum > bar->range.minimum)) continue;
        movable = true;
        if (amounts[axis].notches == 0 && amounts[axis].pixels == 0) continue;
        bool axisMoved = false;
        const AXError err = moveBar(*bar, t, amounts[axis], axis == 0 ? pane.height() : pane.width(),
                                    axis == 0 ? "vertical " : "horizontal ", axisMoved, done);
        if (err != AXErr::Success) return err;
        moved = moved || axisMoved;
    }
    if (!movable) return AXErr::NoValue;
    if (!moved) done = "at its end";
    return AXErr::Success;
}

AXError AtspiTree::wakeTree(const AXElementRef& frame, Wake& outcome) {
    outcome = Wake::HadContent;
    const AtspiElement* e = ours(frame);
    if (!e) return AXErr::IllegalArgument;
    if (!enter()) return AXErr::CannotComplete;
    AtspiAccessible* a = e->accessible();
    const int t = e->timeoutMs();
    std::vector<AccessibleRef> children;
    if (readChildren(a, t, children) != AXErr::Success) return AXErr::CannotComplete;
    if (!children.empty()) return AXErr::Success;
    // Chromium's empty frame counts one child that is not there (a null
    // reference), which readChildren leaves out.
    GHashTable* attributes = nullptr;
    const bool asked = ask(t, [&](GError** err) { attributes = atspi_accessible_get_attributes(a, err); });
    if (attributes) g_hash_table_unref(attributes);
    if (!asked || !alive(a, t)) return AXErr::CannotComplete;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWakeWaitMs);
    for (;;) {
        if (readChildren(a, t, children) != AXErr::Success) return AXErr::CannotComplete;
        if (!children.empty()) {
            outcome = Wake::Woken;
            return AXErr::Success;
        }
        if (Clock::now() >= deadline) break;
        // The program builds its tree on its own main loop; look again soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome = Wake::StillEmpty;
    return AXErr::Success;
}

}  // namespace loftwing
