#pragma once

#include <string>
#include <type_traits>
#include <utility>

namespace loftwing {

// Where the program's diagnostic lines go. The application's debug log is
// one (switched by a preference, written to a private file); the backends
// write to it through this seam without knowing what switches it or where
// its lines end up. The message is built only when the log is on.
class DiagnosticLog {
public:
    virtual ~DiagnosticLog() = default;

    virtual bool isEnabled() const = 0;

    // log("text") or log([&] { return "message " + std::to_string(n); }).
    template <class MakeMessage>
    void operator()(MakeMessage&& makeMessage) {
        if (!isEnabled()) return;
        if constexpr (std::is_convertible_v<MakeMessage, std::string>) {
            write(std::string(makeMessage));
        } else {
            write(std::string(makeMessage()));
        }
    }

protected:
    // One message, already known to be wanted.
    virtual void write(const std::string& message) = 0;
};

// wplog(log, [&] { return "message " + std::to_string(n); });
template <class MakeMessage>
void wplog(DiagnosticLog& log, MakeMessage&& makeMessage) {
    log(std::forward<MakeMessage>(makeMessage));
}

}  // namespace loftwing
