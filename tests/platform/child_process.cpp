/*
 * Forks to run a function apart from the test process and collects its output in temporary files,
 * which the parent can read after the child has ended without a full pipe blocking it.
 */
#include "child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr uid_t kNobody = 65534;

std::string ReadAllOf(FILE* file) {
    std::string text;
    // The child shares this file's offset and leaves it at the end of its output.
    rewind(file);
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, count);
    }
    fclose(file);
    return text;
}

bool DropPrivileges() {
    if (geteuid() != 0) {
        return true;
    }
    // The groups go first, since after setuid the process no longer has the right to change them.
    setgroups(0, nullptr);
    return setgid(kNobody) == 0 && setuid(kNobody) == 0 && geteuid() == kNobody;
}

}  // namespace

ChildOutcome RunInChild(const std::function<int()>& body) {
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    // Whatever the test process still holds in its buffers must not be written twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(10);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        int code = body();
        fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A failed fork and a child ended by a signal, such as the alarm's, both give -1.
    int exitCode = child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {exitCode, ReadAllOf(out), ReadAllOf(err)};
}

ChildOutcome RunUnprivileged(const std::function<int()>& body) {
    return RunInChild([&body] { return DropPrivileges() ? body() : kCannotDropPrivileges; });
}
