#include "backends/sim/overlay/SimScrollArea.h"

namespace loftwing {

SimScrollArea SimScrollArea::add(SimAXNode& parent, const Rect& frame, double value) {
    SimScrollArea s;
    s.area = parent.addChild(kAXScrollAreaRole, frame);
    s.bar = s.area->addChild("AXScrollBar", Rect(frame.maxX() - 15, frame.y(), 15, frame.height()));
    s.bar->attributes.insert_or_assign(AXAttr::Value, Value(value));
    s.bar->settable.insert(AXAttr::Value);
    s.area->attributes.insert_or_assign(AXAttr::VerticalScrollBar, s.bar->element());
    return s;
}

std::optional<double> SimScrollArea::value() const {
    auto it = bar->attributes.find(AXAttr::Value);
    if (it == bar->attributes.end()) return std::nullopt;
    return it->second.numberValue();
}

std::vector<double> SimScrollArea::writtenValues() const {
    std::vector<double> out;
    for (const auto& [attr, v] : bar->writes)
        if (attr == AXAttr::Value)
            if (auto n = v.numberValue()) out.push_back(*n);
    return out;
}

}  // namespace loftwing
