#pragma once

#include "platform/desktop/Accessibility.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace loftwing {

// One element of a simulated accessibility tree. Attributes are plain values
// unless a dynamic provider answers first; any attribute can be made to fail
// with an error code; writes, settable flags and actions are recorded.
class SimAXNode : public std::enable_shared_from_this<SimAXNode> {
public:
    std::map<std::string, Value> attributes;
    std::map<std::string, AXError> copyErrors;  // a copy of this attribute fails
    std::set<std::string> settable;
    std::map<std::string, AXError> setErrors;      // a write of this attribute fails
    std::map<std::string, AXError> actionResults;  // unsupported unless listed
    // Consulted before `attributes`; nothing means "not provided here".
    std::function<std::optional<Value>(const std::string&)> dynamicAttribute;
    std::function<void(const std::string& action)> onAction;
    std::function<void(const std::string& attr, const Value&)> onSet;

    std::vector<std::shared_ptr<SimAXNode>> children;  // "AXChildren" unless set in attributes
    std::vector<std::string> performedActions;
    std::vector<std::pair<std::string, Value>> writes;
    float messagingTimeout = 0;

    // Appends a child with the role and, when given, a frame (top-left origin).
    std::shared_ptr<SimAXNode> addChild(const std::string& role, std::optional<Rect> frame = std::nullopt);
    void setFrame(const Rect& r);
    Value element();  // this node as an element value

    AXError copy(const std::string& attr, std::optional<Value>& out);
};

// The element handle the simulated accessibility interface hands out.
class SimAXElement : public AXUIElement {
public:
    explicit SimAXElement(std::shared_ptr<SimAXNode> n) : node(std::move(n)) {}
    const std::shared_ptr<SimAXNode> node;
};

}  // namespace loftwing
