/*
 * Turns a text file of key=value lines into a map and answers lookups by key, as text or as an
 * integer. Loading finds the file through an environment variable, and parsing unescapes each
 * value once, so lookups return final bytes. Lines that cannot be understood are skipped without a
 * message, and a missing file gives an empty scenario, which leaves callers with their defaults.
 */
#include "simulator/scenario.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "simulator/recorder.h"

namespace drovik_sim {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> Unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // A lone backslash at the end makes the whole text invalid.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case '\\': bytes += '\\'; break;
            // Takes one digit only, not an octal number: "\012" is a zero byte followed by "12".
            case '0': bytes += '\0'; break;
            case 'x': {
                // Both digits must be there: "\x4" at the end of the text is refused.
                if (i + 2 >= text.size()) return std::nullopt;
                int high = HexDigit(text[i + 1]);
                int low = HexDigit(text[i + 2]);
                if (high < 0 || low < 0) return std::nullopt;
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return bytes;
}

std::optional<long long> ParseInteger(const std::string& text) {
    std::string trimmed = Trim(text);
    if (trimmed.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(trimmed.c_str(), &end, 10);
    // The whole text must be one decimal number in range: "12x" stops early and an overflow sets
    // errno, which is why errno is cleared above.
    if (errno != 0 || end != trimmed.c_str() + trimmed.size()) return std::nullopt;
    return value;
}

Scenario Scenario::Parse(const std::string& text) {
    Scenario scenario;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Files saved with CR LF line ends: the raw CR is not part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // The first equals sign divides the line, so a value may contain more of them.
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        if (key.empty()) continue;
        // The value is not trimmed, so blanks after the equals sign belong to it; ParseInteger
        // trims for itself.
        std::optional<std::string> value = Unescape(line.substr(equals + 1));
        if (!value) continue;
        // A repeated key keeps its last valid value.
        scenario.values_[key] = *value;
    }
    return scenario;
}

Scenario Scenario::Load() {
    const char* path = std::getenv("DROVIK_SIM_SCENARIO");
    if (path == nullptr || *path == '\0') return Scenario();
    std::optional<std::string> text = ReadWholeFile(path);
    return text ? Parse(*text) : Scenario();
}

std::optional<std::string> Scenario::Text(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

// A key whose value is not an integer looks the same to the caller as a missing one.
std::optional<long long> Scenario::Integer(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return ParseInteger(found->second);
}

}  // namespace drovik_sim
