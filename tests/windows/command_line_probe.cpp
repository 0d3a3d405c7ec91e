// Writes the command line its WinMain was given to command_line.txt in the current
// folder, byte for byte.
#include <cstdio>
#include <cstring>

#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    FILE* file = std::fopen("command_line.txt", "wb");
    if (file == nullptr) return 1;
    const std::size_t length = std::strlen(commandLine);
    const bool written = std::fwrite(commandLine, 1, length, file) == length;
    return std::fclose(file) == 0 && written ? 0 : 1;
}
