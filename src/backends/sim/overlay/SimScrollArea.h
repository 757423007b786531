#pragma once

#include "backends/sim/SimAXNode.h"

#include <memory>
#include <optional>

namespace loftwing {

// A scroll area of a simulated accessibility tree with its vertical scroll
// bar, whose "AXValue" is a settable number.
struct SimScrollArea {
    std::shared_ptr<SimAXNode> area;
    std::shared_ptr<SimAXNode> bar;

    // Adds an "AXScrollArea" with the frame (window-server coordinates) under
    // the parent, and its bar at that value.
    static SimScrollArea add(SimAXNode& parent, const Rect& frame, double value = 0.5);
    // The bar's current value; none when it is not a number.
    std::optional<double> value() const;
    // Every value written to the bar, in order.
    std::vector<double> writtenValues() const;
};

}  // namespace loftwing
