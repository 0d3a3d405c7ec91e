// Only the Win32-specific side of platform/console.h; the POSIX side is in posix/console.cpp.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/win32.h"

namespace platform {

void AttachStandardStreamsToConsole() {
    // A WIN32 program starts with no console; its streams lead nowhere until reopened.
    if (freopen("CONOUT$", "w", stdout) != nullptr) {
        setvbuf(stdout, nullptr, _IONBF, 0);
    }
    if (freopen("CONOUT$", "w", stderr) != nullptr) {
        setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

void PauseConsole() {
    system("pause");
}

}  // namespace platform
