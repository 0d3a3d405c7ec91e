// The Windows programs' start: the command line that WinMain receives from the
// platform's entry point, for command lines a cash register hands CreateProcessA.
// Runs under Wine only (the wine.* cases); on POSIX the command line is the arguments.
#include <cstdio>
#include <string>
#include <vector>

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

// The 64-bit loader hands a 32-bit program to start.exe; the tests start one through a
// launcher of their own instead, which must pass on what a direct start gives. Shown with
// the 64-bit build of a program that prints its command line, which the loader starts
// directly too.
TEST(WindowsStart, TheLauncherOfThe32BitProgramsPassesOnTheCommandLineOutputAndExitCode) {
    struct Case {
        std::vector<std::string> arguments;
        std::string seenAfterTheName;
        int exitCode;
    };
    const Case cases[] = {
        {{}, "", 0},
        {{"7"}, " 7", 7},
        {{"a b", "\"quoted\"", "back\\slash\\", "tab\there", "-3"},
         " \"a b\" \\\"quoted\\\" back\\slash\\ \"tab\there\" -3", 253},
    };
    if (!RunsUnderWine()) GTEST_SKIP() << "the launcher is a Windows program (wine.* cases)";
    const std::string echo = WindowsProgramPath("x64", "echo_command_line");
    const std::string launcher = WindowsProgramPath("x64", "start_32bit");
    Workspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProcessResult direct = RunProcess(echo, c.arguments, {}, workspace.Path("work"));
        std::vector<std::string> launch = {WindowsPath(echo)};
        launch.insert(launch.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult launched = RunProcess(launcher, launch, {}, workspace.Path("work"));
        EXPECT_EQ(c.exitCode, direct.exitCode);
        EXPECT_EQ(c.exitCode, launched.exitCode);
        EXPECT_EQ("\"" + WindowsPath(echo) + "\"" + c.seenAfterTheName, direct.out);
        EXPECT_EQ(direct.out, launched.out);
    }
    const ProcessResult missing =
        RunProcess(launcher, {WindowsPath(workspace.Path("none.exe"))}, {}, workspace.Path("work"));
    EXPECT_EQ(125, missing.exitCode) << "the launcher's own code for a program that did not start";
}

}  // namespace
