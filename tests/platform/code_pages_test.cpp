// The Windows programs under Wine see the code pages of the cash registers' Russian
// Windows, which their texts in the settings, paths and files are written in.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace test_support;

TEST(WineCodePages, AreThoseOfARussianWindows) {
    Workspace workspace;
    ProcessResult result = RunProcess(ProgramPath("code_pages"), {}, {}, workspace.Path("work"));

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("ANSI 1251 OEM 866\r\n", result.out);  // stdout in text mode
}
