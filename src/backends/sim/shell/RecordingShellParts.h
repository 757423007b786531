#pragma once

#include "loftwing/app/AppShellParts.h"

#include <string>
#include <vector>

namespace loftwing {

// Records the windows that launch and the status menu ask for, in order,
// into a journal the test shares with other recorders.
class RecordingShellParts : public AppShellParts {
public:
    explicit RecordingShellParts(std::vector<std::string>& journal) : journal_(journal) {}
    void installApplicationMenu() override { journal_.push_back("installApplicationMenu"); }
    void showSettingsWindow() override { journal_.push_back("showSettingsWindow"); }
    void showAboutWindow() override { journal_.push_back("showAboutWindow"); }

private:
    std::vector<std::string>& journal_;
};

}  // namespace loftwing
