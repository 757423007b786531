#pragma once

// A program the frame benchmark starts and ends itself, by its process id:
// its output to a file of the run's folder (or, for the first line, read
// back here), and what /proc says about its CPU time and memory.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts argv[0] (found on $PATH) with the environment of this process
    // plus `environment` ("NAME=value"); stderr and stdout go to `logPath`,
    // stdout to a pipe instead when readFirstLine is true. keepFd stays open
    // in the child (Xvfb's -displayfd).
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv, const std::string& logPath,
                                             bool readFirstLine = false, int keepFd = -1,
                                             const std::vector<std::string>& environment = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // The first line the program printed, waited for up to `seconds`; empty
    // when it printed none in time or ended first.
    std::string firstLine(double seconds);
    // Whether it still runs; once it has ended, how ("exit status 1", "signal 11").
    bool running();
    std::string howItEnded() const { return ended_; }
    // SIGTERM, up to 3 s to end, then SIGKILL; reaped.
    void end();

    // CPU time of the process (all its threads) in seconds, from its CPU clock.
    static std::optional<double> cpuSeconds(pid_t pid);
    // How many times the process's threads (those running now) were put on
    // a CPU so far: its wakes, from /proc/PID/task/*/schedstat.
    static std::optional<long long> timesRun(pid_t pid);
    // Resident memory in MiB, from /proc/PID/status.
    static std::optional<double> residentMiB(pid_t pid);

private:
    ChildProcess() = default;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string ended_;
};
