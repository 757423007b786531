#include "ChildProcess.h"

#include "MonotonicClock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const std::string& logPath,
                                                bool readFirstLine, int keepFd,
                                                const std::vector<std::string>& environment) {
    int pipeFds[2] = {-1, -1};
    if (readFirstLine && pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        // Ended with this benchmark even when it is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        setpgid(0, 0);  // the terminal's Control-C reaches the benchmark only, which ends us in order
        for (const auto& e : environment) putenv(const_cast<char*>(e.c_str()));
        const int devnull = open("/dev/null", O_RDONLY);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(devnull, 0);
        dup2(readFirstLine ? pipeFds[1] : log, 1);
        dup2(log, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) close(fd);
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    ChildProcess child;
    child.pid_ = pid;
    if (readFirstLine) {
        close(pipeFds[1]);
        child.out_ = pipeFds[0];
    }
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)), ended_(std::move(other.ended_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        end();
        pid_ = std::exchange(other.pid_, -1);
        out_ = std::exchange(other.out_, -1);
        ended_ = std::move(other.ended_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { end(); }

std::string ChildProcess::firstLine(double seconds) {
    if (out_ < 0) return {};
    std::string line;
    const double until = monotonicSeconds() + seconds;
    for (;;) {
        const double left = until - monotonicSeconds();
        if (left <= 0) return {};
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char ch = 0;
        if (read(out_, &ch, 1) != 1) return {};
        if (ch == '\n') return line;
        line += ch;
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = describe(status);
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::end() {
    if (out_ >= 0) close(out_);
    out_ = -1;
    if (pid_ <= 0) return;
    int status = 0;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = describe(status);
            pid_ = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    ended_ = describe(status);
    pid_ = -1;
}

std::optional<double> ChildProcess::cpuSeconds(pid_t pid) {
    // The process's CPU clock: nanoseconds, every thread, ended ones too.
    // /proc/PID/stat counts in clock ticks (10 ms), too coarse for a copy
    // that costs a few ticks over a whole measurement.
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) != 0) return std::nullopt;
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return std::nullopt;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::optional<long long> ChildProcess::timesRun(pid_t pid) {
    // Each line: time on a CPU (ns), time waiting for one (ns), times run.
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (error) return std::nullopt;
    long long total = 0;
    for (const auto& task : tasks) {
        std::ifstream in(task.path() / "schedstat");
        long long onCpu = 0, waiting = 0, runs = 0;
        if (in >> onCpu >> waiting >> runs) total += runs;
    }
    return total;
}

std::optional<double> ChildProcess::residentMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return std::nullopt;
}
