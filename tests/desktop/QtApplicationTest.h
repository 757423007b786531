#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>

namespace loftwing {

// A test that runs Qt's event loop without a display: a QCoreApplication for
// the case, and a wait that runs the loop until a condition holds.
class QtApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { app.reset(); }
    // Runs the loop until cond holds; false when it did not within the time.
    bool runUntil(const std::function<bool()>& cond, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        return true;
    }

    int argc = 1;
    char arg0[16] = "qt_test";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

}  // namespace loftwing
