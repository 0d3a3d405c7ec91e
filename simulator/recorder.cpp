/*
 * Appends one line per recorded event to a log in the directory named by an environment variable
 * and stores the bytes that go with it in a numbered file beside it. The number is worked out by
 * reading the log back before each append, so the read must come before the write. Failures are
 * swallowed, so that a recording problem does not change what the recorded call returns.
 */
#include "simulator/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace drovik_sim {
namespace {

// Byte mode on Windows, so that every file keeps its exact bytes (no CR added or dropped).
#ifdef _WIN32
constexpr int kOpenFlags = O_BINARY;
constexpr int kNewFileMode = S_IREAD | S_IWRITE;
int MakeDirectory(const std::string& path) { return ::_mkdir(path.c_str()); }
#else
// Keeps the descriptors from leaking into programs that the process starts.
constexpr int kOpenFlags = O_CLOEXEC;
constexpr int kNewFileMode = 0666;
int MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777); }
#endif

// A write may take only part of the bytes, so it goes on from where the last one stopped until all
// are out or one fails.
bool WriteAll(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    if (descriptor < 0) return std::nullopt;
    struct stat status;
    // A directory can be opened for reading too, so the type is checked on the open descriptor.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::string contents;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        // A signal interrupted the read before it got any data; that is no error, so it is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return contents;
}

std::string BytesAt(const void* address, long long size) {
    if (address == nullptr || size <= 0) return std::string();
    return std::string(static_cast<const char*>(address), static_cast<std::size_t>(size));
}

void Record(const std::string& line, const std::string& fileTag, const std::string* bytes) {
    const char* directoryValue = std::getenv("DROVIK_SIM_RECORD_DIR");
    if (directoryValue == nullptr || *directoryValue == '\0') return;
    const std::string directory = directoryValue;
    // Creates one level only. The result is ignored, since the directory usually exists already;
    // if it is unusable, opening the log fails below.
    MakeDirectory(directory);
    const std::string logPath = directory + "/calls.log";

    // The sequence number is the line's number in the log, which may span several
    // processes, so it is counted from the file rather than kept in memory.
    const std::string existing = ReadWholeFile(logPath).value_or(std::string());
    long lines = 0;
    for (char c : existing) lines += c == '\n';
    std::string entry = line + "\n";
    if (!existing.empty() && existing.back() != '\n') {
        ++lines;
        entry = "\n" + entry;
    }
    const long sequence = lines + 1;

    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | kOpenFlags, kNewFileMode);
    if (log < 0) return;
    WriteAll(log, entry);
    ::close(log);

    if (bytes == nullptr) return;
    char name[32];
    std::snprintf(name, sizeof name, "%03ld-", sequence);
    const std::string binPath = directory + "/" + name + fileTag + ".bin";
    int bin = ::open(binPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, kNewFileMode);
    if (bin < 0) return;
    WriteAll(bin, *bytes);
    ::close(bin);
}

}  // namespace drovik_sim
