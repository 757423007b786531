#include "platform/desktop/WindowListEntry.h"

namespace loftwing {

WindowListEntry WindowListEntry::read(const Dictionary& entry) {
    WindowListEntry out;
    if (const Value* v = find(entry, WindowInfoKey::Number)) out.number = v->uint32Value();
    if (const Value* v = find(entry, WindowInfoKey::OwnerPID)) out.ownerPID = v->int32Value();
    if (const Value* v = find(entry, WindowInfoKey::Layer)) out.layer = v->integerValue();
    if (const Value* v = find(entry, WindowInfoKey::Name))
        if (const std::string* s = v->stringValue()) out.name = *s;
    out.bounds = windowBounds(entry);
    if (const Value* v = find(entry, WindowInfoKey::IsOnscreen)) out.isOnscreen = v->boolValue();
    if (const Value* v = find(entry, WindowInfoKey::OffscreenCause))
        if (const std::string* s = v->stringValue()) out.offscreenCause = *s;
    if (const Value* v = find(entry, WindowInfoKey::IsResponding)) out.isResponding = v->boolValue();
    return out;
}

Dictionary WindowListEntry::dictionary() const {
    Dictionary d;
    if (number) d.insert_or_assign(WindowInfoKey::Number, Value(*number));
    if (ownerPID) d.insert_or_assign(WindowInfoKey::OwnerPID, Value(*ownerPID));
    if (layer) d.insert_or_assign(WindowInfoKey::Layer, Value(*layer));
    if (name) d.insert_or_assign(WindowInfoKey::Name, Value(*name));
    if (bounds)
        d.insert_or_assign(WindowInfoKey::Bounds, Value(Dictionary{{"X", Value(bounds->x())},
                                                                   {"Y", Value(bounds->y())},
                                                                   {"Width", Value(bounds->width())},
                                                                   {"Height", Value(bounds->height())}}));
    if (isOnscreen) d.insert_or_assign(WindowInfoKey::IsOnscreen, Value(*isOnscreen));
    if (offscreenCause) d.insert_or_assign(WindowInfoKey::OffscreenCause, Value(*offscreenCause));
    if (isResponding) d.insert_or_assign(WindowInfoKey::IsResponding, Value(*isResponding));
    return d;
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

}  // namespace loftwing
