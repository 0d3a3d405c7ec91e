/*
 * Checks loading a shared library, finding a function in it and freeing it, through the Windows
 * calls. The library at FIXTURE_LIBRARY_PATH supplies a function with a known answer. Failures
 * must return null or false and set the matching last error, which is poisoned beforehand so that
 * an old value cannot pass.
 */
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "temp_folder.h"

namespace {

constexpr DWORD kPoison = 0xdeadbeef;
typedef int (*AnswerFunction)();

// The caller must name the function's true type, since nothing checks it against the library.
template <typename Function>
Function Find(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

TEST(Library, LoadsByPathAndFindsTheExportedFunction) {
    SetLastError(kPoison);
    HMODULE module = LoadLibraryA(FIXTURE_LIBRARY_PATH);
    ASSERT_NE(nullptr, module);
    AnswerFunction answer = Find<AnswerFunction>(module, "platform_fixture_answer");
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    // Success leaves the last error as it was, for LoadLibraryA and GetProcAddress alike.
    EXPECT_EQ(kPoison, GetLastError());
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Library, LoadsAPathWrittenWithBackslashes) {
    HMODULE module = LoadLibraryA(WithBackslashes(FIXTURE_LIBRARY_PATH).c_str());
    ASSERT_NE(nullptr, module);
    EXPECT_NE(nullptr, GetProcAddress(module, "platform_fixture_answer"));
    FreeLibrary(module);
}

TEST(Library, BareNameIsFoundWhereTheSystemLooks) {
    // The name has no folder, so the system's search path has to supply the C math library.
    HMODULE module = LoadLibraryA("libm.so.6");
    ASSERT_NE(nullptr, module);
    typedef double (*CosFunction)(double);
    CosFunction cosine = Find<CosFunction>(module, "cos");
    ASSERT_NE(nullptr, cosine);
    EXPECT_EQ(1.0, cosine(0.0));
    FreeLibrary(module);
}

TEST(Library, MissingLibraryIsModuleNotFound) {
    TempFolder folder;
    for (const std::string& name :
         {std::string("drovik.dll"), std::string(), folder.Path("missing.so"), WithBackslashes(folder.Path("missing.so"))}) {
        SCOPED_TRACE(name);
        // Poisoned again for each name, or the error from the round before would satisfy the
        // check.
        SetLastError(kPoison);
        EXPECT_EQ(nullptr, LoadLibraryA(name.c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    }
}

TEST(Library, MissingFunctionIsProcedureNotFound) {
    HMODULE module = LoadLibraryA(FIXTURE_LIBRARY_PATH);
    ASSERT_NE(nullptr, module);
    SetLastError(kPoison);
    // The module itself is valid, so only the name can be the cause.
    EXPECT_EQ(nullptr, GetProcAddress(module, "GetPinBlock"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    FreeLibrary(module);
}

TEST(Library, FreeingNoLibraryIsAnInvalidHandle) {
    SetLastError(kPoison);
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}
