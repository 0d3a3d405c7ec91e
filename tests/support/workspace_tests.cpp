/*
 * Checks Workspace against the real file system, then the byte helpers these tests compare with.
 * Each Workspace test makes its own instance, so none depends on files left by another. What one
 * method writes is mostly read back through another, with the expected path spelled out in the
 * test, which pins the layout on disk as well as the bytes.
 */
#include <gtest/gtest-spi.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace test_support {
namespace {

TEST(Workspace, MakesItsFoldersAndRemovesEverythingWhenDone) {
    std::string root;
    {
        // The inner scope runs the destructors before the last check; root is a copy that outlives
        // them.
        Workspace workspace;
        root = workspace.Root();
        EXPECT_EQ(root.rfind("/tmp/", 0), 0u);
        for (const char* folder : {"registry", "work", "exchange", "record"}) {
            EXPECT_TRUE(std::filesystem::is_directory(workspace.Path(folder))) << folder;
        }
        workspace.WriteFile("exchange/deep/inside/file.bin", "x");
        // Made while the first still exists, so the two names must differ.
        Workspace other;
        EXPECT_NE(other.Root(), root);
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(Workspace, WritesAndReadsExactBytes) {
    Workspace workspace;
    // NULs, a CR LF pair and 0xFF would show up text translation or a cut at the first NUL.
    const std::string bytes = Bytes({0, 'a', '\r', '\n', 0xFF, 0});
    workspace.WriteFile("work/data.bin", bytes);
    EXPECT_TRUE(BytesEqual(bytes, workspace.ReadFile("work/data.bin")));
    // Shorter than before, so leftovers of the old six bytes would show.
    workspace.WriteFile("work/data.bin", "z");
    EXPECT_EQ(workspace.ReadFile("work/data.bin"), "z");
    EXPECT_TRUE(workspace.Exists("work/data.bin"));
    EXPECT_FALSE(workspace.Exists("work/other.bin"));
}

TEST(Workspace, ReadingAMissingFileFailsTheTest) {
    Workspace workspace;
    ::testing::TestPartResultArray failures;
    // Declared outside the block because the reporter must be gone before the checks: while it
    // lives, failures on this thread go to the array and not to this test.
    std::string read;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        read = workspace.ReadFile("work/missing.txt");
    }
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(read, "");
}

TEST(Workspace, StoresRegistryValuesAsFilesUnderTheKeyFolders) {
    Workspace workspace;
    // The length 9 counts the eight characters of the path and its NUL, which a plain literal
    // would lose.
    workspace.SetRegistryValue("software\\Valto\\Drovik Auth Library", "LibraryPath", std::string("C:\\x.dll\0", 9));
    EXPECT_TRUE(BytesEqual(std::string("C:\\x.dll\0", 9),
                           workspace.ReadFile("registry/HKEY_LOCAL_MACHINE/software/Valto/Drovik Auth Library/LibraryPath")));
    workspace.SetLibrarySetting("Timeout", "30");
    EXPECT_TRUE(BytesEqual(Bytes({'3', '0', 0}),
                           workspace.ReadFile("registry/HKEY_LOCAL_MACHINE/software/Valto/Drovik Auth Library/Timeout")));
}

TEST(Workspace, EnvironmentPointsTheProgramsAndTheSimulatorInside) {
    Workspace workspace;
    EXPECT_EQ(workspace.Environment(), (std::map<std::string, std::string>{
                                           {"REGISTRY_DIR", workspace.Root() + "/registry"},
                                           {"DROVIK_SIM_SCENARIO", workspace.Root() + "/scenario.txt"},
                                           {"DROVIK_SIM_RECORD_DIR", workspace.Root() + "/record"},
                                       }));
}

TEST(Workspace, ReadsTheSimulatorRecord) {
    Workspace workspace;
    EXPECT_TRUE(workspace.SimulatorCalls().empty());
    // The newline at the end must not produce a third, empty entry.
    workspace.WriteFile("record/calls.log", "GetLumbaVersion\nProcessOwFull length=3019\n");
    workspace.WriteFile("record/002-ProcessOwFull.bin", Bytes({1, 0, 2}));
    EXPECT_EQ(workspace.SimulatorCalls(), (std::vector<std::string>{"GetLumbaVersion", "ProcessOwFull length=3019"}));
    EXPECT_TRUE(BytesEqual(Bytes({1, 0, 2}), workspace.SimulatorRecord(2, "ProcessOwFull")));
}

TEST(Bytes, HelpersMakeTheBytesTheyName) {
    EXPECT_EQ(FromHex("d7 c5ca"), Bytes({0xD7, 0xC5, 0xCA}));
    EXPECT_EQ(Padded("ab", 4), std::string("ab\0\0", 4));
    EXPECT_EQ(Padded("abcdef", 4), "abcd");
    EXPECT_EQ(Cp1251("ЧЕК ok"), Bytes({0xD7, 0xC5, 0xCA, ' ', 'o', 'k'}));
    EXPECT_EQ(Escaped(Bytes({'a', 0, '\r', '\n', 0xD7, '"'})), "a\\0\\r\\n\\xD7\\\"");
    ::testing::AssertionResult differs = BytesEqual("abc", "abd");
    EXPECT_FALSE(differs);
    // Offsets count from 0: "abc" and "abd" first differ at 2.
    EXPECT_NE(std::string(differs.message()).find("offset 2"), std::string::npos);
}

}  // namespace
}  // namespace test_support
