// The message box of a program without windows: one line on standard error. Kept
// alone in its file so that a windowed program can link its own instead.
#include <cstdio>
#include <string>

#include "platform/win32.h"

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    std::string line = caption != nullptr ? caption : "Error";
    line += ": ";
    line += text != nullptr ? text : "";
    line += '\n';
    fputs(line.c_str(), stderr);
    fflush(stderr);
    return IDOK;
}
