#pragma once

#include "platform/base/DiagnosticLog.h"

#include <QDBusConnection>

#include <optional>
#include <string>

namespace loftwing {

// Turns the desktop's accessibility on for running applications while it
// lives, the way an assistive program does: the session bus's org.a11y.Bus
// object (/org/a11y/bus, served by at-spi-bus-launcher) has the properties
// IsEnabled and ScreenReaderEnabled of org.a11y.Status, which Qt, GTK,
// Firefox and Chromium read to decide whether to expose their accessibility
// tree (Qt 6.4 and Firefox read them when they start; later ones follow the
// change).
//
// IsEnabled is set only when it is false: when it is true the user (or an
// assistive program) has set it, and it is left alone. When this object goes
// (the program quits, also on SIGTERM, which ends the main loop) it puts back
// false, and only if it set it. A SIGKILL leaves it on; the marker file (in
// Loftwing's private runtime folder, naming our pid) says so, and the next run that finds
// the marker of a process that has ended takes the setting as its own, so
// that it is put back when that run ends.
//
// Programs started while the setting is off (Qt 6.4, Chromium) never expose
// their tree until they restart, whatever changes later. keepOnAtExit(true)
// (the user's preference) leaves the setting on when this object goes, so
// that the programs of the next sessions start with it on; the marker then
// says "kept", and the next run takes the setting as its own again, so that
// it is put back at its end once the preference is off.
//
// Without a session bus (or without the accessibility bus launcher on it) it
// does nothing and says so once in the debug log.
class AccessibilityStatusSwitch {
public:
    enum class Outcome { NoSessionBus, Unavailable, AlreadyOn, TurnedOn };

    // address: the session bus ("" is the process's session bus).
    // markerPath: the marker file ("" is $XDG_RUNTIME_DIR/loftwing/a11y-on).
    // Its folder is opened as a private folder (PrivateFolder::open: ours,
    // 0700, no link on the way); the marker is made afresh (O_EXCL,
    // O_NOFOLLOW, 0600) after whatever lay at its name is removed, and read
    // only when it is a regular file of ours.
    explicit AccessibilityStatusSwitch(DiagnosticLog& log, const std::string& address = {},
                                       const std::string& markerPath = {});
    ~AccessibilityStatusSwitch();
    AccessibilityStatusSwitch(const AccessibilityStatusSwitch&) = delete;
    AccessibilityStatusSwitch& operator=(const AccessibilityStatusSwitch&) = delete;

    Outcome outcome() const { return outcome_; }
    // Puts back what was there (also done by the destructor); idempotent.
    // With keepOnAtExit(true) an IsEnabled this object set stays on.
    void restore();
    void keepOnAtExit(bool keep) { keep_ = keep; }

    static constexpr int kCallTimeoutMs = 2000;

private:
    // The marker: a file name in a private folder (base/below).
    struct Marker {
        std::string base, below, name;  // no base: no marker
        static Marker at(const std::string& path);
        int openFolder() const;
        void write(const std::string& text) const;
        std::string text() const;  // empty without a marker of ours
        void remove() const;
    };

    std::optional<bool> read(const char* property);
    bool write(const char* property, bool value);
    // What the marker says: nothing, this run's pid, the pid of a run that
    // has ended, or "kept" (left on at the user's wish).
    enum class MarkerState { None, Ours, OfAnEndedRun, Kept };
    MarkerState readMarker() const;

    DiagnosticLog& log_;
    QDBusConnection bus_;
    Marker marker_;
    Outcome outcome_ = Outcome::Unavailable;
    bool restoreOff_ = false;
    bool keep_ = false;
};

}  // namespace loftwing
