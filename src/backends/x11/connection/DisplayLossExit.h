#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace loftwing {

// Ends the program with its own status and sentence when the connection to
// the X display is lost, whoever notices first.
//
// The program notices on its own connection and shuts down through the
// delegate (report(), then the usual terminate). Qt's xcb plugin may notice
// first on its connection, in the same turn of the event loop: it prints its
// own warning and calls exit(1). The warning is held back here, and an exit
// handler turns any exit with a broken connection into our sentence and
// status. Such an exit runs no destructors: what must not outlive the
// program (the single-instance socket) is removed by beforeExit's work.
// One instance, made after the QApplication and disarmed before it
// goes.
class DisplayLossExit {
public:
    static constexpr int kStatus = 4;

    DisplayLossExit(xcb_connection_t* ours, xcb_connection_t* qts);
    ~DisplayLossExit();
    DisplayLossExit(const DisplayLossExit&) = delete;
    DisplayLossExit& operator=(const DisplayLossExit&) = delete;

    // Work for an exit that the exit handler turns into ours (kept until the
    // program ends; it must be safe to run from an exit handler).
    void beforeExit(std::function<void()> work);
    // Says once on stderr that the connection was lost, in the user's
    // language as it was when the instance was made.
    static void report();
    // Before the connections go: an exit from here on is an ordinary one.
    void disarm();
};

}  // namespace loftwing
