#pragma once

#include "loftwing/app/AppDelegate.h"
#include "loftwing/pins/PinnedWindow.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The commands a running program takes from another loftwing process (over
// the single-instance channel): each one a request word and a handler that
// answers one line, "ok" (for "list": "ok " and a JSON array; for "toggle",
// "pin", "unpin" and "crop": "ok " and a JSON object saying what was done) or
// "error: " and why. Every command does what the shortcut, the tray menu or
// the copy itself does.
class InstanceCommands {
public:
    using Handler = std::function<std::string(const std::string& arguments)>;

    // The request words and their handlers, on this delegate; a delegate
    // that has gone answers "error: ...".
    static std::map<std::string, Handler> table(std::weak_ptr<AppDelegate> delegate);

    // What a list entry tells of a window's copy beyond its names.
    struct CopyState {
        int opacityPercent = 100;
        bool clickThrough = false;
        std::optional<Rect> crop;
    };
    // "ok " and the pinned windows as one JSON line of at most maxLine bytes:
    // an array of {"window", "pid", "owner", "title", "crop"}, with
    // "opacity" (percent) and "clickThrough" for a window whose copy's state
    // is given; "crop" is the region the copy shows ({"x", "y", "width",
    // "height"} in window coordinates, OverlayCrop::describe) or null for the
    // whole window (and without a state). Titles are cut (at a character
    // boundary) so that many windows fit; windows that still do not fit are
    // left out, the last entry then being {"more": n}.
    static std::string listAnswer(const std::vector<PinnedWindow>& pinned, std::size_t maxLine,
                                  const std::map<WindowID, CopyState>& copies = {});

    // Crops the copy of the target (the window a command on one copy acts
    // on) to the region, or shows its whole window again (none). "ok " and
    // what was done: {"done": "cropped", "name", "crop": the region} or
    // {"done": "whole", "name"}, or {"done": "none"} when it has no copy;
    // "error: " when nothing of the region lies inside the window now.
    static std::string cropAnswer(AppDelegate& delegate, const PinnedWindow& target, const std::optional<Rect>& region);

    // "ok " and what a pin command did: {"done": "pinned" | "unpinned", "name":
    // the window's title or owner}, or {"done": "none"} when there was no
    // window to act on.
    static std::string pinAnswer(const AppDelegate::PinChange& change);

    // The arguments of a command on one copy: its value, then optionally
    // "window=" and a decimal window number. None, with why, for anything else.
    struct CopyArguments {
        std::string value;
        std::optional<WindowID> window;
    };
    static std::optional<CopyArguments> copyArguments(const std::string& arguments, std::string& why);

    // What a command on one copy does to the copy it acts on: empty when
    // done, else why the value was not taken.
    using CopyAction = std::function<std::string(AppDelegate&, const PinnedWindow&, const std::string& value)>;
    // A handler for a command on one copy: finds the copy (the one given by
    // "window=", or the one pinned most recently), runs the action and
    // answers "ok " and {"done": "set", "window", "name"}, {"done": "none"}
    // when there is no such copy, or "error: " and why.
    static Handler copyCommand(std::weak_ptr<AppDelegate> delegate, CopyAction action);

    // The longest line the channel carries, without its newline.
    static constexpr std::size_t maxLineBytes = 4096;
    // The longest title a list entry carries, in bytes.
    static constexpr std::size_t maxTitleBytes = 160;
};

}  // namespace loftwing
