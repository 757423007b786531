#include "backends/sim/overlay/SimPanel.h"

#include <algorithm>
#include <sstream>

namespace loftwing {

namespace {
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
}  // namespace

SimPanel::SimPanel(MainLoop& loop, Screens& screens, const Rect& contentRect, const PanelConfiguration& c)
    : configuration(c), loop_(loop), screens_(screens), frame_(contentRect) {}

void SimPanel::setFrame(const Rect& frame, bool display) {
    frameWrites.push_back({frame, display});
    frame_ = frame;
    if (contentView) contentView->setFrame(Rect(0, 0, frame.width(), frame.height()));
}

void SimPanel::setLevel(int l) {
    level = l;
    journal.push_back("level " + std::to_string(l));
}

void SimPanel::orderFrontRegardless() {
    visible = true;
    journal.push_back("orderFrontRegardless");
}

void SimPanel::orderBack() {
    visible = true;
    journal.push_back("orderBack");
}

void SimPanel::orderOut() {
    visible = false;
    journal.push_back("orderOut");
}

void SimPanel::setAlpha(double a) {
    alpha = a;
    journal.push_back("alpha " + number(a));
}

void SimPanel::animateAlpha(double a, double duration) {
    journal.push_back("fade " + number(a) + " " + number(duration));
    std::weak_ptr<SimPanel> weak = weak_from_this();
    loop_.after(duration, [weak, a] {
        if (auto self = weak.lock()) self->alpha = a;
    });
}

Point SimPanel::convertPointToScreen(Point p) const { return {frame_.x() + p.x, frame_.y() + p.y}; }

std::optional<Screen> SimPanel::screen() const {
    if (screenUnknown) return std::nullopt;
    return screens_.screenHoldingMostOf(frame_);
}

void SimPanel::setContentView(std::shared_ptr<View> view) {
    contentView = std::move(view);
    contentView->setFrame(Rect(0, 0, frame_.width(), frame_.height()));
}

void SimPanel::performWindowDrag(const InputEvent& mouseDown) {
    windowDrags.push_back(mouseDown);
    if (duringWindowDrag) duringWindowDrag();
    if (windowDragOffset != Point{})
        setFrame(Rect(frame_.x() + windowDragOffset.x, frame_.y() + windowDragOffset.y, frame_.width(),
                      frame_.height()),
                 true);
}

InputEvent SimPanel::handOut(const Pending& p) const {
    InputEvent e = p.event;
    if (p.screenPoint) e.locationInWindow = {p.screenPoint->x - frame_.x(), p.screenPoint->y - frame_.y()};
    return e;
}

std::optional<InputEvent> SimPanel::nextEventMatching(std::uint64_t mask) {
    ++trackingWaits;
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const Pending& p) { return (mask & eventMaskBit(p.event.type)) != 0; });
    if (it == pending.end()) return std::nullopt;  // nothing more will come
    InputEvent e = handOut(*it);
    pending.erase(it);
    return e;
}

void SimPanel::pump() {
    while (!pending.empty()) {
        InputEvent e = handOut(pending.front());
        pending.pop_front();
        if (auto r = receiver_.lock()) r->sendEvent(e);
    }
}

std::shared_ptr<Panel> SimPanelFactory::makePanel(const Rect& contentRect, const PanelConfiguration& configuration) {
    auto p = std::make_shared<SimPanel>(loop_, screens_, contentRect, configuration);
    made.push_back(p);
    return p;
}

void SimPanel::popUpContextMenu(std::shared_ptr<Menu> menu, Point windowPoint) {
    if (menu && menu->needsUpdate) menu->needsUpdate(*menu);
    contextMenu = std::move(menu);
    contextMenuPoint = windowPoint;
    journal.push_back("popUpContextMenu");
}

}  // namespace loftwing
