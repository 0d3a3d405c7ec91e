// Starts a 32-bit Windows program under the 64-bit Wine loader, which cannot load one as
// its main program and would otherwise hand it to start.exe, a launcher whose own
// failures would pass for the program's.
//   start_32bit <program> [<argument>...]
// The program gets the command line the loader gives a program it starts directly (this
// one's after its own name, with the program's name in quotes) and this process's
// standard streams; the exit code is the program's. If the program cannot be started,
// it says why on standard error and ends with kNotStarted.
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "tests/windows/child_exit.h"

namespace {

constexpr int kNotStarted = 125;

// Past the first token of `text`, found as Windows' start-up code finds a program's
// name: up to the closing quote of a quoted one, else up to the first blank or tab.
const wchar_t* PastToken(const wchar_t* text) {
    if (*text == L'"') {
        ++text;
        while (*text != L'\0' && *text != L'"') ++text;
        return *text == L'"' ? text + 1 : text;
    }
    while (*text != L'\0' && *text != L' ' && *text != L'\t') ++text;
    return text;
}

const wchar_t* PastBlanks(const wchar_t* text) {
    while (*text == L' ' || *text == L'\t') ++text;
    return text;
}

// The loader quotes the name of a program it starts and leaves the arguments as given.
std::wstring ProgramsCommandLine(const wchar_t* ownCommandLine) {
    const wchar_t* program = PastBlanks(PastToken(ownCommandLine));
    const wchar_t* arguments = PastToken(program);
    std::wstring name(program, arguments);
    if (!name.empty() && name.front() == L'"') name = name.substr(1, name.size() - (name.back() == L'"' ? 2 : 1));
    return name.empty() ? name : L"\"" + name + L"\"" + arguments;
}

void ShareStandardStreams(STARTUPINFOW& startup) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
}

}  // namespace

int main() {
    std::wstring commandLine = ProgramsCommandLine(GetCommandLineW());
    if (commandLine.empty()) {
        std::fprintf(stderr, "start_32bit: usage: start_32bit <program> [<argument>...]\n");
        return kNotStarted;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ShareStandardStreams(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "start_32bit: cannot start %ls: Windows error %lu\n", commandLine.c_str(),
                     GetLastError());
        return kNotStarted;
    }
    return static_cast<int>(ExitCodeAtTheEnd(process, kNotStarted));
}
