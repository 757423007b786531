#pragma once

// What the KDE end-to-end cases share: their own programs, ended by pid,
// and waiting for a state on the Qt event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <csignal>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace loftwing::kdetest {

// How long a state may take to come about before the case fails: long
// enough for a loaded two-core machine (the compositor renders in software).
constexpr int kPatienceMs = 60000;

// A program of the test's own, ended by its pid when the case ends.
class Client {
public:
    Client(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('='));
            if (!env.count(key)) environment.push_back(entry);
        }
        for (const auto& [k, v] : env) environment.push_back(std::string(k).append("=").append(v));
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Client() { end(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    pid_t pid() const { return pid_; }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

inline std::string fixture(const char* name) { return std::string(LOFTWING_FIXTURE_DIR) + "/" + name; }

// Runs the Qt event loop until the condition holds: false when it did not
// in kPatienceMs.
inline bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > kPatienceMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

}  // namespace loftwing::kdetest
