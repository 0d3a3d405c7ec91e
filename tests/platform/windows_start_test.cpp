// The Windows programs' start: the command line that WinMain receives from the
// platform's entry point, for command lines a cash register hands CreateProcessA.
// Runs under Wine only (the wine.* cases); on POSIX the command line is the arguments.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/wine_runner.h"

using namespace test_support;

namespace {

// "Касса" in code page 1251: each letter one byte of 0x80 or above.
const std::string kTill = "\xCA\xE0\xF1\xF1\xE0";

TEST(WindowsStart, WinMainGetsTheCommandLineAfterTheProgramsName) {
    struct Case {
        const char* what;
        std::string commandLine;
        std::string seen;
    };
    const Case cases[] = {
        {"quoted", "\"C:\\Program Files\\Till\\Fenwa.exe\" authorize", "authorize"},
        {"quoted, no blank after it", "\"C:\\Till\\Fenwa.exe\"authorize", "authorize"},
        {"quoted, arguments quoted too", "\"C:\\Till\\Ostrel.exe\" /o1 \"/a221\"", "/o1 \"/a221\""},
        {"quote never closed", "\"C:\\Till\\Fenwa.exe authorize", ""},
        {"unquoted ASCII", "C:\\Till\\Fenwa.exe authorize", "authorize"},
        {"unquoted, a byte of 0x80 or above in a folder", "Z:\\work\\caf\xE9\\cmdline.exe commit", "commit"},
        {"unquoted, a folder named like a command word", "C:\\" + kTill + "\\report\\Fenwa.exe authorize",
         "authorize"},
        {"unquoted, nothing after the name", "C:\\" + kTill + "\\Ostrel.exe", ""},
        {"a tab ends the name", "C:\\Till\\Fenwa.exe\tauthorize", "authorize"},
        {"blanks and tabs after the name, not inside the rest", "C:\\Till\\Fenwa.exe \t  authorize  \t", "authorize  \t"},
        {"blanks alone after the name", "C:\\Till\\Fenwa.exe   ", ""},
    };
    if (!RunsUnderWine()) GTEST_SKIP() << "the Windows start-up runs under Wine only (wine.* cases)";
    Workspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Escaped(c.commandLine));
        std::remove(workspace.Path("work/command_line.txt").c_str());
        ProcessResult run =
            RunWithCommandLine(ProgramPath("command_line_probe"), c.commandLine, {}, workspace.Path("work"));
        EXPECT_EQ(0, run.exitCode);
        EXPECT_TRUE(BytesEqual(c.seen, workspace.ReadFile("work/command_line.txt")));
    }
}

}  // namespace
