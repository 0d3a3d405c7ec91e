/*
 * Chooses the libraries and programs that the tests load or run, combining environment variables
 * with directories fixed at compile time. The path functions ask RunsUnderWine for the platform
 * and WineBuild for the 32-bit or 64-bit Windows build. Asking for the stdcall library also counts
 * as running under Wine. A check registered before the tests start ends the run with a skip code
 * if that library cannot be used.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/test_support.h"

namespace test_support {

namespace {

std::string WindowsBuildDirectory() {
    return WineBuild() == "x64" ? WINDOWS_X64_BUILD_DIR : WINDOWS_BUILD_DIR;
}

// The Windows build when the cases run under Wine, the POSIX build otherwise.
std::string BuildDirectory(const char* posix, const std::string& windowsRelative) {
    return RunsUnderWine() ? WindowsBuildDirectory() + "/" + windowsRelative : std::string(posix);
}

// Before any case, so that none runs a program that cannot load the library.
class StdcallLibraryCheck : public ::testing::Environment {
public:
    // Exits the whole process, so no test runs and the caller sees kSkipExitCode, not a pass.
    void SetUp() override {
        if (!StdcallLibraryAsked() || WineBuild() == "x86") return;
        std::printf("Skipped: the stdcall simulator is a 32-bit Windows DLL, and the Wine cases run the "
                    "32-bit programs only where this machine's Wine runs 32-bit code (scripts/choose-wine-build.sh)\n");
        std::fflush(stdout);
        std::exit(kSkipExitCode);
    }
};

// Initialised before main, so the check is registered before googletest starts. Googletest owns
// the object and deletes it.
[[maybe_unused]] ::testing::Environment* const stdcallLibraryCheck =
    ::testing::AddGlobalTestEnvironment(new StdcallLibraryCheck);

}  // namespace

bool RunsUnderWine() {
    const char* runner = std::getenv("DROVIK_TEST_RUNNER");
    return (runner != nullptr && std::strcmp(runner, "wine") == 0) || StdcallLibraryAsked();
}

// A non-empty variable wins over the windows-build file. A missing or empty file leaves `chosen`
// empty, which gives x86.
std::string WineBuild() {
    const char* forced = std::getenv("DROVIK_WINE_BUILD");
    if (forced != nullptr && *forced != '\0') return forced;
    std::string chosen;
    std::ifstream(std::string(WINE_DIR) + "/windows-build") >> chosen;
    return chosen.empty() ? "x86" : chosen;
}

std::string SimulatorLibrary() { return SimulatorDirectory() + "/drovik.dll"; }

bool StdcallLibraryAsked() {
    const char* convention = std::getenv("DROVIK_TEST_CONVENTION");
    return convention != nullptr && std::strcmp(convention, "stdcall") == 0;
}

std::string SimulatorDirectory() {
    // Taken from the 32-bit directory whatever WineBuild says, since the stdcall library is
    // 32-bit.
    if (StdcallLibraryAsked()) return std::string(WINDOWS_BUILD_DIR) + "/simulator/stdcall";
    return BuildDirectory(SIMULATOR_DIR, "simulator");
}

std::string SimulatorVariant(const std::string& name) {
    return BuildDirectory(SIMULATOR_VARIANTS_DIR, "simulator/variants") + "/" + name +
           (RunsUnderWine() ? ".dll" : ".so");
}

std::string ProgramPath(const std::string& name) {
    return BuildDirectory(PROGRAMS_DIR, "bin") + "/" + name + (RunsUnderWine() ? ".exe" : "");
}

std::string WindowsProgramPath(const std::string& build, const std::string& name) {
    return std::string(build == "x64" ? WINDOWS_X64_BUILD_DIR : WINDOWS_BUILD_DIR) + "/bin/" + name + ".exe";
}

std::string NmProgram() { return NM_PROGRAM; }

// Under Wine the programs may have another pointer size than this test process, so sizeof(void*)
// serves only for the POSIX build.
std::size_t ProgramPointerSize() {
    if (!RunsUnderWine()) return sizeof(void*);
    return WineBuild() == "x64" ? 8 : 4;
}

}  // namespace test_support
