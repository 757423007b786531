#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace loftwing {

// Base of the opaque platform objects a Value can carry: accessibility
// elements, running applications and whatever else a backend hands through a
// loosely typed channel. Readers recover the concrete type with objectAs<T>().
class PlatformObject {
public:
    virtual ~PlatformObject() = default;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;
using ObjectRef = std::shared_ptr<const PlatformObject>;

// A property-list value as platform services hand them out: window-list
// entries, preference values, accessibility attribute values and notification
// user info. The typed readers carry the checks the callers rely on, so each
// check is written once.
class Value {
public:
    // In the order of the variant's alternatives.
    enum class Kind { Bool, Integer, Double, String, Bytes, List, Map, Coordinates, Extent, Object };

    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}
    Value(Point p) : v_(p) {}
    Value(Size s) : v_(s) {}
    Value(ObjectRef o) : v_(std::move(o)) {}
    template <class T>
    Value(std::shared_ptr<T> o) : v_(ObjectRef(std::move(o))) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNumber() const { return kind() == Kind::Bool || kind() == Kind::Integer || kind() == Kind::Double; }

    // Any number (booleans count as 0 and 1) as a double.
    std::optional<double> numberValue() const;
    // A number that is integral and fits the range; integral doubles count.
    std::optional<std::int64_t> integerValue() const;
    std::optional<std::int32_t> int32Value() const;
    std::optional<std::uint32_t> uint32Value() const;
    // Reads as a boolean: a stored boolean, or a number that is exactly 0 or 1.
    std::optional<bool> boolValue() const;
    const bool* boolIfBool() const { return std::get_if<bool>(&v_); }
    const std::string* stringValue() const { return std::get_if<std::string>(&v_); }
    const Data* dataValue() const { return std::get_if<Data>(&v_); }
    const Array* arrayValue() const { return std::get_if<Array>(&v_); }
    const Dictionary* dictionaryValue() const { return std::get_if<Dictionary>(&v_); }
    std::optional<Point> pointValue() const;
    std::optional<Size> sizeValue() const;
    const ObjectRef* objectValue() const { return std::get_if<ObjectRef>(&v_); }
    template <class T>
    std::shared_ptr<const T> objectAs() const {
        auto o = objectValue();
        return o ? std::dynamic_pointer_cast<const T>(*o) : nullptr;
    }

    // An array whose every element is a dictionary.
    std::optional<std::vector<const Dictionary*>> arrayOfDictionaries() const;
    // An array whose every element is an object of type T.
    template <class T>
    std::optional<std::vector<std::shared_ptr<const T>>> arrayOfObjects() const {
        auto a = arrayValue();
        if (!a) return std::nullopt;
        std::vector<std::shared_ptr<const T>> out;
        for (const auto& e : *a) {
            auto o = e.objectAs<T>();
            if (!o) return std::nullopt;
            out.push_back(std::move(o));
        }
        return out;
    }

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary, Point, Size, ObjectRef> v_;
};

// Member of a dictionary, or nullptr.
const Value* find(const Dictionary& d, const std::string& key);

}  // namespace loftwing
