#include "backends/sim/SimAXNode.h"

namespace loftwing {

std::shared_ptr<SimAXNode> SimAXNode::addChild(const std::string& role, std::optional<Rect> frame) {
    auto child = std::make_shared<SimAXNode>();
    child->attributes.insert_or_assign(AXAttr::Role, Value(role));
    if (frame) child->setFrame(*frame);
    children.push_back(child);
    return child;
}

void SimAXNode::setFrame(const Rect& r) {
    attributes.insert_or_assign(AXAttr::Position, Value(r.origin));
    attributes.insert_or_assign(AXAttr::Size, Value(r.size));
}

Value SimAXNode::element() { return Value(std::make_shared<SimAXElement>(shared_from_this())); }

AXError SimAXNode::copy(const std::string& attr, std::optional<Value>& out) {
    out.reset();
    if (auto e = copyErrors.find(attr); e != copyErrors.end()) return e->second;
    if (dynamicAttribute)
        if (auto v = dynamicAttribute(attr)) {
            out = std::move(v);
            return AXErr::Success;
        }
    if (auto a = attributes.find(attr); a != attributes.end()) {
        out = a->second;
        return AXErr::Success;
    }
    if (attr == AXAttr::Children) {
        Array list;
        for (auto& c : children) list.push_back(c->element());
        out = Value(std::move(list));
        return AXErr::Success;
    }
    return AXErr::NoValue;
}

}  // namespace loftwing
