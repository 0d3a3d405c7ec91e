/*
 * Checks what GetEnvironmentVariableA returns, copies and leaves as last error, using values put
 * into the process environment with setenv. Each buffer is filled with a poison byte before the
 * call, so a write that should not happen shows afterwards. The returned count includes the
 * closing NUL only when the text was not copied.
 */
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

constexpr char kPoison = static_cast<char>(0xbd);
constexpr DWORD kPoisonDword = 0xdeadbeef;

// Sets a variable for one test and takes it away afterwards.
class ScopedVariable {
public:
    // Keeps only the pointer, so the name must outlive the object. A value set earlier is
    // overwritten, and the destructor does not bring it back.
    ScopedVariable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~ScopedVariable() { unsetenv(name_); }

private:
    const char* name_;
};

bool Untouched(const char* buffer, size_t from, size_t size) {
    for (size_t i = from; i < size; ++i) {
        if (buffer[i] != kPoison) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(Environment, SizeRulesFollowWindows) {
    struct Case {
        DWORD offered;
        DWORD result;
        bool copied;
    };
    // "T-042" takes 5 characters and a NUL. Offering 5 is one too few: the answer is 6 and nothing
    // is copied. Offering 6 fits: the answer is 5.
    const Case cases[] = {{0, 6, false}, {1, 6, false}, {5, 6, false}, {6, 5, true}, {7, 5, true}};
    ScopedVariable variable("PLATFORM_TEST_TERMINAL", "T-042");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        char buffer[16];
        memset(buffer, kPoison, sizeof buffer);
        SetLastError(kPoisonDword);
        EXPECT_EQ(c.result, GetEnvironmentVariableA("PLATFORM_TEST_TERMINAL", buffer, c.offered));
        if (c.copied) {
            EXPECT_STREQ("T-042", buffer);
            EXPECT_TRUE(Untouched(buffer, 6, sizeof buffer));
        } else {
            EXPECT_TRUE(Untouched(buffer, 0, sizeof buffer));
        }
        EXPECT_EQ(kPoisonDword, GetLastError());
    }
}

TEST(Environment, NullBufferAsksForTheSizeNeeded) {
    ScopedVariable variable("PLATFORM_TEST_TERMINAL", "T-042");
    EXPECT_EQ(6u, GetEnvironmentVariableA("PLATFORM_TEST_TERMINAL", nullptr, 0));
    EXPECT_EQ(6u, GetEnvironmentVariableA("PLATFORM_TEST_TERMINAL", nullptr, 100));
}

TEST(Environment, MissingVariableIsEnvironmentOptionNotFound) {
    unsetenv("PLATFORM_TEST_MISSING");
    char buffer[16];
    memset(buffer, kPoison, sizeof buffer);
    SetLastError(kPoisonDword);
    EXPECT_EQ(0u, GetEnvironmentVariableA("PLATFORM_TEST_MISSING", buffer, sizeof buffer));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
    EXPECT_TRUE(Untouched(buffer, 0, sizeof buffer));
}

TEST(Environment, EmptyValueReturnsZeroThatIsNoFailure) {
    ScopedVariable variable("PLATFORM_TEST_EMPTY", "");
    char buffer[4];
    memset(buffer, kPoison, sizeof buffer);
    // A returned 0 also means failure, so the last error starts as "not found" and the call has to
    // replace it.
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    EXPECT_EQ(0u, GetEnvironmentVariableA("PLATFORM_TEST_EMPTY", buffer, sizeof buffer));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_TRUE(Untouched(buffer, 1, sizeof buffer));
    EXPECT_NE(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
    EXPECT_EQ(1u, GetEnvironmentVariableA("PLATFORM_TEST_EMPTY", buffer, 0));
}
