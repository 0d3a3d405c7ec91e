// Runs the project's Windows programs under Wine in place of the POSIX ones, so that
// one set of process cases checks both builds. Chosen by DROVIK_TEST_RUNNER=wine.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace test_support {

// The Windows program under Wine: the workspace's registry (REGISTRY_DIR in
// `environment`) is copied into the prefix's 32-bit view first (if that fails, the case
// fails and the program does not run); what reaches standard error is the message
// boxes, one "caption: text" line each, as the POSIX layer writes them; an abort or an
// unhandled exception counts as ended by a signal.
ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::string& workingDirectory, int timeoutSeconds,
                           const std::optional<HeldInput>& input);

// What an import does to a prefix's registry: it removes each key of `removed` with all
// below it, then makes each key of `keys` with the values given (none: an empty key).
// A key is named from its root ("HKEY_LOCAL_MACHINE\\Software\\..."); a value's content
// is written as a REGEDIT4 file holds it, "hex(<type>):<bytes>" (e.g. "hex(1):41,00" for
// the text "A").
struct RegistryChanges {
    std::vector<std::string> removed;
    std::map<std::string, std::map<std::string, std::string>> keys;

    // `key` gets the text value `name`, NUL-terminated.
    void SetText(const std::string& key, const std::string& name, const std::string& text);
    // As a REGEDIT4 file, the removals first.
    std::string File() const;
};

// The registry folders under REGISTRY_DIR as changes for the 32-bit view, replacing the
// payment library's vendor key.
RegistryChanges RegistryImport(const std::string& registryDirectory);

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

// Wine's own lines in a program's standard error: all but the relay and loader traces,
// which follow a thread number ("0058:Call ...", "0058:Ret  ...", "0058:trace:relay:...",
// "0058:Starting thread proc ...").
std::string WinesOwnOutput(const std::string& trace);

// A name or text in quotes as a registry file writes it: " and \ escaped.
std::string QuotedRegName(const std::string& name);

// Runs `command` (a Wine program and its arguments) with its standard output and
// standard error in `log`. Wine's services, which the first program of a server's
// session starts, outlive it and would hold a pipe of ours open.
ProcessResult RunWithoutPipes(const std::vector<std::string>& command,
                              const std::map<std::string, std::string>& environment,
                              const std::string& workingDirectory, const std::string& log, int timeoutSeconds);

// The command that runs `program` (a Windows program and its arguments) under Wine: the
// loader named by WINELOADER in `variables`, under `setarch -R`. The loader sits at a
// fixed address without Wine's preloader, and a heap the kernel placed at random above it
// now and then takes an address Wine must map ("failed to map the shared user data").
std::vector<std::string> WineCommand(const std::map<std::string, std::string>& variables,
                                     const std::vector<std::string>& program);

// Wine's own program `file` below the prefix's drive_c/windows (e.g. "system32/reg.exe"),
// to be run by that path: a bare name such as "reg" would be started through start.exe,
// a second process whose faults would become the case's.
std::string WineProgramInPrefix(const std::string& prefix, const std::string& file);

// The server of the prefix WINEPREFIX in `variables` (Wine's settings, and whatever its
// processes should see, e.g. DISPLAY), through scripts/wine-server.sh, the only way the
// tests start one: its standard error goes to <prefix>.server.log. Start leaves a
// running server alone; stop ends it and waits until no process of the prefix runs.
// A failure fails the case with what the script and Wine wrote; start returns false then.
bool StartWineServer(const std::map<std::string, std::string>& variables);
void StopWineServer(const std::map<std::string, std::string>& variables);

// Makes `changes` in the prefix of `variables` with reg.exe's import (whose exit code
// says whether it read the file, unlike regedit's), through the file `importFile`, and
// reads them back (tests/windows/registry_tree): every value written, and below each
// key removed nothing but what was written. An import that did not take whole fails the
// case with what was meant and what was found, or with what Wine wrote (and returns
// false). The server must run.
bool ImportIntoRegistry(const RegistryChanges& changes, const std::string& importFile,
                        const std::map<std::string, std::string>& variables);

// The system's text for the error `code` in the prefix of `variables`, as FormatMessageA
// gives it for the user's default language (tests/windows/system_message); a failure
// fails the case and gives nothing. The server must run.
std::optional<std::string> SystemMessage(unsigned code, const std::map<std::string, std::string>& variables);

// A case that fails also shows what the Wine servers of both prefixes wrote to their
// logs while it ran (a listener the test support registers in every test program).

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
