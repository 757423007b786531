#pragma once

#include "platform/desktop/LoginItem.h"

namespace loftwing {

// Launch at login on the simulated desktop: a switch that a test can make
// refuse every change.
class SimLoginItem : public LoginItem {
public:
    bool isEnabled() override { return enabled; }
    bool registerItem(std::string& error) override { return change(true, error); }
    bool unregisterItem(std::string& error) override { return change(false, error); }

    bool enabled = false;
    bool refuses = false;
    int requests = 0;

private:
    bool change(bool on, std::string& error) {
        ++requests;
        if (refuses) {
            error = "refused";
            return false;
        }
        enabled = on;
        return true;
    }
};

}  // namespace loftwing
