// A Windows program starts at WinMain with the command line after its own name. The
// name is the line's first token: up to the closing quote when it starts with one,
// else up to the first blank or tab. The bytes are compared unsigned: a letter of the
// ANSI code page in an unquoted folder name is part of the name, not its end.
#include "platform/win32.h"

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

char* AfterProgramName(char* commandLine) {
    unsigned char* at = reinterpret_cast<unsigned char*>(commandLine);
    if (*at == '"') {
        do {
            ++at;
        } while (*at != '\0' && *at != '"');
        if (*at == '"') ++at;
    } else {
        while (*at != '\0' && !IsBlank(*at)) ++at;
    }
    while (IsBlank(*at)) ++at;
    return reinterpret_cast<char*>(at);
}

int ShowState() {
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

int main() { return WinMain(GetModuleHandleA(nullptr), nullptr, AfterProgramName(GetCommandLineA()), ShowState()); }
