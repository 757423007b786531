#include "platform/WindowListEntry.h"

namespace loftwing {

WindowListEntry WindowListEntry::read(const Dictionary& entry) {
    WindowListEntry out;
    if (const Value* v = find(entry, WindowInfoKey::Number)) out.number = v->uint32Value();
    if (const Value* v = find(entry, WindowInfoKey::OwnerPID)) out.ownerPID = v->int32Value();
    if (const Value* v = find(entry, WindowInfoKey::Layer)) out.layer = v->integerValue();
    if (const Value* v = find(entry, WindowInfoKey::Name))
        if (const std::string* s = v->stringValue()) out.name = *s;
    out.bounds = windowBounds(entry);
    return out;
}

std::optional<std::vector<WindowListEntry>> WindowListEntry::readList(const std::optional<Value>& list) {
    if (!list) return std::nullopt;
    auto entries = list->arrayOfDictionaries();
    if (!entries) return std::nullopt;
    std::vector<WindowListEntry> out;
    out.reserve(entries->size());
    for (const Dictionary* e : *entries) out.push_back(read(*e));
    return out;
}

std::optional<WindowListEntry> WindowListEntry::readFirst(const std::optional<Value>& list) {
    if (!list) return std::nullopt;
    const Array* entries = list->arrayValue();
    if (!entries || entries->empty()) return std::nullopt;
    const Dictionary* first = entries->front().dictionaryValue();
    if (!first) return std::nullopt;
    return read(*first);
}

}  // namespace loftwing
