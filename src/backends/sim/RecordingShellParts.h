#pragma once

#include "loftwing/AppShellParts.h"

#include <string>
#include <vector>

namespace loftwing {

// Records the menu-bar and menu steps that launch calls, in order, into a
// journal the test shares with other recorders.
class RecordingShellParts : public AppShellParts {
public:
    explicit RecordingShellParts(std::vector<std::string>& journal) : journal_(journal) {}
    void installApplicationMenu() override { journal_.push_back("installApplicationMenu"); }
    void createStatusItem() override { journal_.push_back("createStatusItem"); }
    void applyStatusItemVisibility() override { journal_.push_back("applyStatusItemVisibility"); }
    void updateIcon() override { journal_.push_back("updateIcon"); }
    void setStatusItemVisible(bool visible) override {
        journal_.push_back(std::string("setStatusItemVisible ") + (visible ? "true" : "false"));
    }
    void showSettingsWindow() override { journal_.push_back("showSettingsWindow"); }
    void showAboutWindow() override { journal_.push_back("showAboutWindow"); }

private:
    std::vector<std::string>& journal_;
};

}  // namespace loftwing
