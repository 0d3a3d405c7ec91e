// The Windows programs as built files: the width each build is for, and the
// application manifest each carries. Every program runs as the user who starts it, so
// Windows does not redirect its files and settings to that user's private copies; only
// LumbaConfig declares itself DPI-aware, since in Ostrel and Fenwa the windows are the
// library's, which Windows scales only in a program that is not; and none names the
// Windows versions it supports, which would change what the library's version queries
// answer.
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using test_support::PeFile;

namespace {

constexpr std::uint32_t kManifestType = 24;  // RT_MANIFEST
constexpr std::uint32_t kProgramManifestId = 1;

const char* const kPrograms[] = {"Ostrel", "Fenwa", "LumbaConfig"};

struct Build {
    const char* name;
    std::uint16_t machine;
    std::uint16_t optionalHeaderMagic;
};
const Build kBuilds[] = {
    {"x86", 0x14c, 0x10b},   // PE32, Intel 80386
    {"x64", 0x8664, 0x20b},  // PE32+, x86-64
};

bool IsFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct Program {
    Build build;
    std::string name;
    std::string path;
};

// Every program of every Windows build that was made; a build made must hold them all.
std::vector<Program> BuiltPrograms() {
    std::vector<Program> programs;
    for (const Build& build : kBuilds) {
        const std::string any = test_support::WindowsProgramPath(build.name, "Fenwa");
        if (!IsFolder(any.substr(0, any.rfind('/')))) continue;
        for (const char* name : kPrograms) {
            programs.push_back({build, name, test_support::WindowsProgramPath(build.name, name)});
        }
    }
    return programs;
}

constexpr char kNoBuild[] = "no Windows build (scripts/build-windows.sh makes them)";

TEST(WindowsPrograms, EachBuildIsForItsMachine) {
    const std::vector<Program> programs = BuiltPrograms();
    if (programs.empty()) GTEST_SKIP() << kNoBuild;
    for (const Program& program : programs) {
        SCOPED_TRACE(program.path);
        const PeFile file(program.path);
        ASSERT_TRUE(file.Valid());
        EXPECT_EQ(program.build.machine, file.Machine());
        EXPECT_EQ(program.build.optionalHeaderMagic, file.OptionalHeaderMagic());
    }
}

// The names of the elements in the order they open; declarations and comments are left out.
std::vector<std::string> ElementNames(const std::string& xml) {
    std::vector<std::string> names;
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        if (at + 1 == xml.size() || std::string("?!/").find(xml[at + 1]) != std::string::npos) continue;
        const std::size_t end = xml.find_first_of(" \t\r\n/>", at + 1);
        names.push_back(xml.substr(at + 1, end - at - 1));
    }
    return names;
}

constexpr char kAsInvoker[] = "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>";
constexpr char kDpiAware[] =
    "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>";

struct ManifestCase {
    const char* program;
    std::vector<std::string> elements;
    std::vector<std::string> statements;
};

TEST(WindowsPrograms, EachCarriesItsOwnManifestAndNothingMore) {
    const std::vector<std::string> executionLevel = {"assembly", "trustInfo", "security", "requestedPrivileges",
                                                     "requestedExecutionLevel"};
    std::vector<std::string> executionLevelAndDpiAwareness = executionLevel;
    executionLevelAndDpiAwareness.insert(executionLevelAndDpiAwareness.end(),
                                         {"application", "windowsSettings", "dpiAware"});
    const ManifestCase kCases[] = {
        {"Ostrel", executionLevel, {kAsInvoker}},
        {"Fenwa", executionLevel, {kAsInvoker}},
        {"LumbaConfig", executionLevelAndDpiAwareness, {kAsInvoker, kDpiAware}},
    };
    const std::vector<Program> programs = BuiltPrograms();
    if (programs.empty()) GTEST_SKIP() << kNoBuild;
    for (const Program& program : programs) {
        SCOPED_TRACE(program.path);
        const std::optional<std::string> manifest = PeFile(program.path).Resource(kManifestType, kProgramManifestId);
        ASSERT_TRUE(manifest.has_value()) << "no manifest resource";
        const ManifestCase* expected = std::find_if(std::begin(kCases), std::end(kCases),
                                                    [&](const ManifestCase& c) { return program.name == c.program; });
        ASSERT_NE(std::end(kCases), expected);
        EXPECT_EQ(expected->elements, ElementNames(*manifest)) << *manifest;
        for (const std::string& statement : expected->statements) {
            EXPECT_NE(std::string::npos, manifest->find(statement)) << statement << "\nin\n" << *manifest;
        }
    }
}

}  // namespace
