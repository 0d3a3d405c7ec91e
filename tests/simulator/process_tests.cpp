// The simulator as a program meets it: loaded by its bare Windows name, fresh in
// every process, steered and recorded through the environment.
#include "tests/support/test_support.h"

namespace simulator_tests {
namespace {

using test_support::RunProcess;

TEST(SimulatorInAProcess, LoadsByTheBareNameThroughTheLibraryPath) {
    test_support::Workspace workspace;
    auto environment = workspace.Environment();
    environment["LD_LIBRARY_PATH"] = test_support::SimulatorDirectory();
    workspace.WriteScenario("answer[1].responseCode=01\n");

    for (int run = 0; run < 2; ++run) {
        auto result = RunProcess(SIMULATOR_PROBE, {"drovik.dll"}, environment, workspace.Path("work"));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Each process counts its operation calls from one.
        EXPECT_EQ(result.out, "version=2 result=0 responseCode=01\n");
    }
    EXPECT_EQ(workspace.SimulatorCalls(),
              (std::vector<std::string>{"GetLumbaVersion", "ProcessOwFull length=3019", "GetLumbaVersion",
                                        "ProcessOwFull length=3019"}));
    EXPECT_TRUE(workspace.Exists("record/004-ProcessOwFull.bin"));
    EXPECT_TRUE(test_support::BytesEqual(test_support::Cp1251("ЧЕК\r\nОПЛАТА\r\nСУММА: 2500\r\nОДОБРЕНО\r\n"),
                                         workspace.ReadFile("work/cheque.txt")));
}

TEST(SimulatorInAProcess, IsNotFoundWithoutTheLibraryPath) {
    test_support::Workspace workspace;
    auto result = RunProcess(SIMULATOR_PROBE, {"drovik.dll"}, workspace.Environment(), workspace.Path("work"));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(workspace.SimulatorCalls().empty());
}

}  // namespace
}  // namespace simulator_tests
