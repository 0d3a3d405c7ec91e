/*
 * Runs a program as a child process, collects its two output streams and reports how it ended.
 * RunProcess hands .exe programs to the Wine runner and spawns the others itself, with a rebuilt
 * environment and pipes for their output. It first drains the pipes, giving any held key on the
 * way, and then waits for the exit; one deadline covers both phases. On timeout the child's whole
 * process group is killed before the child is reaped. Failures to start, wait or finish in time
 * are reported to the running test, and a result is returned all the same.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/wine_runner.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings' own storage, so `texts` must stay alive and unchanged while
// they are used. The final null is the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The negative pid addresses the group, whose id equals the child's pid because RunProcess starts
// it that way. Call this before the child is reaped, while the pid still belongs to it.
void KillGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

bool IsProjectProgram(const std::string& program) {
    // The slash keeps a sibling folder whose name merely begins the same way from matching.
    const std::string directory = std::string(PROGRAMS_DIR) + "/";
    return program.compare(0, directory.size(), directory) == 0;
}

// DROVIK_TEST_TIMEOUT_FACTOR stretches every wait, for programs run under emulation
// (docs/windows-32-bit-under-qemu.md).
int TimeoutFactor() {
    const char* factor = std::getenv("DROVIK_TEST_TIMEOUT_FACTOR");
    // atoi gives 0 for text that is no number, so an unset, malformed, zero or negative factor all
    // end as 1.
    const int value = factor != nullptr ? std::atoi(factor) : 0;
    return value > 0 ? value : 1;
}

bool IsWindowsProgram(const std::string& program) {
    const std::string suffix = ".exe";
    // The comparison is case-sensitive, and a name that is nothing but ".exe" does not count.
    return program.size() > suffix.size() && program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The sanitizer settings of a checked run reach the project's programs too, which
// otherwise get a clean environment; no other program reads them.
void PassSanitizerOptions(std::map<std::string, std::string>& variables) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        // A value the test itself put in `environment` wins over the inherited one.
        if (value != nullptr && variables.count(name) == 0) variables[name] = value;
    }
}

// DROVIK_TEST_WRAPPER, e.g. "valgrind --error-exitcode=99 -q", runs before each of the
// project's programs, so that a checker sees inside them; its words are split at blanks.
std::vector<std::string> Wrapper() {
    std::vector<std::string> words;
    const char* wrapper = std::getenv("DROVIK_TEST_WRAPPER");
    std::string word;
    // The terminating NUL is handled like a blank, so the last word is stored before returning.
    // Runs of blanks give no empty words, and quotes have no special meaning. Without the variable
    // the result is empty.
    for (const char* c = wrapper != nullptr ? wrapper : "";; ++c) {
        if (*c != ' ' && *c != '\0') {
            word += *c;
            continue;
        }
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (*c == '\0') return words;
    }
}

// The program's standard input: /dev/null, or the pipe of a HeldInput, whose ends the
// runner keeps until the program has ended.
class StandardInput {
public:
    explicit StandardInput(const std::optional<HeldInput>& held) : held_(held) {
        if (held_ && ::pipe2(pipe_, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "cannot make the input pipe: " << std::strerror(errno);
            // Dropping the input makes AddTo fall back to /dev/null, so the program can still run
            // although the test has failed.
            held_.reset();
        }
    }
    ~StandardInput() {
        for (int end : pipe_) {
            if (end >= 0) ::close(end);
        }
    }
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    void AddTo(posix_spawn_file_actions_t& actions) const {
        if (held_) {
            // The copy at descriptor 0 survives the exec, while both original ends close there
            // because of O_CLOEXEC. The child therefore holds no write end of its own input.
            posix_spawn_file_actions_adddup2(&actions, pipe_[0], 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
    }

    // How long the runner may wait for output before the key falls due.
    long long MillisecondsUntilDue(const std::string& out, long long limit) {
        if (!held_ || given_) return limit;
        // Searches all the output so far, so an awaited text split over two reads is still found.
        // The due time is set once, at the first sighting, and later output does not move it.
        if (!due_ && out.find(held_->awaited) != std::string::npos) {
            due_ = Clock::now() + std::chrono::seconds(held_->seconds);
        }
        if (!due_) return limit;
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(*due_ - Clock::now()).count();
        // poll takes a negative timeout as "wait forever", so a key that is overdue gives 0. With
        // 1500 ms left and a limit of 1000 the result is 1000.
        return std::max(0LL, std::min(left, limit));
    }

    // Writes the key once it is due, if `pid` has not ended by then; true when written.
    bool GiveKeyWhenDue(pid_t pid) {
        if (!due_ || given_ || Clock::now() < *due_) return false;
        // Set before the checks, so there is a single attempt even when the program has ended or
        // the write fails.
        given_ = true;
        // Zeroed because waitid with WNOHANG succeeds also when nothing has ended; si_pid still
        // being 0 is what tells the two apart. WNOWAIT leaves the exit status for RunProcess to
        // collect.
        siginfo_t ended = {};
        if (::waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0) return false;
        // The read end stays open here too, so the write never meets a closed pipe.
        return ::write(pipe_[1], held_->key.data(), held_->key.size()) == static_cast<ssize_t>(held_->key.size());
    }

private:
    std::optional<HeldInput> held_;
    // Read end, then write end; -1 marks an end that was not opened and must not be closed.
    int pipe_[2] = {-1, -1};
    std::optional<Clock::time_point> due_;
    bool given_ = false;
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& workingDirectory, int timeoutSeconds,
                         const std::optional<HeldInput>& input) {
    if (IsWindowsProgram(program)) {
        return RunUnderWine(program, arguments, environment, workingDirectory, timeoutSeconds, input);
    }
    ProcessResult result;

    std::vector<std::string> argv;
    if (IsProjectProgram(program)) argv = Wrapper();
    // With the wrapper "valgrind -q" the file started is valgrind and the program's path becomes
    // its third word; without a wrapper the program is started directly.
    const std::string started = argv.empty() ? program : argv.front();
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> variables;
    const char* path = std::getenv("PATH");
    variables["PATH"] = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    // Comes after PATH so that a PATH from the test replaces the default.
    for (const auto& [name, value] : environment) variables[name] = value;
    if (IsProjectProgram(program)) PassSanitizerOptions(variables);
    std::vector<std::string> envp;
    for (const auto& [name, value] : variables) envp.push_back(name + "=" + value);
    // From here on argv and envp must not change, since a reallocation would leave these pointers
    // dangling.
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);

    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the original descriptors out of the started program, which gets its copies
    // at 1 and 2. The parent's write ends are closed right after the spawn; while one stayed open,
    // reading would not reach the end of the stream.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make pipes: " << std::strerror(errno);
        return result;
    }

    StandardInput standardInput(input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    standardInput.AddTo(actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // File actions are carried out in the child, so the test process keeps its own folder. A
    // folder that cannot be entered makes the spawn fail.
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    // Its own process group, so a timeout also ends whatever it started; default
    // signal handling, whatever the test process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group with the child's own pid as its id, which KillGroup relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    // One set serves twice: empty as the mask, so that no signal starts blocked, and then full as
    // the list of signals put back to their default handling.
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);

    pid_t pid = 0;
    const bool searchPath = started.find('/') == std::string::npos;
    // The spawn functions return the error number instead of setting errno, so the message below
    // takes its text from `spawned`.
    int spawned = searchPath
                      ? ::posix_spawnp(&pid, started.c_str(), &actions, &attributes, argvPointers.data(),
                                       envpPointers.data())
                      : ::posix_spawn(&pid, started.c_str(), &actions, &attributes, argvPointers.data(),
                                      envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ADD_FAILURE() << "cannot run " << program << " in " << workingDirectory << ": " << std::strerror(spawned);
        return result;
    }

    // A 20 s limit with a factor of 5 gives the program 100 s.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds * TimeoutFactor());
    auto remainingMilliseconds = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    };

    // Both pipes are drained together so that neither can fill up and block the child.
    struct Stream {
        int descriptor;
        std::string* sink;
    } streams[2] = {{outPipe[0], &result.out}, {errPipe[0], &result.err}};
    // Runs until both streams have ended or time is up. A stream ends when its last writer closes
    // it, so a background process that inherited it can hold this loop after the program itself is
    // gone.
    while (streams[0].descriptor >= 0 || streams[1].descriptor >= 0) {
        long long remaining = remainingMilliseconds();
        if (remaining <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd polled[2];
        int count = 0;
        for (const Stream& stream : streams) {
            // Open streams are packed at the front, so with stdout closed stderr is at index 0.
            // That is why the results below are matched by descriptor and not by position.
            if (stream.descriptor >= 0) polled[count++] = {stream.descriptor, POLLIN, 0};
        }
        // Waking at least once a second, or earlier when a key falls due, lets the loop look at
        // the deadline and the key even if the program stays silent.
        const long long wait = standardInput.MillisecondsUntilDue(result.out, std::min(remaining, 1000LL));
        int ready = ::poll(polled, static_cast<nfds_t>(count), static_cast<int>(wait));
        // Done before the results of poll are examined, because a key usually falls due on a wait
        // that brought no output.
        if (standardInput.GiveKeyWhenDue(pid)) result.keyGiven = true;
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (Stream& stream : streams) {
            if (stream.descriptor < 0) continue;
            for (int i = 0; i < count; ++i) {
                // Any event counts, not just POLLIN: a hang-up without data has to reach read,
                // whose 0 then closes the stream.
                if (polled[i].fd != stream.descriptor || polled[i].revents == 0) continue;
                char buffer[65536];
                ssize_t got = ::read(stream.descriptor, buffer, sizeof buffer);
                if (got > 0) {
                    stream.sink->append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    ::close(stream.descriptor);
                    stream.descriptor = -1;
                }
            }
        }
    }
    // Descriptors are still open here when the loop was left early, by a timeout or a failed poll.
    for (Stream& stream : streams) {
        if (stream.descriptor >= 0) ::close(stream.descriptor);
    }

    int status = 0;
    // Closed streams do not prove that the program has ended, so its exit is awaited separately,
    // checking every 5 ms against the same deadline.
    while (true) {
        if (result.timedOut) {
            KillGroup(pid);
            // This wait may block, since SIGKILL cannot be caught or ignored; it is repeated only
            // when a signal interrupts it.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for " << program << ": " << std::strerror(errno);
            return result;
        }
        if (remainingMilliseconds() <= 0) {
            result.timedOut = true;
            // Goes back to the top of the loop, where the timeout branch kills and reaps the
            // child.
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    if (WIFEXITED(status)) {
        // A program ended by a signal does not come here, so its exitCode keeps the initial -1.
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
    if (result.timedOut) {
        ADD_FAILURE() << program << " did not finish within " << timeoutSeconds * TimeoutFactor() << " s and was killed";
    }
    return result;
}

std::string AsanOptionsLeavingFaultsToTheSystem() {
    const char* options = std::getenv("ASAN_OPTIONS");
    // Appended last because the later of two settings for the same option wins. With the variable
    // unset the result is ":handle_segv=0", where the leading colon is just a separator.
    return std::string(options != nullptr ? options : "") + ":handle_segv=0";
}

}  // namespace test_support
