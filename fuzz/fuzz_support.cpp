/*
 * Gives the fuzz targets scratch files, a scratch registry and a model of Windows' text mode to
 * compare results with. The folder is made on the first call of ScratchFolder, and the registry
 * lies inside it. A failed file operation ends in Fail, so callers have no error to check.
 */
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz_support {

namespace {

std::string MakeScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so the pattern
    // must be a writable string.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/drovik-fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make the scratch folder");
    // Static because the exit handler, a plain function pointer, can capture nothing; constructed
    // before atexit registers the handler, it is destroyed only after that has run.
    static std::string removed;
    removed = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removed, ignored);
    });
    return pattern;
}

}  // namespace

const std::string& ScratchFolder() {
    static const std::string folder = MakeScratchFolder();
    return folder;
}

void WriteBytes(const std::string& path, const void* bytes, std::size_t length) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Fail("cannot write a scratch file");
    if (length > 0 && std::fwrite(bytes, 1, length, file) != length) Fail("cannot write a scratch file");
    // Buffered bytes may reach the disk only here, so a failed close is a failed write.
    if (std::fclose(file) != 0) Fail("cannot write a scratch file");
}

std::string ReadBytes(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Fail("cannot read a scratch file");
    std::string bytes;
    char chunk[65536];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, count);
    std::fclose(file);
    return bytes;
}

void MakeFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) Fail("cannot make a scratch folder");
}

std::string MakeSettingsKey() {
    const std::string registry = ScratchFolder() + "/registry";
    setenv("REGISTRY_DIR", registry.c_str(), 1);
    const std::string key = registry + "/HKEY_LOCAL_MACHINE/software/Valto/Drovik Auth Library";
    MakeFolders(key);
    return key;
}

std::string TextModeReading(const std::string& bytes) {
    std::string text;
    // Without a 0x1A, find gives npos, the largest value, and the minimum is the whole size.
    const std::size_t end = std::min(bytes.size(), bytes.find('\x1A'));
    for (std::size_t i = 0; i < end; ++i) {
        // Only a CR directly before an LF is dropped: CR CR LF reads as CR LF, and a CR just
        // before the end stays.
        if (bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

std::string TextModeWriting(const std::string& text) {
    std::string bytes;
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void Fail(const char* what) {
    std::fprintf(stderr, "expectation broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz_support
