// Starts a program with exactly the command line held in a file, byte for byte, as a
// cash register's CreateProcessA call hands it over, waits for it and ends with its
// exit code. With a third argument it holds that file open meanwhile, sharing reading,
// writing and deletion, as a virus scanner or an indexer does.
//   start_exact <program> <command-line file> [<file held open>]
// Its own failures end it with 101 (usage), 102 (a file it cannot open) or 103 (the
// program did not start).
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/windows/child_exit.h"

namespace {

constexpr int kUsage = 101;
constexpr int kNoFile = 102;
constexpr int kNotStarted = 103;

DWORD RunToEnd(const char* program, std::string commandLine) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return kNotStarted;
    }
    return ExitCodeAtTheEnd(process, kNotStarted);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return kUsage;
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) return kNoFile;
    const std::string commandLine{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    HANDLE held = INVALID_HANDLE_VALUE;
    if (argc == 4) {
        held = CreateFileA(argv[3], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return kNoFile;
    }
    const DWORD exitCode = RunToEnd(argv[1], commandLine);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return static_cast<int>(exitCode);
}
