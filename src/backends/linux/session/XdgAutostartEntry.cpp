#include "backends/linux/session/XdgAutostartEntry.h"

#include "backends/posix/ErrnoText.h"
#include "backends/posix/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace loftwing {

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool makeFolder(const std::string& path, std::string& error) {
    // Each missing folder on the way, as mkdir -p.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + errnoText(errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(std::string applicationID, std::string applicationName, std::string executable)
    : id_(std::move(applicationID)), name_(std::move(applicationName)), executable_(std::move(executable)) {}

std::string XdgAutostartEntry::ownExecutable() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string XdgAutostartEntry::folder() const {
    const std::string config = UserFolders::configHome();
    return config.empty() || config[0] != '/' ? std::string() : config + "/autostart";
}

std::string XdgAutostartEntry::path() const {
    const std::string f = folder();
    return f.empty() ? std::string() : f + "/" + id_ + ".desktop";
}

bool XdgAutostartEntry::isEnabled() {
    const std::string p = path();
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(p);
    if (!in) return false;
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

std::string XdgAutostartEntry::execValue(const std::string& p) {
    if (p.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return p;
    // Quoted: ", `, $ and \ take a backslash; then the value's own escaping
    // doubles every backslash.
    std::string quoted = "\"";
    for (char c : p) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

std::string XdgAutostartEntry::contents() const {
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=" << name_ << "\n"
      << "Exec=" << execValue(executable_) << "\n"
      << "Terminal=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
    return s.str();
}

bool XdgAutostartEntry::registerItem(std::string& error) {
    const std::string p = path();
    if (p.empty()) {
        error = "no home folder to keep the autostart entry in";
        return false;
    }
    if (executable_.empty() || executable_[0] != '/') {
        error = "the program's own path is not known";
        return false;
    }
    if (!makeFolder(folder(), error)) return false;
    const std::string temporary = p + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + errnoText(errno);
        return false;
    }
    const std::string text = contents();
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), p.c_str()) != 0) {
        error = "cannot write " + p + ": " + errnoText(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool XdgAutostartEntry::unregisterItem(std::string& error) {
    const std::string p = path();
    if (p.empty() || ::unlink(p.c_str()) == 0 || errno == ENOENT) return true;
    error = "cannot remove " + p + ": " + errnoText(errno);
    return false;
}

}  // namespace loftwing
