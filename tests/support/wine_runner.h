// Runs the project's Windows programs under Wine in place of the POSIX ones, so that
// one set of process cases checks both builds. Chosen by DROVIK_TEST_RUNNER=wine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace test_support {

// The 32-bit Windows program under Wine: the workspace's registry (REGISTRY_DIR in
// `environment`) is copied into the prefix's 32-bit view first; what reaches standard
// error is the message boxes, one "caption: text" line each, as the POSIX layer
// writes them; an abort or an unhandled exception counts as ended by a signal.
ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::string& workingDirectory, int timeoutSeconds);

// The registry folders under REGISTRY_DIR as a REGEDIT4 file for the 32-bit view,
// replacing the payment library's vendor key.
std::string RegistryImport(const std::string& registryDirectory);

// The variables build-wine/env.sh exports (scripts/setup-wine.sh) and a Russian
// locale (kRussianLocale); none when Wine is not set up.
std::map<std::string, std::string> WineSettings();
extern const char kRussianLocale[];

// One MessageBoxA call in Wine's relay trace, e.g.
//   Call user32.MessageBoxA(00020094,14002a0e4 "Configuration saved",14002a0e1 "OK",00000040)
// with the texts unescaped and the type as the trace writes it ("00000040").
struct MessageBoxCall {
    std::string text;
    std::string caption;  // "Error" when NULL, as Windows shows it
    std::string type;
};
std::vector<MessageBoxCall> MessageBoxCalls(const std::string& relayTrace);
// The same as "caption: text" lines.
std::string MessageBoxesFromRelay(const std::string& relayTrace);

// A name or text in quotes as a registry file writes it: " and \ escaped.
std::string QuotedRegName(const std::string& name);

// Runs `command` (a Wine program and its arguments) with standard output discarded and
// standard error in `errorLog`. Wine's server and the services that the first program
// of a session starts outlive it and would hold a pipe of ours open for seconds.
ProcessResult RunWithoutPipes(const std::vector<std::string>& command,
                              const std::map<std::string, std::string>& environment,
                              const std::string& workingDirectory, const std::string& errorLog, int timeoutSeconds);

// Starts the Windows program `program` under Wine as a cash register's CreateProcessA
// call does, with exactly `commandLine` (its own name included), through start_exact
// of tests/windows; with `heldOpen`, that file stays open meanwhile, shared for
// reading, writing and deletion. The exit code is the program's.
ProcessResult RunWithCommandLine(const std::string& program, const std::string& commandLine,
                                 const std::map<std::string, std::string>& environment,
                                 const std::string& workingDirectory, const std::string& heldOpen = "");

// "/a/b" as the Windows path "Z:\a\b" (Wine's drive Z: is the root folder).
std::string WindowsPath(const std::string& posixPath);

}  // namespace test_support
