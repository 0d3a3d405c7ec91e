// A program for the start-up tests: shows what WinMain was given.
#include <cstdio>
#include <cstring>

#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE previousInstance, LPSTR commandLine, int showState) {
    printf("[%s] previous=%s show=%d\n", commandLine, previousInstance == nullptr ? "none" : "set",
           showState);
    return static_cast<int>(strlen(commandLine));
}
