// The console of a POSIX process is the terminal it already has.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/win32.h"

BOOL AllocConsole() { return TRUE; }

BOOL FreeConsole() { return TRUE; }

namespace platform {

void AttachStandardStreamsToConsole() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
}

void PauseConsole() {
    if (!isatty(STDIN_FILENO)) {
        return;
    }
    termios saved;
    bool haveSettings = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveSettings) {
        // Raw before the prompt, so that a key typed on seeing it is not held for a line.
        termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    fputs("Press any key to continue . . . ", stdout);
    fflush(stdout);
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (haveSettings) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    fputs("\n", stdout);
    fflush(stdout);
}

}  // namespace platform
