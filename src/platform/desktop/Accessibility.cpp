#include "platform/desktop/Accessibility.h"

namespace loftwing::AXRead {

std::optional<std::string> string(Accessibility& ax, const AXElementRef& e, const std::string& attr) {
    std::optional<Value> v;
    if (ax.copyAttributeValue(e, attr, v) != AXErr::Success || !v) return std::nullopt;
    if (auto s = v->stringValue()) return *s;
    return std::nullopt;
}

AXElementRef element(Accessibility& ax, const AXElementRef& e, const std::string& attr) {
    std::optional<Value> v;
    if (ax.copyAttributeValue(e, attr, v) != AXErr::Success || !v) return nullptr;
    return v->objectAs<AXUIElement>();
}

std::optional<double> number(Accessibility& ax, const AXElementRef& e, const std::string& attr) {
    std::optional<Value> v;
    if (ax.copyAttributeValue(e, attr, v) != AXErr::Success || !v) return std::nullopt;
    if (v->kind() == Value::Kind::Bool) return std::nullopt;
    return v->numberValue();
}

std::optional<Rect> frame(Accessibility& ax, const AXElementRef& e) {
    std::optional<Value> pos, size;
    if (ax.copyAttributeValue(e, AXAttr::Position, pos) != AXErr::Success || !pos) return std::nullopt;
    if (ax.copyAttributeValue(e, AXAttr::Size, size) != AXErr::Success || !size) return std::nullopt;
    auto p = pos->pointValue();
    auto s = size->sizeValue();
    if (!p || !s) return std::nullopt;
    return Rect(*p, *s);
}

}  // namespace loftwing::AXRead
