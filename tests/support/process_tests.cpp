/*
 * Checks RunProcess against real processes, mostly short shell scripts: exit status, signals,
 * captured output, environment, working folder, input and timeouts. Where RunProcess is expected
 * to fail the test, a fake reporter catches that failure in an array, and the test then examines
 * the array. The reporter lives in an inner block, so expectations after the block count as real
 * results again. The timeout cases use a one-second limit against programs that would sleep for a
 * minute.
 */
#include <gtest/gtest-spi.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"

namespace test_support {
namespace {

// The script is one argument to sh -c, so quoting and expansion inside it are the shell's work and
// RunProcess passes it on untouched.
ProcessResult Shell(const std::string& script, const std::map<std::string, std::string>& environment = {},
                    const std::string& workingDirectory = "/", int timeoutSeconds = 20) {
    return RunProcess("/bin/sh", {"-c", script}, environment, workingDirectory, timeoutSeconds);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops the newline and yields no empty last line: "a\nb\n" gives two entries.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(RunProcess, ReportsTheEightBitExitStatus) {
    struct Case {
        std::string argument;
        // The system keeps the low 8 bits of the status: -1 becomes 255, -2 becomes 254 and 256
        // becomes 0.
        int exitCode;
    } cases[] = {{"0", 0}, {"3", 3}, {"-1", 255}, {"256", 0}, {"-2", 254}};
    for (const Case& c : cases) {
        ProcessResult result = RunProcess(EXIT_WITH_CHILD, {c.argument}, {}, "/");
        EXPECT_EQ(result.exitCode, c.exitCode) << "exit(" << c.argument << ")";
        EXPECT_FALSE(result.signaled);
        EXPECT_FALSE(result.timedOut);
    }
}

// After -c the word "sh" becomes $0 and the rest are the positional parameters. printf repeats its
// format for each of them, so the bars show where one argument ends, and the empty one appears as
// two bars in a row.
TEST(RunProcess, PassesArgumentsUnsplitAndCapturesBothStreams) {
    ProcessResult result =
        RunProcess("/bin/sh", {"-c", "printf '%s|' \"$@\"; printf 'oops' >&2; exit 7", "sh", "a b", "", "c\"d"}, {}, "/");
    EXPECT_EQ(result.out, "a b||c\"d|");
    EXPECT_EQ(result.err, "oops");
    EXPECT_EQ(result.exitCode, 7);
}

TEST(RunProcess, TellsACrashFromAnExit) {
    // $$ is the shell's own pid, so the direct child dies by the signal and not a process below
    // it.
    ProcessResult result = Shell("kill -SEGV $$");
    EXPECT_TRUE(result.signaled);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(result.timedOut);
}

TEST(RunProcess, DrainsLargeOutputOnBothStreamsWithoutBlocking) {
    // Far beyond a pipe's buffer, the error stream first: reading one stream to its
    // end before the other would leave both sides waiting.
    ProcessResult result = Shell(
        "head -c 3000000 /dev/zero | tr '\\000' e >&2; head -c 5000000 /dev/zero | tr '\\000' o; "
        "head -c 1000000 /dev/zero | tr '\\000' E >&2");
    // Stops here on a timeout, since comparing megabytes of partial output would only bury the
    // cause.
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string(5000000, 'o'));
    // The script writes to the error stream before and after the normal output, so both parts must
    // arrive, and in that order.
    EXPECT_EQ(result.err, std::string(3000000, 'e') + std::string(1000000, 'E'));
}

TEST(RunProcess, KeepsBinaryOutputExact) {
    // The shell's printf turns the octal escapes into a NUL and an FF byte, which a text-based
    // capture would cut short or alter.
    ProcessResult result = Shell("printf 'a\\000b\\377\\r\\n'");
    EXPECT_TRUE(BytesEqual(Bytes({'a', 0, 'b', 0xFF, '\r', '\n'}), result.out));
}

TEST(RunProcess, KillsAProgramThatOutlivesItsTimeAndFailsTheTest) {
    ::testing::TestPartResultArray failures;
    // Declared outside the inner block so that the result can be checked once the reporter is
    // gone.
    ProcessResult result;
    const auto started = std::chrono::steady_clock::now();
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // A background child keeps the pipes open after the shell itself is killed.
        result = Shell("echo started; sleep 60 & sleep 60", {}, "/", 1);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Both sleeps last 60 s, so a quick return shows that the runner waited neither for the
    // background child nor for the pipes to close.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(result.signaled);
    // Output read before the kill is kept in the result.
    EXPECT_EQ(result.out, "started\n");
    // An assertion and not an expectation, because the next lines read entry 0.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("did not finish"), std::string::npos);
}

bool IsGone(pid_t pid) {
    // Signal 0 delivers nothing and merely checks whether the pid can be signalled.
    if (::kill(pid, 0) != 0) return true;
    // Reparented and not yet reaped: a zombie has ended all the same.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The first three fields are the pid, the name in parentheses and the state. Reading them by
    // blanks works for a name without blanks, such as "(sleep)". If the process vanishes before
    // the file is opened, state stays empty and the caller's next round finds it gone.
    std::string pidText, name, state;
    stat >> pidText >> name >> state;
    return state == "Z";
}

TEST(RunProcess, OnTimeoutAlsoEndsWhatTheProgramStarted) {
    ::testing::TestPartResultArray failures;
    ProcessResult result;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The background sleep writes to /dev/null, so it does not hold the pipes; its pid is the
        // only output. wait keeps the shell running until the time limit, when the whole group has
        // to be killed.
        result = Shell("sleep 60 >/dev/null 2>&1 & echo $!; wait", {}, "/", 1);
    }
    ASSERT_TRUE(result.timedOut);
    const pid_t background = static_cast<pid_t>(std::stol(result.out));
    bool gone = false;
    // RunProcess reaps only its direct child, so the background process may take a moment to
    // disappear; it gets up to 200 rounds of 10 ms, about 2 s.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = IsGone(background);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "pid " << background;
    // Leaves no sleeping process behind when the check has failed.
    if (!gone) ::kill(background, SIGKILL);
}

TEST(RunProcess, TimesOutAProgramThatClosesItsStreamsButKeepsRunning) {
    ::testing::TestPartResultArray failures;
    ProcessResult result;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The shell closes both its streams first and sleep inherits that, so reading ends at once
        // and the time limit has to take effect in the wait for the exit.
        result = Shell("exec >&- 2>&-; sleep 60", {}, "/", 1);
    }
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(failures.size(), 1);
}

