#include "backends/x11/connection/XErrorLog.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>

namespace loftwing {

namespace {

// Sites remembered at most; past that the oldest go (their errors would be
// reported without a site).
constexpr std::size_t kMaxRemembered = 4096;

// The core protocol's requests by major opcode (1 … 119, 127).
const char* coreRequestName(std::uint8_t major) {
    static const char* const names[] = {nullptr,
                                        "CreateWindow",
                                        "ChangeWindowAttributes",
                                        "GetWindowAttributes",
                                        "DestroyWindow",
                                        "DestroySubwindows",
                                        "ChangeSaveSet",
                                        "ReparentWindow",
                                        "MapWindow",
                                        "MapSubwindows",
                                        "UnmapWindow",
                                        "UnmapSubwindows",
                                        "ConfigureWindow",
                                        "CirculateWindow",
                                        "GetGeometry",
                                        "QueryTree",
                                        "InternAtom",
                                        "GetAtomName",
                                        "ChangeProperty",
                                        "DeleteProperty",
                                        "GetProperty",
                                        "ListProperties",
                                        "SetSelectionOwner",
                                        "GetSelectionOwner",
                                        "ConvertSelection",
                                        "SendEvent",
                                        "GrabPointer",
                                        "UngrabPointer",
                                        "GrabButton",
                                        "UngrabButton",
                                        "ChangeActivePointerGrab",
                                        "GrabKeyboard",
                                        "UngrabKeyboard",
                                        "GrabKey",
                                        "UngrabKey",
                                        "AllowEvents",
                                        "GrabServer",
                                        "UngrabServer",
                                        "QueryPointer",
                                        "GetMotionEvents",
                                        "TranslateCoordinates",
                                        "WarpPointer",
                                        "SetInputFocus",
                                        "GetInputFocus",
                                        "QueryKeymap",
                                        "OpenFont",
                                        "CloseFont",
                                        "QueryFont",
                                        "QueryTextExtents",
                                        "ListFonts",
                                        "ListFontsWithInfo",
                                        "SetFontPath",
                                        "GetFontPath",
                                        "CreatePixmap",
                                        "FreePixmap",
                                        "CreateGC",
                                        "ChangeGC",
                                        "CopyGC",
                                        "SetDashes",
                                        "SetClipRectangles",
                                        "FreeGC",
                                        "ClearArea",
                                        "CopyArea",
                                        "CopyPlane",
                                        "PolyPoint",
                                        "PolyLine",
                                        "PolySegment",
                                        "PolyRectangle",
                                        "PolyArc",
                                        "FillPoly",
                                        "PolyFillRectangle",
                                        "PolyFillArc",
                                        "PutImage",
                                        "GetImage",
                                        "PolyText8",
                                        "PolyText16",
                                        "ImageText8",
                                        "ImageText16",
                                        "CreateColormap",
                                        "FreeColormap",
                                        "CopyColormapAndFree",
                                        "InstallColormap",
                                        "UninstallColormap",
                                        "ListInstalledColormaps",
                                        "AllocColor",
                                        "AllocNamedColor",
                                        "AllocColorCells",
                                        "AllocColorPlanes",
                                        "FreeColors",
                                        "StoreColors",
                                        "StoreNamedColor",
                                        "QueryColors",
                                        "LookupColor",
                                        "CreateCursor",
                                        "CreateGlyphCursor",
                                        "FreeCursor",
                                        "RecolorCursor",
                                        "QueryBestSize",
                                        "QueryExtension",
                                        "ListExtensions",
                                        "ChangeKeyboardMapping",
                                        "GetKeyboardMapping",
                                        "ChangeKeyboardControl",
                                        "GetKeyboardControl",
                                        "Bell",
                                        "ChangePointerControl",
                                        "GetPointerControl",
                                        "SetScreenSaver",
                                        "GetScreenSaver",
                                        "ChangeHosts",
                                        "ListHosts",
                                        "SetAccessControl",
                                        "SetCloseDownMode",
                                        "KillClient",
                                        "RotateProperties",
                                        "ForceScreenSaver",
                                        "SetPointerMapping",
                                        "GetPointerMapping",
                                        "SetModifierMapping",
                                        "GetModifierMapping"};
    if (major == XCB_NO_OPERATION) return "NoOperation";
    return major < std::size(names) ? names[major] : nullptr;
}

// The core protocol's errors by code (1 … 17).
const char* coreErrorName(std::uint8_t code) {
    static const char* const names[] = {nullptr,     "BadRequest", "BadValue",         "BadWindow",   "BadPixmap",
                                        "BadAtom",   "BadCursor",  "BadFont",          "BadMatch",    "BadDrawable",
                                        "BadAccess", "BadAlloc",   "BadColormap",      "BadGContext", "BadIDChoice",
                                        "BadName",   "BadLength",  "BadImplementation"};
    return code < std::size(names) ? names[code] : nullptr;
}

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

// a was sent before b (sequence numbers wrap at 2^32).
bool before(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace

XReply<xcb_generic_error_t> XErrorLog::check(xcb_void_cookie_t cookie, const XErrorSite& site) {
    XReply<xcb_generic_error_t> error(xcb_request_check(c_, cookie));
    if (error) report(*error, site);
    return error;
}

void XErrorLog::report(const xcb_generic_error_t& error, const XErrorSite& site) {
    if (site.expected.contains(error.error_code)) return;
    write(describe(error) + ", at " + site.place);
}

void XErrorLog::remember(xcb_void_cookie_t cookie, const XErrorSite& site) {
    std::lock_guard lock(mutex_);
    if (remembered_.size() >= kMaxRemembered) remembered_.pop_front();
    // In the order sent: at the end, unless another thread's request went
    // out between this one and its remembering.
    auto at = remembered_.end();
    const auto first = remembered_.begin();
    while (at != first && before(cookie.sequence, std::prev(at)->first)) --at;
    if (at != first && std::prev(at)->first == cookie.sequence) std::prev(at)->second = site;
    else remembered_.insert(at, {cookie.sequence, site});
}

void XErrorLog::handleEvent(const xcb_generic_event_t& event) {
    const std::uint32_t sequence = event.full_sequence;
    std::optional<XErrorSite> site;
    {
        std::lock_guard lock(mutex_);
        // The server answers in order: nothing more can come for a request
        // before the one this event was sent after.
        while (!remembered_.empty() && before(remembered_.front().first, sequence)) remembered_.pop_front();
        if (event.response_type == 0 && !remembered_.empty() && remembered_.front().first == sequence)
            site = remembered_.front().second;
    }
    if (event.response_type != 0) return;
    const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
    if (site) {
        if (site->expected.contains(error.error_code)) return;
        write(describe(error) + ", at " + site->place + " (unchecked)");
    } else {
        write(describe(error) + ", at an unchecked request");
    }
}

std::string XErrorLog::describe(const xcb_generic_error_t& error) {
    std::string errorName, requestName;
    if (const char* name = coreErrorName(error.error_code)) errorName = name;
    if (const char* name = coreRequestName(error.major_code)) requestName = name;
    if (errorName.empty() || requestName.empty()) {
        const Extension* owner = nullptr;  // of the error: the last one whose errors start at or below it
        for (const Extension& e : extensions()) {
            if (requestName.empty() && e.majorOpcode == error.major_code) requestName = e.name + " request";
            if (e.firstError != 0 && e.firstError <= error.error_code && (!owner || e.firstError > owner->firstError))
                owner = &e;
        }
        if (errorName.empty() && owner)
            errorName = owner->name + " error " + std::to_string(error.error_code - owner->firstError);
    }
    if (errorName.empty()) errorName = "error";
    if (requestName.empty()) requestName = "request";
    return "X error " + errorName + " (" + std::to_string(error.error_code) + ") in " + requestName + " (major " +
           std::to_string(error.major_code) + ", minor " + std::to_string(error.minor_code) + "), resource " +
           hex(error.resource_id) + ", sequence " + std::to_string(error.full_sequence);
}

const std::vector<XErrorLog::Extension>& XErrorLog::extensions() {
    std::call_once(extensionsOnce_, [this] {
        // The reporter's own questions: an error here has nowhere better to go.
        XReply<xcb_generic_error_t> ignored;
        XReply<xcb_list_extensions_reply_t> list(
            xcb_list_extensions_reply(c_, xcb_list_extensions(c_), XReplyOut(ignored)));
        if (!list) return;
        std::vector<std::string> names;
        for (auto it = xcb_list_extensions_names_iterator(list.get()); it.rem; xcb_str_next(&it))
            names.emplace_back(xcb_str_name(it.data), xcb_str_name_length(it.data));
        std::vector<xcb_query_extension_cookie_t> cookies;
        cookies.reserve(names.size());
        for (const std::string& name : names)
            cookies.push_back(xcb_query_extension(c_, static_cast<std::uint16_t>(name.size()), name.c_str()));
        for (std::size_t i = 0; i < names.size(); ++i) {
            XReply<xcb_query_extension_reply_t> q(xcb_query_extension_reply(c_, cookies[i], XReplyOut(ignored)));
            if (q && q->present) extensions_.push_back(Extension{names[i], q->major_opcode, q->first_error});
        }
    });
    return extensions_;
}

void XErrorLog::write(const std::string& line) {
    if (DiagnosticLog* log = log_.load()) {
        wplog(*log, [&] { return line; });
        return;
    }
    std::cerr << "loftwing: " << line << std::endl;
}

}  // namespace loftwing
