#include "platform/FileDefaults.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace loftwing {

using nlohmann::json;

namespace {

constexpr const char* kDataMember = "$base64";

std::optional<json> toJson(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Bool: return json(*v.boolIfBool());
    case Value::Kind::Integer: return json(*v.integerValue());
    case Value::Kind::Double: return json(*v.numberValue());
    case Value::Kind::String: return json(*v.stringValue());
    case Value::Kind::Bytes: {
        const Data& d = *v.dataValue();
        gchar* text = g_base64_encode(d.data(), d.size());
        json j = json::object({{kDataMember, std::string(text)}});
        g_free(text);
        return j;
    }
    case Value::Kind::List: {
        json j = json::array();
        for (const auto& e : *v.arrayValue()) {
            auto je = toJson(e);
            if (!je) return std::nullopt;
            j.push_back(std::move(*je));
        }
        return j;
    }
    case Value::Kind::Map: {
        json j = json::object();
        for (const auto& [k, e] : *v.dictionaryValue()) {
            auto je = toJson(e);
            if (!je) return std::nullopt;
            j[k] = std::move(*je);
        }
        return j;
    }
    default: return std::nullopt;  // points, sizes and platform objects are not preferences
    }
}

Value fromJson(const json& j) {
    switch (j.type()) {
    case json::value_t::boolean: return Value(j.get<bool>());
    case json::value_t::number_integer: return Value(j.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(u));
        return Value(static_cast<double>(u));
    }
    case json::value_t::number_float: return Value(j.get<double>());
    case json::value_t::string: return Value(j.get<std::string>());
    case json::value_t::array: {
        Array a;
        for (const auto& e : j) a.push_back(fromJson(e));
        return Value(std::move(a));
    }
    case json::value_t::object: {
        if (j.size() == 1 && j.contains(kDataMember) && j[kDataMember].is_string()) {
            gsize len = 0;
            guchar* bytes = g_base64_decode(j[kDataMember].get_ref<const std::string&>().c_str(), &len);
            Data d(bytes, bytes + len);
            g_free(bytes);
            return Value(std::move(d));
        }
        Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d.emplace(it.key(), fromJson(it.value()));
        return Value(std::move(d));
    }
    default: return Value(Dictionary{});  // null and binary do not occur in our files
    }
}

// Creates each missing folder of the path with mode 0700.
void makeFolders(const std::string& dir) {
    for (std::size_t pos = 1; pos != std::string::npos;) {
        pos = dir.find('/', pos + 1);
        std::string part = dir.substr(0, pos);
        if (!part.empty()) mkdir(part.c_str(), 0700);
    }
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

FileDefaults::FileDefaults(std::string path, Reporter reporter, Reader reader)
    : path_(std::move(path)), reporter_(std::move(reporter)), reader_(std::move(reader)) {
    if (!reporter_) reporter_ = [](const std::string& m) { std::cerr << "loftwing: " << m << "\n"; };
    if (!reader_) reader_ = readWholeFile;
    std::lock_guard lock(mutex_);
    reloadIfChanged();
}

std::string FileDefaults::standardPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/loftwing/defaults.json";
}

std::optional<std::string> FileDefaults::readWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

FileDefaults::Stamp FileDefaults::currentStamp() const {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) return Stamp{};
    return Stamp{true, st.st_dev, st.st_ino, st.st_size,
                 static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

void FileDefaults::reloadIfChanged() const {
    Stamp now = currentStamp();
    if (everLoaded_ && now == loaded_) return;
    everLoaded_ = true;
    loaded_ = now;
    values_.clear();
    unreadable_ = false;
    if (now.exists) load();
}

void FileDefaults::load() const {
    errno = 0;
    const std::optional<std::string> text = reader_(path_);
    if (!text) {
        // Never replace a file we could not read: changes stay in memory.
        unreadable_ = true;
        reporter_("cannot read the preferences file " + path_ + ": " + std::strerror(errno) +
                  "; using defaults and leaving the file untouched");
        return;
    }
    json doc = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        // Keep the unreadable file for the person who wants to mend it.
        char stamp[32];
        std::time_t t = std::time(nullptr);
        std::tm tm {};
        localtime_r(&t, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        std::string aside = path_ + ".corrupt-" + stamp;
        for (int n = 1; access(aside.c_str(), F_OK) == 0; ++n)
            aside = path_ + ".corrupt-" + stamp + "." + std::to_string(n);
        if (std::rename(path_.c_str(), aside.c_str()) == 0)
            reporter_("the preferences file " + path_ + " is not a JSON object; kept it as " + aside +
                      " and started from defaults");
        else
            reporter_("the preferences file " + path_ + " is not a JSON object and could not be moved aside (" +
                      std::strerror(errno) + "); using defaults and leaving it untouched");
        loaded_ = currentStamp();
        return;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) values_.emplace(it.key(), fromJson(it.value()));
}

void FileDefaults::save() {
    if (unreadable_) return;
    json doc = json::object();
    for (const auto& [k, v] : values_)
        if (auto j = toJson(v)) doc[k] = std::move(*j);
    std::string text = doc.dump(2) + "\n";

    const std::string dir = folderOf(path_);
    makeFolders(dir);
    std::string tmpl = path_ + ".tmp-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        reporter_("cannot write the preferences file " + path_ + ": " + std::strerror(errno));
        return;
    }
    fchmod(fd, 0600);
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok || std::rename(tmpl.c_str(), path_.c_str()) != 0) {
        reporter_("cannot write the preferences file " + path_ + ": " + std::strerror(errno));
        unlink(tmpl.c_str());
        return;
    }
    loaded_ = currentStamp();
}

std::optional<Value> FileDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileDefaults::setObject(const std::string& key, const Value& value) {
    if (!toJson(value)) {
        reporter_("preference " + key + " holds a value that cannot be stored; not written");
        return;
    }
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    values_.insert_or_assign(key, value);
    save();
}

void FileDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    reloadIfChanged();
    if (values_.erase(key)) save();
}

}  // namespace loftwing
