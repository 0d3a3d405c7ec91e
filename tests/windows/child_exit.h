// The exit code of a child process, once it has ended, for the launchers of the tests.
#pragma once

#include <windows.h>

// Waits for the process to end, closes its handles and returns its exit code, or
// `unknown` where the system cannot say.
inline DWORD ExitCodeAtTheEnd(PROCESS_INFORMATION& process, DWORD unknown) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = unknown;
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = unknown;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}
