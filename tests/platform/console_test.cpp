/*
 * Checks the console functions on real file descriptors, in a forked child wherever streams or
 * terminal settings change. Two of these cases use RunInChild. The pause at a terminal needs a key
 * sent while the child is running, so PauseWithTerminalInput forks by itself and plays the user at
 * the master end of a pseudo-terminal.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/console.h"
#include "platform/win32.h"

namespace {

const std::string kPrompt = "Press any key to continue . . . ";

// Exit code of the child when line input or echo is off after PauseConsole.
constexpr int kTerminalLeftRaw = 3;

// Runs PauseConsole in a child whose standard input is a new terminal and whose
// standard output is a pipe; presses a key once the prompt is out.
struct PauseAtTerminal {
    // While this is false the test is skipped rather than failed.
    bool terminalOpened = false;
    std::string shown;
    int exitCode = -1;
    bool echoed = false;
};

PauseAtTerminal PauseWithTerminalInput() {
    PauseAtTerminal result;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return result;
    }
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) return result;
    result.terminalOpened = true;
    int output[2];
    if (pipe(output) != 0) return result;
    // Text left in stdout's buffer would be copied into the child and could reach the pipe ahead
    // of the prompt.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(10);
        dup2(terminal, STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(master);
        close(output[0]);
        platform::PauseConsole();
        termios after;
        tcgetattr(STDIN_FILENO, &after);
        _exit((after.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) ? 0 : kTerminalLeftRaw);
    }
    close(terminal);
    // Without this close the reads below would never see the pipe end after the child exits.
    close(output[1]);
    char c;
    // Stops exactly at the prompt's length, so the key is sent while the child waits for it; the
    // second loop collects the rest.
    while (result.shown.size() < kPrompt.size() && read(output[0], &c, 1) == 1) {
        result.shown += c;
    }
    if (write(master, "k", 1) != 1) {
        result.shown += "<key not sent>";
    }
    while (read(output[0], &c, 1) == 1) {
        result.shown += c;
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A byte at the master end means that the terminal echoed the key. Non-blocking mode lets the
    // read return at once when there is none.
    fcntl(master, F_SETFL, O_NONBLOCK);
    result.echoed = read(master, &c, 1) == 1;
    close(output[0]);
    close(master);
    return result;
}

}  // namespace

TEST(Console, AllocatingAndFreeingTheTerminalSucceed) {
    EXPECT_TRUE(AllocConsole());
    EXPECT_TRUE(FreeConsole());
}

// RunInChild sends stdout to a file, which stdio buffers in full by default, so the text arrives
// only if buffering was turned off.
TEST(Console, AttachedStandardStreamsAreUnbuffered) {
    ChildOutcome outcome = RunInChild([] {
        platform::AttachStandardStreamsToConsole();
        fputs("shown at once", stdout);
        fputs("also at once", stderr);
        _exit(0);  // no flush on the way out: only what was written already counts
        return 0;
    });
    EXPECT_EQ("shown at once", outcome.out);
    EXPECT_EQ("also at once", outcome.err);
}

TEST(Console, PauseReturnsAtOnceWithoutATerminal) {
    int input[2];
    ASSERT_EQ(0, pipe(input));
    ASSERT_EQ(1, write(input[1], "k", 1));
    ChildOutcome outcome = RunInChild([&input] {
        dup2(input[0], STDIN_FILENO);
        platform::PauseConsole();
        return 0;
    });
    // With the write end closed, the read below returns 0 instead of blocking if the child took
    // the key.
    close(input[1]);
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ("", outcome.err);
    char c = 0;
    EXPECT_EQ(1, read(input[0], &c, 1)) << "the key meant for someone else was taken";
    close(input[0]);
}

TEST(Console, PauseAtATerminalWaitsForOneKeyAndRestoresTheTerminal) {
    PauseAtTerminal result = PauseWithTerminalInput();
    if (!result.terminalOpened) GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_EQ(kPrompt + "\n", result.shown);
    EXPECT_EQ(0, result.exitCode);
    EXPECT_FALSE(result.echoed);
}
