/*
 * Finds the programs the tests need, runs an X server of its own and drives its windows with
 * xdotool. VirtualDisplay::Start must have succeeded before Xdotool is used, since every xdotool
 * process gets the display's name in DISPLAY. Xdotool holds a reference to the display, which must
 * therefore outlive it. Its calls all go through Try, and Run turns a nonzero exit code into a
 * test failure.
 */
#include "tests/config/screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace screen {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartSeconds = 15;

}  // namespace

std::string FindProgram(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string MissingTools() {
    if (FindProgram("Xvfb").empty()) return "Xvfb is not installed (Debian: xvfb)";
    if (FindProgram("xdotool").empty()) return "xdotool is not installed (Debian: xdotool)";
    return "";
}

bool VirtualDisplay::Start(std::string& error) {
    const std::string xvfb = FindProgram("Xvfb");
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe";
        return false;
    }
    // The pipe's write end stays open across the spawn, so the server inherits it under the very
    // number that -displayfd names.
    std::vector<std::string> args = {
        xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int spawned = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent's copy is closed, a server that exits early ends the pipe, and the loop
    // below stops instead of running to the deadline.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        pid_ = 0;
        error = "cannot start Xvfb";
        return false;
    }
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(kStartSeconds);
    // The number may come in pieces, so only the newline completes it: "9" and then "9\n" give
    // ":99". Each poll waits 100 ms at most, which keeps the deadline checked.
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd ready{fds[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[16];
        ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        number.append(buffer, static_cast<std::size_t>(count));
    }
    close(fds[0]);
    // pid_ stays set on this path, so Stop or the destructor still ends the server.
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb named no display";
        return false;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// Asks the server to end and gives it about 5 seconds, 50 rounds of 100 ms, before killing it.
// Does nothing when no server runs, so the destructor may follow an explicit Stop.
void VirtualDisplay::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A server already reaped in the loop makes waitpid return -1 here, not 0, so only one still
    // running is killed.
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
}

test_support::ProcessResult Xdotool::Try(const std::vector<std::string>& arguments, int timeoutSeconds) const {
    return test_support::RunProcess("xdotool", arguments, {{"DISPLAY", display_.Name()}}, workingDirectory_,
                                    timeoutSeconds);
}

void Xdotool::Run(const std::vector<std::string>& arguments) const {
    test_support::ProcessResult result = Try(arguments);
    EXPECT_EQ(0, result.exitCode) << "xdotool failed: " << result.err;
}

// The key command names no window and types into whichever has the focus, so the focus must be
// moved first.
void Xdotool::Keys(const std::string& window, const std::vector<std::string>& keys) const {
    Focus(window);
    std::vector<std::string> arguments = {"key", "--delay", "20"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    Run(arguments);
}

void Xdotool::Click(const std::string& window, int x, int y, int button) const {
    Run({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

// Searches at least once, even when seconds is 0. It uses Try because a search that finds nothing
// is no failure yet.
std::string Xdotool::WaitForWindow(const std::string& name, int seconds) const {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    do {
        test_support::ProcessResult found = Try({"search", "--onlyvisible", "--name", "^" + name + "$"});
        if (found.exitCode == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < deadline);
    return "";
}

}  // namespace screen
