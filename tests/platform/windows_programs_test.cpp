// The Windows programs as built files: the width each build is for, and the
// application manifest each carries, so that Windows runs them as the user who starts
// them, without redirecting their files and settings to that user's private copies.
#include <sys/stat.h>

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
    std::string path;
};

// Every program of every Windows build that was made; a build made must hold them all.
std::vector<Program> BuiltPrograms() {
    std::vector<Program> programs;
    for (const Build& build : kBuilds) {
        const std::string any = test_support::WindowsProgramPath(build.name, "Fenwa");
        if (!IsFolder(any.substr(0, any.rfind('/')))) continue;
        for (const char* name : kPrograms) programs.push_back({build, test_support::WindowsProgramPath(build.name, name)});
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

TEST(WindowsPrograms, EachCarriesTheManifestToRunAsInvokerOnEveryWindowsVersion) {
    const char* const kStatements[] = {
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>",  // Vista
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10 and 11
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
    };
    const std::vector<Program> programs = BuiltPrograms();
    if (programs.empty()) GTEST_SKIP() << kNoBuild;
    for (const Program& program : programs) {
        SCOPED_TRACE(program.path);
        const std::optional<std::string> manifest = PeFile(program.path).Resource(kManifestType, kProgramManifestId);
        ASSERT_TRUE(manifest.has_value()) << "no manifest resource";
        for (const char* statement : kStatements) {
            EXPECT_NE(std::string::npos, manifest->find(statement)) << statement << "\nin\n" << *manifest;
        }
    }
}

}  // namespace
