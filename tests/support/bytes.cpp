/*
 * Helpers that build, decode and print the byte strings which tests compare. Input that cannot be
 * decoded is mostly reported through ADD_FAILURE, so the running test fails while the helper still
 * returns a string. The two code page functions share one iconv routine and differ in the name of
 * the target set. BytesEqual prints both sides through Escaped, which keeps NUL and other
 * unprintable bytes visible in a failure message.
 */
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "tests/support/test_support.h"

namespace test_support {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    // The mask lets a byte be written as a signed or an unsigned number: -1 and 0xFF both give the
    // byte FF.
    for (int value : values) bytes += static_cast<char>(value & 0xFF);
    return bytes;
}

std::string FromHex(const std::string& hex) {
    std::string digits;
    for (char c : hex) {
        if (c != ' ' && c != '\n' && c != '\t') digits += c;
    }
    std::string bytes;
    // Counted after the blanks are gone, so "d7 c" has three digits and fails.
    if (digits.size() % 2 != 0) {
        ADD_FAILURE() << "odd number of hex digits in \"" << hex << "\"";
        return bytes;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        // sscanf alone would accept a pair such as "+5" or "5g", so the second test demands that
        // the first character that is no hex digit lies beyond this pair. When there is none, npos
        // is larger than any index and the pair passes.
        if (std::sscanf(digits.substr(i, 2).c_str(), "%2x", &value) != 1 ||
            digits.find_first_not_of("0123456789abcdefABCDEF", i) < i + 2) {
            ADD_FAILURE() << "bad hex digits in \"" << hex << "\"";
            return std::string();
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::string Padded(const std::string& text, std::size_t width) {
    // Padded("abcdef", 4) is cut to "abcd" here; Padded("ab", 4) keeps "ab" and gains two NULs
    // from the resize.
    std::string bytes = text.substr(0, width);
    bytes.resize(width, '\0');
    return bytes;
}

namespace {

std::string FromUtf8(const std::string& utf8, const char* codeSet) {
    iconv_t converter = ::iconv_open(codeSet, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no UTF-8 to " << codeSet << " converter on this system";
        return std::string();
    }
    std::string input = utf8;
    // Both code pages used here take one byte per character and UTF-8 takes at least one, so the
    // input's length is room enough.
    std::string output(utf8.size(), '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    if (::iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        ADD_FAILURE() << "cannot convert \"" << utf8 << "\" to " << codeSet;
    }
    ::iconv_close(converter);
    // iconv counts outLeft down as it writes. Two Cyrillic letters are 4 bytes of UTF-8 and become
    // 2, which leaves outLeft at 2 and cuts the output to 2.
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::string Cp1251(const std::string& utf8) { return FromUtf8(utf8, "CP1251"); }

std::string Cp866(const std::string& utf8) { return FromUtf8(utf8, "CP866"); }

std::string Escaped(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        // Where char is signed, FF would be negative and fail the range test or print with extra
        // digits; the unsigned copy prints as \xFF.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\0': text += "\\0"; break;
            case '\r': text += "\\r"; break;
            case '\n': text += "\\n"; break;
            case '\t': text += "\\t"; break;
            case '\\': text += "\\\\"; break;
            case '"': text += "\\\""; break;
            default:
                if (byte >= 0x20 && byte < 0x7F) {
                    text += c;
                } else {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
                    text += escape;
                }
        }
    }
    return text;
}

std::string ReadQuoted(const std::string& line, std::size_t& at) {
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        // A backslash that ends the line has nothing to escape and is kept as it is.
        if (line[at] != '\\' || at + 1 >= line.size()) {
            text += line[at];
            continue;
        }
        char escaped = line[++at];
        switch (escaped) {
            case 'r': text += '\r'; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'x':
                // With `at` on the x of \x41, the digits are the two characters after it; adding 2
                // leaves `at` on the last digit and the loop's own step moves past it. stoi throws
                // when no hex digit follows.
                text += static_cast<char>(std::stoi(line.substr(at + 1, 2), nullptr, 16));
                at += 2;
                break;
            default: text += escaped;
        }
    }
    if (at < line.size()) ++at;
    return text;
}

::testing::AssertionResult BytesEqual(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    // When one string is the beginning of the other, this stops at the shorter length: "ab"
    // against "abc" differs at offset 2.
    std::size_t first = 0;
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) ++first;
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << first << " (expected " << expected.size() << " bytes, got "
           << actual.size() << ")\n  expected: \"" << Escaped(expected) << "\"\n  actual:   \""
           << Escaped(actual) << "\"";
}

}  // namespace test_support
