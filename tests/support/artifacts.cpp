#include <cstdlib>
#include <cstring>

#include "tests/support/test_support.h"

namespace test_support {

namespace {

// The Windows build when the cases run under Wine, the POSIX build otherwise.
std::string BuildDirectory(const char* posix, const std::string& windowsRelative) {
    return RunsUnderWine() ? std::string(WINDOWS_BUILD_DIR) + "/" + windowsRelative : std::string(posix);
}

}  // namespace

bool RunsUnderWine() {
    const char* runner = std::getenv("DROVIK_TEST_RUNNER");
    return runner != nullptr && std::strcmp(runner, "wine") == 0;
}

std::string SimulatorLibrary() { return SimulatorDirectory() + "/drovik.dll"; }

std::string SimulatorDirectory() { return BuildDirectory(SIMULATOR_DIR, "simulator"); }

std::string SimulatorVariant(const std::string& name) {
    return BuildDirectory(SIMULATOR_VARIANTS_DIR, "simulator/variants") + "/" + name +
           (RunsUnderWine() ? ".dll" : ".so");
}

std::string ProgramPath(const std::string& name) {
    return BuildDirectory(PROGRAMS_DIR, "bin") + "/" + name + (RunsUnderWine() ? ".exe" : "");
}

std::string NmProgram() { return NM_PROGRAM; }

std::size_t ProgramPointerSize() { return RunsUnderWine() ? 4 : sizeof(void*); }

const char kLibraryExceptionsUnderWine[] =
    "in the 32-bit Windows build an exception thrown inside the library cannot reach the program's "
    "catch-all: the library and the program each carry their own unwinder, so it ends the program";

}  // namespace test_support
