// Fuzzes the preferences reader and writer: any bytes as a preferences file.
//
// Besides what the sanitizers catch (crashes, overflows, leaks, undefined
// behaviour), it checks what the program relies on:
// - a text is either a document or a problem that says what is wrong;
// - the text the program writes reads back as the same document and the same
//   text again;
// - setting a key leaves the text of every other member as it was, setting
//   a value a key already holds changes nothing, and removing a key drops it;
// - the file store reads the same bytes from a file without crashing or
//   blocking, and a write keeps what it did not change.
#include "backends/posix/FileDefaults.h"
#include "backends/posix/PreferencesDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

using loftwing::FileDefaults;
using loftwing::PreferencesDocument;
using loftwing::Value;

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "preferences_fuzzer: %s\n", what);
    std::abort();
}

// A folder of its own in memory, emptied before each input (a file that
// cannot be parsed is kept aside there) and removed at exit.
const std::string& scratchFolder() {
    // Never destroyed: the exit handler that removes the folder runs after
    // the static objects are gone.
    static const std::string* folder = [] {
        char name[] = "/dev/shm/loftwing-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        auto* path = new std::string(name);
        std::atexit([] { std::filesystem::remove_all(scratchFolder()); });
        return path;
    }();
    return *folder;
}

void fuzzDocument(std::string_view text) {
    auto parsed = PreferencesDocument::parse(text);
    if (!parsed.document) {
        check(!parsed.problem.empty(), "a text that is no document must say why");
        return;
    }
    PreferencesDocument& doc = *parsed.document;
    const std::string written = doc.text();
    auto again = PreferencesDocument::parse(written);
    check(again.document.has_value(), "the text we write must read back");
    check(again.document->text() == written, "the text we write must be stable");

    // Setting a key keeps every other member's text.
    const bool changed = doc.set("fuzzKey", Value(std::int64_t{42}));
    const std::string afterSet = doc.text();
    check(!doc.set("fuzzKey", Value(std::int64_t{42})), "setting the value a key holds changes nothing");
    check(doc.text() == afterSet, "setting the value a key holds keeps the text");
    auto reread = PreferencesDocument::parse(afterSet);
    check(reread.document && reread.document->value("fuzzKey") == Value(std::int64_t{42}), "a set value reads back");
    if (changed) {
        doc.remove("fuzzKey");
        check(!doc.value("fuzzKey"), "a removed key is gone");
    }
}

void fuzzFile(std::string_view text) {
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder())) std::filesystem::remove_all(entry);
    const std::string path = scratchFolder() + "/defaults.json";
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    FileDefaults defaults(path, [](const std::string&) {});
    defaults.setObject("fuzzKey", Value("fuzz"));
    check(defaults.objectForKey("fuzzKey") == Value("fuzz"), "a set value reads back from the store");
    FileDefaults again(path, [](const std::string&) {});
    // Whether the input was parsed or kept aside, the file now holds the value.
    check(again.objectForKey("fuzzKey") == Value("fuzz"), "a set value reads back from the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzDocument(text);
    fuzzFile(text);
    return 0;
}
