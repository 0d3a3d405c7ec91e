// The platform's exception guard around calls into the payment-library simulator, as
// the programs use it: what it takes, what still ends the process, and that it can be
// used again afterwards. Under Wine the simulator throws as a library built with
// Microsoft's compiler does.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/wine_runner.h"

using namespace test_support;

namespace {

class ExceptionGuard : public ::testing::Test {
protected:
    ProcessResult Probe(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {RunsUnderWine() ? WindowsPath(SimulatorLibrary()) : SimulatorLibrary()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        auto environment = workspace.Environment();
        environment["ASAN_OPTIONS"] = AsanOptionsLeavingFaultsToTheSystem();
        ProcessResult result = RunProcess(ProgramPath("exception_guard_probe"), all, environment, workspace.Path("work"));
        result.out = ProbeLines(result.out);
        return result;
    }

    // The probe's own lines, without the CR of a Windows program's line ends and
    // without the crash report that Wine's debugger writes to the same stream.
    static std::string ProbeLines(const std::string& out) {
        std::istringstream lines(out);
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == "caught" || line == "returned" || line == "end" || line == "the callback returned") {
                kept += line + "\n";
            }
        }
        return kept;
    }

    Workspace workspace;
};

TEST_F(ExceptionGuard, TakesAnExceptionOfTheLibraryEachTime) {
    workspace.WriteScenario("ProcessOwFull.throw=1\n");
    ProcessResult result = Probe({"library"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("caught\ncaught\nend\n", result.out);
    EXPECT_EQ((std::vector<std::string>{"ProcessOwFull length=3019", "ProcessOwFull length=3019"}),
              workspace.SimulatorCalls());
}

TEST_F(ExceptionGuard, ANormalReturnIsNoException) {
    ProcessResult result = Probe({"library"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("returned\nreturned\nend\n", result.out);
}

TEST_F(ExceptionGuard, TakesAnExceptionOfTheGuardedCodeItself) {
    ProcessResult result = Probe({"own"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("caught\ncaught\nend\n", result.out);
}

// The callback's exception leaves the library's call through its frames: the library
// neither records what the callback returned nor answers.
TEST_F(ExceptionGuard, AnExceptionOfACallbackReachesTheGuardThroughTheLibrary) {
    workspace.WriteScenario("basket.call=ProcessOwFull\n");
    ProcessResult result = Probe({"callback"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("caught\ncaught\nend\n", result.out);
    EXPECT_EQ((std::vector<std::string>{"SetBasketOfGoodsCB", "ProcessOwFull length=3019", "ProcessOwFull length=3019"}),
              workspace.SimulatorCalls());
    EXPECT_FALSE(workspace.Exists("work/cheque.txt"));
}

// Nothing of a guard stays behind once it has returned, after a caught exception or not.
TEST_F(ExceptionGuard, AnExceptionAfterTheGuardsEndsTheProcess) {
    struct Case {
        const char* scenario;
        const char* guarded;
    };
    for (const Case& run : {Case{"ProcessOwFull[3].throw=1\n", "returned\nreturned\n"},
                            Case{"ProcessOwFull.throw=1\n", "caught\ncaught\n"}}) {
        SCOPED_TRACE(run.scenario);
        workspace.WriteScenario(run.scenario);
        ProcessResult result = Probe({"library", "unguarded"});

        EXPECT_TRUE(result.signaled);
        EXPECT_EQ(run.guarded, result.out);
    }
}

TEST_F(ExceptionGuard, AFaultInTheLibraryEndsTheProcess) {
    workspace.WriteScenario("ProcessOwFull.fault=1\n");
    ProcessResult result = Probe({"fault"});

    EXPECT_TRUE(result.signaled);
    EXPECT_EQ("", result.out);
    EXPECT_EQ((std::vector<std::string>{"ProcessOwFull length=3019"}), workspace.SimulatorCalls());
}

}  // namespace