TEST(RunProcess, GivesOnlyPathAndTheGivenVariables) {
    ::setenv("DROVIK_TEST_LEAK", "from the test process", 1);
    // EMPTY shows that a variable with an empty value is passed on rather than dropped. The leak
    // variable exists in the test process during this call and must not appear in the output.
    ProcessResult result = Shell("env", {{"GIVEN", "one two"}, {"EMPTY", ""}});
    ::unsetenv("DROVIK_TEST_LEAK");
    std::vector<std::string> lines = Lines(result.out);
    // The shell itself may add PWD; everything else must be ours.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.rfind("PWD=", 0) == 0; }),
                lines.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"EMPTY=", "GIVEN=one two", std::string("PATH=") + ::getenv("PATH")}));
}

TEST(RunProcess, LetsTheTestReplacePath) {
    // PATH is expanded by the started shell, so the output shows what the program received and not
    // the test's own value.
    ProcessResult result = Shell("printf %s \"$PATH\"", {{"PATH", "/nowhere:/bin"}});
    EXPECT_EQ(result.out, "/nowhere:/bin");
}

TEST(RunProcess, RunsInTheGivenFolder) {
    Workspace workspace;
    // The file is created by a relative name, so finding it under work/ confirms the folder
    // independently of what pwd prints.
    ProcessResult result = Shell("pwd -P; echo made > here.txt", {}, workspace.Path("work"));
    // pwd -P resolves symbolic links, so the expected path has to be resolved as well.
    EXPECT_EQ(result.out, std::filesystem::canonical(workspace.Path("work")).string() + "\n");
    EXPECT_EQ(workspace.ReadFile("work/here.txt"), "made\n");
}

TEST(RunProcess, GivesTheProgramNoInputEvenWhenTheTestHasSome) {
    // The test's own stdin is a pipe that never ends: a child reading it would hang.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    // Kept so that the test process gets its own input back before anything is checked.
    const int savedStdin = ::dup(0);
    ::dup2(input[0], 0);
    ProcessResult result = Shell("cat; echo done", {}, "/", 5);
    ::dup2(savedStdin, 0);
    ::close(savedStdin);
    ::close(input[0]);
    ::close(input[1]);
    // cat meets the end of /dev/null at once; had it inherited the open pipe, the 5 s limit would
    // have struck.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "done\n");
}

TEST(RunProcess, HeldInputWaitsAndGivesTheKeyOnlyToAProgramStillRunning) {
    // The newline in the key is what completes the shell's read; the key falls due one second
    // after "ready" is seen.
    const HeldInput input{"ready", 1, "k\n"};
    const auto started = std::chrono::steady_clock::now();
    ProcessResult reader =
        RunProcess("/bin/sh", {"-c", "echo ready; read -r key; echo \"got $key\""}, {}, "/", 20, input);
    // The clock starts before the program does, so the delay alone already accounts for a full
    // second.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(reader.keyGiven);
    EXPECT_EQ(reader.out, "ready\ngot k\n");
    EXPECT_EQ(reader.exitCode, 0);

    // This program prints the awaited text too, but its streams close when it exits, which ends
    // the reading loop before the second has passed. The key is not written.
    ProcessResult ended = RunProcess("/bin/sh", {"-c", "echo ready"}, {}, "/", 20, input);
    EXPECT_FALSE(ended.keyGiven);
    EXPECT_EQ(ended.exitCode, 0);
}

TEST(RunProcess, FailsTheTestWhenTheProgramCannotStart) {
    struct Case {
        std::string program;
        std::string workingDirectory;
    } cases[] = {{"/nonexistent/program", "/"}, {"/bin/sh", "/nonexistent/folder"}};
    for (const Case& c : cases) {
        ::testing::TestPartResultArray failures;
        ProcessResult result;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            result = RunProcess(c.program, {"-c", "exit 0"}, {}, c.workingDirectory);
        }
        EXPECT_EQ(failures.size(), 1) << c.program << " in " << c.workingDirectory;
        // The result still holds its initial exit code of -1, so a program that did not start
        // cannot be taken for a success.
        EXPECT_NE(result.exitCode, 0);
    }
}

}  // namespace
}  // namespace test_support
