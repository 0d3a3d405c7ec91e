/*
 * Appends lines to the file that an environment variable names, and does nothing when it is unset
 * or empty. Quoted keeps a value on one line of printable ASCII.
 */
#include "platform/dialog/posix/trace.h"

#include <cstdio>
#include <cstdlib>

namespace dialog_trace {

namespace {

const char* TracePath() {
    const char* path = getenv("DIALOG_LAYER_TRACE");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

}  // namespace

// Lets callers skip the work of building a costly line.
bool Enabled() { return TracePath() != nullptr; }

void Line(const std::string& line) {
    const char* path = TracePath();
    if (path == nullptr) return;
    // Opened and closed for each line, so that earlier lines are in the file even if the program
    // ends abruptly. A file that cannot be opened loses the line silently.
    FILE* file = fopen(path, "ab");
    if (file == nullptr) return;
    fputs((line + "\n").c_str(), file);
    fclose(file);
}

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    // Unsigned, so that bytes from 0x80 up give two hex digits: a UTF-8 "é" becomes \xC3\xA9.
    for (unsigned char c : text) {
        switch (c) {
            case '\\':
                quoted += "\\\\";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (c < 0x20 || c > 0x7E) {
                    char hex[8];
                    snprintf(hex, sizeof hex, "\\x%02X", c);
                    quoted += hex;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

}  // namespace dialog_trace
