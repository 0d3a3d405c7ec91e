// Runs a piece of a test in a forked child, for what must not touch the test process:
// its standard streams, its terminal, its user.
#pragma once

#include <functional>
#include <string>

struct ChildOutcome {
    int exitCode;  // -1 when the child did not exit by itself
    std::string out;
    std::string err;
};

// The child's standard output and error go to files that the outcome gives back; the
// body's result is the exit code. A child still running after 10 seconds is killed.
ChildOutcome RunInChild(const std::function<int()>& body);

// Exit code of a child that could not give up root.
constexpr int kCannotDropPrivileges = 125;

// As RunInChild, but the body runs as an unprivileged user: root passes every
// permission bit, so "access denied" can only be seen without it.
ChildOutcome RunUnprivileged(const std::function<int()>& body);
