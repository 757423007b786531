#pragma once

#include "platform/base/Value.h"
#include "platform/desktop/WindowServer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// An element of another application's accessibility tree. Backends subclass
// it; the core only passes it around (also inside Values).
class AXUIElement : public PlatformObject {};
using AXElementRef = std::shared_ptr<const AXUIElement>;

using AXError = std::int32_t;
namespace AXErr {
constexpr AXError Success = 0;
constexpr AXError Failure = -25200;
constexpr AXError IllegalArgument = -25201;
constexpr AXError InvalidUIElement = -25202;
constexpr AXError CannotComplete = -25204;
constexpr AXError AttributeUnsupported = -25205;
constexpr AXError ActionUnsupported = -25206;
constexpr AXError APIDisabled = -25211;
constexpr AXError NoValue = -25212;
}  // namespace AXErr

// Attribute and action names.
namespace AXAttr {
constexpr const char* FocusedWindow = "AXFocusedWindow";
constexpr const char* Windows = "AXWindows";
constexpr const char* Title = "AXTitle";
constexpr const char* Position = "AXPosition";  // a Point value
constexpr const char* Size = "AXSize";          // a Size value
constexpr const char* Role = "AXRole";
constexpr const char* Children = "AXChildren";
constexpr const char* VerticalScrollBar = "AXVerticalScrollBar";
constexpr const char* Value = "AXValue";
constexpr const char* MinValue = "AXMinValue";
constexpr const char* MaxValue = "AXMaxValue";
// A scroll bar's step (a line) as a fraction of its range, where it tells one.
constexpr const char* ValueIncrement = "AXValueIncrement";
}  // namespace AXAttr
constexpr const char* kAXRaiseAction = "AXRaise";
constexpr const char* kAXScrollAreaRole = "AXScrollArea";

// The accessibility interface to other applications. Calls may block until the
// other application answers (or the element's messaging time-out passes);
// they may be made from the main thread and from the accessibility queue.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    virtual bool isProcessTrusted() = 0;
    // The same answer; asks the system to show its prompt when not trusted.
    virtual bool isProcessTrustedWithPrompt() = 0;
    virtual AXElementRef createApplication(ProcessID pid) = 0;
    // 0 and a value, or an error code and nothing.
    virtual AXError copyAttributeValue(const AXElementRef& element, const std::string& attribute,
                                       std::optional<Value>& value) = 0;
    virtual AXError isAttributeSettable(const AXElementRef& element, const std::string& attribute, bool& settable) = 0;
    virtual AXError setAttributeValue(const AXElementRef& element, const std::string& attribute,
                                      const Value& value) = 0;
    virtual AXError setMessagingTimeout(const AXElementRef& element, float seconds) = 0;
    virtual AXError performAction(const AXElementRef& element, const std::string& action) = 0;
};

// The conventions of every call site: a value counts only when the copy
// returned 0 and gave a value of the expected type.
namespace AXRead {
std::optional<std::string> string(Accessibility& ax, const AXElementRef& e, const std::string& attr);
AXElementRef element(Accessibility& ax, const AXElementRef& e, const std::string& attr);
std::optional<double> number(Accessibility& ax, const AXElementRef& e, const std::string& attr);
// "AXPosition" plus "AXSize"; nothing when either copy fails.
std::optional<Rect> frame(Accessibility& ax, const AXElementRef& e);
}  // namespace AXRead

}  // namespace loftwing
