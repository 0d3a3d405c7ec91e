// A virtual X display (Xvfb) and xdotool on it, for the tests that show LumbaConfig's
// dialogs and drive them as a person would.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace screen {

// The first executable `name` in PATH, or "" when there is none.
std::string FindProgram(const std::string& name);

// What a test needs to show and drive windows and this machine lacks, or "".
std::string MissingTools();

// An Xvfb server on a display number it finds free itself.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { Stop(); }

    bool Start(std::string& error);
    void Stop();
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// xdotool on one display; a call that fails fails the test.
class Xdotool {
public:
    Xdotool(const VirtualDisplay& display, std::string workingDirectory)
        : display_(display), workingDirectory_(std::move(workingDirectory)) {}

    test_support::ProcessResult Try(const std::vector<std::string>& arguments, int timeoutSeconds = 10) const;
    void Run(const std::vector<std::string>& arguments) const;
    void Focus(const std::string& window) const { Run({"windowfocus", "--sync", window}); }
    void Keys(const std::string& window, const std::vector<std::string>& keys) const;
    void Type(const std::string& text) const { Run({"type", "--delay", "5", text}); }
    void Click(const std::string& window, int x, int y, int button = 1) const;
    // The first visible window whose whole name is `name`, or "" when none shows within
    // `seconds`.
    std::string WaitForWindow(const std::string& name, int seconds) const;

private:
    const VirtualDisplay& display_;
    std::string workingDirectory_;
};

}  // namespace screen
