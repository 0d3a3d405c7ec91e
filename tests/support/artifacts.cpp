#include "tests/support/test_support.h"

namespace test_support {

std::string SimulatorLibrary() { return SIMULATOR_LIBRARY; }

std::string SimulatorDirectory() { return SIMULATOR_DIR; }

std::string SimulatorVariant(const std::string& name) {
    return std::string(SIMULATOR_VARIANTS_DIR) + "/" + name + ".so";
}

std::string ProgramPath(const std::string& name) { return std::string(PROGRAMS_DIR) + "/" + name; }

std::string NmProgram() { return NM_PROGRAM; }

}  // namespace test_support
