#pragma once

// The debug log of the GNOME cases: every line kept, to be shown when a case fails.
#include "platform/base/DiagnosticLog.h"

#include <string>
#include <vector>

namespace loftwing::gnometest {

class Lines : public DiagnosticLog {
public:
    bool isEnabled() const override { return true; }
    std::vector<std::string> lines;

protected:
    void write(const std::string& message) override { lines.push_back(message); }
};

}  // namespace loftwing::gnometest
