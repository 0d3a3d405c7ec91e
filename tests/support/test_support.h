// Support for tests that run the project's programs as processes against the
// payment-library simulator: a throw-away workspace, a process runner, the paths of
// built artifacts and byte-string helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// ---- Built artifacts -------------------------------------------------------------

// DROVIK_TEST_RUNNER=wine (or DROVIK_TEST_CONVENTION=stdcall, below): the paths below
// name a Windows build, and RunProcess starts its programs under Wine
// (tests/support/wine_runner.h).
bool RunsUnderWine();
// Which Windows build runs under Wine: "x86" (32-bit) or "x64". DROVIK_WINE_BUILD
// when set, else what scripts/choose-wine-build.sh found this machine's Wine runs
// (build-wine/windows-build), else "x86".
std::string WineBuild();

// DROVIK_TEST_CONVENTION=stdcall: the cases run under Wine, and the simulator is its
// stdcall build, a 32-bit DLL in <32-bit Windows build>/simulator/stdcall. Where Wine
// does not run the 32-bit programs, a test program asked for it ends before its first
// case with kSkipExitCode.
bool StdcallLibraryAsked();
constexpr int kSkipExitCode = 77;

std::string SimulatorLibrary();                         // <build>/simulator/drovik.dll
std::string SimulatorDirectory();                       // <build>/simulator
std::string SimulatorVariant(const std::string& name);  // <build>/simulator/variants/<name>.so or .dll
// Executables of the project: <build>/bin/<name>, or <name>.exe in the Windows build.
std::string ProgramPath(const std::string& name);
std::string NmProgram();
// The pointer width of the programs under test: 4 in the 32-bit Windows build.
std::size_t ProgramPointerSize();

// A program of a Windows build, built or not: <build-windows or build-windows-x64>/bin/
// <name>.exe for the build "x86" or "x64".
std::string WindowsProgramPath(const std::string& build, const std::string& name);

// ---- Windows program files -------------------------------------------------------

// A Windows program file (PE) as the tests read it back.
class PeFile {
public:
    explicit PeFile(const std::string& path);

    // It starts as a PE file does: "MZ", and "PE\0\0" where that header points.
    bool Valid() const { return valid_; }
    // 0x14c for Intel 80386, 0x8664 for x86-64; 0 when not valid.
    std::uint16_t Machine() const;
    // 0x10b for PE32, 0x20b for PE32+; 0 when not valid.
    std::uint16_t OptionalHeaderMagic() const;
    // The bytes of the resource of numeric type and id, in its first language; none
    // when the file holds no such resource.
    std::optional<std::string> Resource(std::uint32_t type, std::uint32_t id) const;

private:
    std::uint32_t Number(std::size_t at, int width) const;  // little-endian; throws std::out_of_range past the end
    std::size_t Offset(std::uint32_t address) const;
    std::uint16_t HeaderField(std::size_t at) const;  // 0 past the end
    std::uint32_t DirectoryEntry(std::size_t directory, std::uint32_t id) const;

    std::string bytes_;
    std::size_t header_ = 0;
    bool valid_ = false;
};

// ---- Workspace -------------------------------------------------------------------

// A fresh folder under /tmp, removed with everything in it when the object goes:
//   registry/  the programs' REGISTRY_DIR
//   work/      their working directory
//   exchange/  files exchanged with them
//   record/    what the simulator records (DROVIK_SIM_RECORD_DIR)
//   scenario.txt  the simulator's scenario (DROVIK_SIM_SCENARIO), written on demand
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const;

    // Creates missing parent folders; writes exactly `bytes`.
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    // Exact bytes; fails the test (and returns "") when the file is missing.
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

    // keyPath under HKEY_LOCAL_MACHINE with backslashes, e.g.
    // "software\\Valto\\Drovik Auth Library"; bytes exactly as stored, so a text
    // value carries its terminating NUL only if the caller puts it there.
    void SetRegistryValue(const std::string& keyPath, const std::string& valueName,
                          const std::string& bytes) const;
    // The file behind a registry value, relative to the workspace.
    std::string RegistryValueFile(const std::string& keyPath, const std::string& valueName) const;
    // A text value under the payment library's settings key, NUL-terminated.
    void SetLibrarySetting(const std::string& valueName, const std::string& text) const;

    std::string ScenarioPath() const;
    std::string RecordDirectory() const;
    void WriteScenario(const std::string& text) const;
    // Lines of record/calls.log, empty when nothing was recorded.
    std::vector<std::string> SimulatorCalls() const;
    // record/<NNN>-<entry>.bin; fails the test when missing.
    std::string SimulatorRecord(int sequence, const std::string& entry) const;

    // REGISTRY_DIR, DROVIK_SIM_SCENARIO and DROVIK_SIM_RECORD_DIR pointing here.
    std::map<std::string, std::string> Environment() const;

private:
    std::string root_;
};

// ---- Processes -------------------------------------------------------------------

struct ProcessResult {
    int exitCode = -1;      // the 8-bit exit status (a program's -1 reads 255); -1 if it did not exit
    bool signaled = false;  // ended by a signal (a crash, or killed on timeout)
    int signal = 0;
    bool timedOut = false;
    std::string out;        // everything written to stdout
    std::string err;        // everything written to stderr
    bool keyGiven = false;  // a HeldInput's key was written: the program still ran when it fell due
};

// Standard input as a pipe that stays open for the whole run, so that a program
// reading it waits. Once standard output holds `awaited` and the program has gone on
// running `seconds` longer, `key` is written to it; a program that ends before gets
// nothing.
struct HeldInput {
    std::string awaited;
    int seconds = 0;
    std::string key;
};

// Runs `program` (a path, or a name looked up in PATH) with stdin from /dev/null, or
// `input`, in `workingDirectory`; one of the project's Windows programs runs under Wine.
// The environment holds PATH (the test's own unless given) and `environment`, nothing
// else. A program still running after `timeoutSeconds` is killed with its process
// group and the test fails.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& workingDirectory, int timeoutSeconds = 20,
                         const std::optional<HeldInput>& input = std::nullopt);

// ASAN_OPTIONS under which a fault ends a program by its signal, as in a build
// without AddressSanitizer, which would report it and exit with a code instead.
std::string AsanOptionsLeavingFaultsToTheSystem();

// ---- Bytes -----------------------------------------------------------------------

std::string Bytes(std::initializer_list<int> values);
// "d7 c5 ca" or "d7c5ca"; blanks are ignored.
std::string FromHex(const std::string& hex);
// `text` cut to `width` and NUL-padded to it, as a record's text field holds it.
std::string Padded(const std::string& text, std::size_t width);
// UTF-8 text in code page 1251.
std::string Cp1251(const std::string& utf8);
// UTF-8 text in code page 866.
std::string Cp866(const std::string& utf8);
// Printable form: ASCII as is, other bytes as \xNN, plus \0 \r \n \t \\ \".
std::string Escaped(const std::string& bytes);
// The text of the quoted string whose opening quote stands at `at`, with the escapes
// \r \n \t \xNN and \<char> undone; `at` ends after the closing quote.
std::string ReadQuoted(const std::string& line, std::size_t& at);
// EXPECT_TRUE(BytesEqual(expected, actual)) prints both and the first difference.
::testing::AssertionResult BytesEqual(const std::string& expected, const std::string& actual);

}  // namespace test_support
