/*
 * Runs a separate program in a child process and compares the command line it prints, and its exit
 * code, with what the arguments should give.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

ChildOutcome RunPrintCommandLine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), PRINT_COMMAND_LINE_PATH);
    return RunInChild([&arguments] {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(&argument[0]);
        }
        argv.push_back(nullptr);
        // execv returns only when it fails, so 127 marks a program that did not start.
        execv(argv[0], argv.data());
        return 127;
    });
}

}  // namespace

TEST(WinMain, GetsTheArgumentsJoinedWithSingleBlanks) {
    struct Case {
        std::vector<std::string> arguments;
        std::string commandLine;
    };
    // Arguments are joined without quoting, and an empty one still gets its blanks: "a", "" and
    // "b" give "a  b", four characters, hence exit code 4.
    const Case cases[] = {
        {{}, ""},
        {{"/s"}, "/s"},
        {{"/p", "1250", "643"}, "/p 1250 643"},
        {{"two words", "x"}, "two words x"},
        {{"a", "", "b"}, "a  b"},
        {{"C:\\Drovik\\basket.json"}, "C:\\Drovik\\basket.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ChildOutcome outcome = RunPrintCommandLine(c.arguments);
        EXPECT_EQ("[" + c.commandLine + "] previous=none show=1\n", outcome.out);
        EXPECT_EQ(static_cast<int>(c.commandLine.size()), outcome.exitCode);
    }
}
