/*
 * Shows that the last error belongs to a thread: a new one starts with ERROR_SUCCESS, and what it
 * sets leaves the first thread's value alone.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32.h"

TEST(LastError, EachThreadHasItsOwn) {
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenByNewThread = 0xdeadbeef;
    std::thread other([&seenByNewThread] {
        seenByNewThread = GetLastError();
        SetLastError(ERROR_MOD_NOT_FOUND);
    });
    other.join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), seenByNewThread);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}
