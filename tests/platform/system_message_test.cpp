/*
 * Checks the texts that FormatMessageA gives for system error codes, and how it fails. Format
 * fixes the arguments that do not vary, and the tests compare the returned length, the text and,
 * after a failure, the last error. Most buffers are filled with kPoison first, so that Untouched
 * can show that nothing was written past the terminator, or nothing at all after a failure.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

constexpr char kPoison = static_cast<char>(0xbd);
constexpr DWORD kPoisonDword = 0xdeadbeef;
constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

DWORD Format(DWORD flags, DWORD code, char* buffer, DWORD size) {
    return FormatMessageA(flags, nullptr, code, 0, buffer, size, nullptr);
}

// Checks from up to but not including size; an empty range counts as untouched.
bool Untouched(const char* buffer, size_t from, size_t size) {
    for (size_t i = from; i < size; ++i) {
        if (buffer[i] != kPoison) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(SystemMessage, GivesWindowsEnglishTextEndingInCrLf) {
    struct Case {
        DWORD code;
        const char* text;
    };
    const Case cases[] = {
        {0, "The operation completed successfully.\r\n"},
        {2, "The system cannot find the file specified.\r\n"},
        {3, "The system cannot find the path specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {6, "The handle is invalid.\r\n"},
        {8, "Not enough memory resources are available to process this command.\r\n"},
        {87, "The parameter is incorrect.\r\n"},
        {122, "The data area passed to a system call is too small.\r\n"},
        {126, "The specified module could not be found.\r\n"},
        {127, "The specified procedure could not be found.\r\n"},
        {203, "The system could not find the environment option that was entered.\r\n"},
        {234, "More data is available.\r\n"},
        {1011, "The configuration registry key could not be opened.\r\n"},
        {1012, "The configuration registry key could not be read.\r\n"},
        {1013, "The configuration registry key could not be written.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        char buffer[128];
        memset(buffer, kPoison, sizeof buffer);
        DWORD length = Format(kFromSystem, c.code, buffer, sizeof buffer);
        EXPECT_EQ(strlen(c.text), length);
        EXPECT_STREQ(c.text, buffer);
        // The returned length leaves out the terminator, which takes one more byte, so the
        // untouched part starts at strlen + 1.
        EXPECT_TRUE(Untouched(buffer, strlen(c.text) + 1, sizeof buffer));
    }
}

TEST(SystemMessage, IgnoreInsertsIsNotNeededForTheseTexts) {
    char buffer[64];
    // 17 characters, then CR and LF, make 19.
    EXPECT_EQ(19u, Format(FORMAT_MESSAGE_FROM_SYSTEM, ERROR_ACCESS_DENIED, buffer, sizeof buffer));
    EXPECT_STREQ("Access is denied.\r\n", buffer);
}

TEST(SystemMessage, BufferMustHoldTheTextAndItsTerminator) {
    const std::string text = "Access is denied.\r\n";
    char buffer[32];
    memset(buffer, kPoison, sizeof buffer);
    SetLastError(kPoisonDword);
    // Offers 19 bytes for 19 characters, one too few for the terminator. The call must fail
    // outright and not cut the text short.
    EXPECT_EQ(0u, Format(kFromSystem, ERROR_ACCESS_DENIED, buffer, static_cast<DWORD>(text.size())));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_TRUE(Untouched(buffer, 0, sizeof buffer));

    // With 20 bytes it fits. The buffer is still fully poisoned, because the failed call wrote
    // nothing.
    EXPECT_EQ(text.size(), Format(kFromSystem, ERROR_ACCESS_DENIED, buffer, static_cast<DWORD>(text.size() + 1)));
    EXPECT_EQ(text, buffer);
    EXPECT_TRUE(Untouched(buffer, text.size() + 1, sizeof buffer));
}

TEST(SystemMessage, UnknownCodeHasNoText) {
    char buffer[64];
    memset(buffer, kPoison, sizeof buffer);
    // Poisoned so that the code read below must come from this call.
    SetLastError(kPoisonDword);
    EXPECT_EQ(0u, Format(kFromSystem, 4242, buffer, sizeof buffer));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), GetLastError());
    EXPECT_TRUE(Untouched(buffer, 0, sizeof buffer));
}

TEST(SystemMessage, OnlySystemTextsAreOffered) {
    const DWORD allocateBuffer = 0x00000100;
    // The first two lack FORMAT_MESSAGE_FROM_SYSTEM. The third asks the call to allocate the
    // buffer, which in Windows changes the meaning of the buffer argument; it is refused here
    // although the system flag is set.
    for (DWORD flags : {DWORD{0}, DWORD{FORMAT_MESSAGE_IGNORE_INSERTS}, kFromSystem | allocateBuffer}) {
        SCOPED_TRACE(flags);
        char buffer[64];
        memset(buffer, kPoison, sizeof buffer);
        SetLastError(kPoisonDword);
        EXPECT_EQ(0u, Format(flags, ERROR_ACCESS_DENIED, buffer, sizeof buffer));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        EXPECT_TRUE(Untouched(buffer, 0, sizeof buffer));
    }
}
