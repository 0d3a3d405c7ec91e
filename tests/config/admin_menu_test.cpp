// RunAdminMenu over the payment-library simulator and its export variants, loaded
// into the test process: the interface chosen, the request the library receives,
// every error text, and the library unloaded after each run.
#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/user_auth_int.h"
#include "config/admin_menu.h"
#include "tests/config/scoped_variable.h"
#include "tests/support/test_support.h"

using namespace test_support;

namespace {

// The call log that the simulator is expected to leave for each interface, compared as exact text.
// The 99 is the operation requested by the menu, and 2939 is kAdminMenuRequestSize, passed as the
// length.
const std::vector<std::string> kObjectRun = {"CreateZopra", "ZopraRun operation=99", "DeleteZopra"};
const std::vector<std::string> kFullRun = {"ProcessOwFull length=2939"};
const std::vector<std::string> kOwRun = {"ProcessOw"};
// Put into the error text before a run. A successful run must leave it alone, and an empty start
// value could not show whether the text had been cleared.
const std::string kUntouched = "untouched";
const std::string kUnknownVersion = "Cannot load dll interfaces. Unknown lumba version.";
const std::string kNotZero = "Lumba return not zero code";

// Empty: the full simulator, drovik.dll.
std::string LibraryFile(const std::string& variant) {
    return variant.empty() ? SimulatorLibrary() : SimulatorVariant(variant);
}

// The test process holds no handle of its own, so this sees only what a run left.
bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process. A handle obtained
    // this way also counts as a hold, so it has to be closed again, or the probe itself would keep
    // the library loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// The whole record is zero except for the operation, and it is cut to the 2939 bytes the menu
// sends; the last 80 of the 3019 bytes are not part of the request.
std::string FullRequest() {
    UserAuthInt record;
    std::memset(&record, 0, sizeof record);
    record.operType = 99;
    // The length is given explicitly because the data is mostly zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(&record), kAdminMenuRequestSize);
}

// The short form is sent whole, so here the size of the struct is the length.
std::string ShortRequest() {
    UserAuthIntShort record;
    std::memset(&record, 0, sizeof record);
    record.operType = 99;
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

struct Outcome {
    bool result;
    std::string error;
};

// Gives each test its own workspace and points the simulator's two environment variables at it.
// The helpers then run the menu, check the unloading and read back what the library recorded.
class AdminMenu : public ::testing::Test {
protected:
    // The simulator's cheque would otherwise land in the test's working directory.
    void SetScenario(const std::string& lines) const { workspace.WriteScenario("cheque.file=\n" + lines); }

    // Checks after every run, successful or not, that the global handle is cleared and the library
    // is gone. Tests that hold the library themselves, or pass an empty path, must call
    // RunAdminMenu directly, because the second check would fail for them.
    Outcome Run(const std::string& path) {
        std::string error = kUntouched;
        bool result = RunAdminMenu(path, error);
        EXPECT_EQ(nullptr, LibraryHandle);
        EXPECT_FALSE(IsLoaded(path)) << path << " is still loaded after the run";
        return {result, error};
    }

    // Needed between several runs in one test: ExpectRequestsAsSent looks up records by position,
    // counting from 1, so entries left by an earlier run would put the numbers out of step.
    void ForgetCalls() const {
        std::filesystem::remove_all(workspace.RecordDirectory());
        std::filesystem::create_directory(workspace.RecordDirectory());
    }

    // Each request the library received, byte for byte.
    void ExpectRequestsAsSent() const {
        std::vector<std::string> calls = workspace.SimulatorCalls();
        for (size_t i = 0; i < calls.size(); ++i) {
            // Records are numbered from 1 and the log is indexed from 0. Object calls advance the
            // number as well but have no request to compare; their operation is already in the log
            // text.
            int sequence = static_cast<int>(i) + 1;
            if (calls[i] == "ProcessOwFull length=2939") {
                EXPECT_TRUE(BytesEqual(FullRequest(), workspace.SimulatorRecord(sequence, "ProcessOwFull")));
            } else if (calls[i] == "ProcessOw") {
                EXPECT_TRUE(BytesEqual(ShortRequest(), workspace.SimulatorRecord(sequence, "ProcessOw")));
            }
        }
    }

    // Must be declared before the two variables: members are initialized in this order, and both
    // take a path from the workspace. They are also destroyed before it.
    Workspace workspace;
    ScopedVariable scenario{"DROVIK_SIM_SCENARIO", workspace.ScenarioPath()};
    ScopedVariable record{"DROVIK_SIM_RECORD_DIR", workspace.RecordDirectory()};
};

// One run and what it must produce. An empty variant means the full library, and calls lists the
// expected log in order, so it also proves that nothing else was called.
struct MenuCase {
    const char* label;
    const char* variant;
    const char* scenario;
    bool result;
    std::string error;
    std::vector<std::string> calls;
};

// Found by GoogleTest through the argument's namespace, so that a failure shows the label and not
// the bytes of the struct.
void PrintTo(const MenuCase& run, std::ostream* out) { *out << run.label; }

// GoogleTest allows only letters, digits and underscores in a test name, so other characters
// become underscores. Labels within one suite must still differ afterwards: "ProcessOw returns 1"
// and "ProcessOw returns -1" do, since the latter gets two underscores before the 1.
std::string CaseName(const ::testing::TestParamInfo<MenuCase>& info) {
    std::string name;
    for (const char* c = info.param.label; *c != '\0'; ++c) {
        // isalnum is undefined for negative values, which a plain char can have.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

// Adds the parameter to the existing fixture, so the table-driven runs and the single tests share
// the same workspace and checks.
class AdminMenuRun : public AdminMenu, public ::testing::WithParamInterface<MenuCase> {};

// The log is compared before the requests, because ExpectRequestsAsSent checks only the calls it
// finds there and would pass on an empty log.
TEST_P(AdminMenuRun, ChoosesTheInterfaceAndReportsWhatTheLibraryDid) {
    const MenuCase& run = GetParam();
    SetScenario(run.scenario);

    Outcome outcome = Run(LibraryFile(run.variant));

    EXPECT_EQ(run.result, outcome.result);
    EXPECT_EQ(run.error, outcome.error);
    EXPECT_EQ(run.calls, workspace.SimulatorCalls());
    ExpectRequestsAsSent();
}

// These rows pin the order of choice: objects first, then the full record, then the short one. The
// object interface counts only with all five of its names; with any one of them absent the run
// falls back to the next interface on offer, or fails with the unknown-version text if there is
// none.
INSTANTIATE_TEST_SUITE_P(
    Interfaces, AdminMenuRun,
    ::testing::Values(
        MenuCase{"full library: objects", "", "", true, kUntouched, kObjectRun},
        MenuCase{"objects and full record: objects", "drovik-objects-and-full", "", true, kUntouched, kObjectRun},
        MenuCase{"no ZopraSet: full record", "drovik-no-ZopraSet", "", true, kUntouched, kFullRun},
        MenuCase{"only full record", "drovik-only-ProcessOwFull", "", true, kUntouched, kFullRun},
        MenuCase{"only short record", "drovik-only-ProcessOw", "", true, kUntouched, kOwRun},
        MenuCase{"no interface", "drovik-none", "", false, kUnknownVersion, {}},
        MenuCase{"no CreateZopra: short record", "config-objects-without-CreateZopra-with-ProcessOw", "", true,
                 kUntouched, kOwRun},
        MenuCase{"no DeleteZopra: short record", "config-objects-without-DeleteZopra-with-ProcessOw", "", true,
                 kUntouched, kOwRun},
        MenuCase{"no ZopraSet: short record", "config-objects-without-ZopraSet-with-ProcessOw", "", true,
                 kUntouched, kOwRun},
        MenuCase{"no ZopraGet: short record", "config-objects-without-ZopraGet-with-ProcessOw", "", true,
                 kUntouched, kOwRun},
        MenuCase{"no ZopraRun: short record", "config-objects-without-ZopraRun-with-ProcessOw", "", true,
                 kUntouched, kOwRun},
        MenuCase{"four object names only", "config-objects-without-ZopraSet", "", false, kUnknownVersion, {}}),
    CaseName);

// Return values do not weigh the same everywhere. Those of ZopraRun, DeleteZopra and ProcessOwFull
// are ignored, so even 5 or -1 is a success, while a nonzero value from ProcessOw is an error. A
// declined answer with return value 0 is still a success. After a throw in ZopraRun the object is
// deleted all the same, but when CreateZopra returns 0 there is nothing to run or delete.
INSTANTIATE_TEST_SUITE_P(
    Answers, AdminMenuRun,
    ::testing::Values(
        MenuCase{"CreateZopra returns 0", "", "CreateZopra.result=0\n", false, "CreateZopra fail", {"CreateZopra"}},
        MenuCase{"ZopraRun throws", "", "ZopraRun.throw=1\n", false, "ZopraRun exception", kObjectRun},
        MenuCase{"ZopraRun and DeleteZopra results", "", "ZopraRun.result=-1\nDeleteZopra.result=1\n", true,
                 kUntouched, kObjectRun},
        MenuCase{"ProcessOwFull returns 5", "drovik-only-ProcessOwFull", "ProcessOwFull.result=5\n", true,
                 kUntouched, kFullRun},
        MenuCase{"ProcessOw returns 1", "drovik-only-ProcessOw", "ProcessOw.result=1\n", false, kNotZero, kOwRun},
        MenuCase{"ProcessOw returns -1", "drovik-only-ProcessOw", "ProcessOw.result=-1\n", false, kNotZero, kOwRun},
        MenuCase{"ProcessOw declines", "drovik-only-ProcessOw", "answer.responseCode=05\nanswer.text_message=NO\n",
                 true, kUntouched, kOwRun}),
    CaseName);

// Exceptions from the unguarded calls are caught too, so that the library is still
// freed and the user is told which call failed.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, AdminMenuRun,
    ::testing::Values(
        MenuCase{"CreateZopra throws", "", "CreateZopra.throw=1\n", false, "CreateZopra exception", {"CreateZopra"}},
        MenuCase{"DeleteZopra throws", "", "DeleteZopra.throw=1\n", false, "DeleteZopra exception", kObjectRun},
        MenuCase{"ZopraRun and DeleteZopra throw", "", "ZopraRun.throw=1\nDeleteZopra.throw=1\n", false,
                 "ZopraRun exception", kObjectRun},
        MenuCase{"ProcessOwFull throws", "drovik-only-ProcessOwFull", "ProcessOwFull.throw=1\n", false,
                 "ProcessOwFull exception", kFullRun},
        MenuCase{"ProcessOw throws", "drovik-only-ProcessOw", "ProcessOw.throw=1\n", false, "ProcessOw exception",
                 kOwRun}),
    CaseName);

TEST_F(AdminMenu, AFileThatDoesNotLoadIsReportedWithItsPath) {
    // An existing file that is no library takes the same error path as a file that is not there at
    // all.
    workspace.WriteFile("exchange/notes.dll", "not a library\n");
    for (const std::string& path : {workspace.Path("missing/drovik.dll"), workspace.Path("exchange/notes.dll")}) {
        SCOPED_TRACE(path);
        Outcome outcome = Run(path);
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ("Cannot load dll " + path, outcome.error);
    }
}

// The dynamic linker hands back the program itself for an empty name; the platform
// layer must refuse it as Windows does, or the run would look for entry points there.
TEST_F(AdminMenu, AnEmptyPathIsHandedToTheLoaderAndItsRefusalReported) {
    // Does not go through Run, whose probe would ask the dynamic linker about an empty name and
    // get the program itself.
    std::string error = kUntouched;
    EXPECT_FALSE(RunAdminMenu("", error));
    EXPECT_EQ("Cannot load dll ", error);
    EXPECT_EQ(nullptr, LibraryHandle);
}

// Without this the unload checks could not fail.
TEST_F(AdminMenu, TheUnloadProbeSeesALibraryThatIsLoaded) {
    HMODULE module = LoadLibraryA(SimulatorLibrary().c_str());
    ASSERT_NE(nullptr, module);
    EXPECT_TRUE(IsLoaded(SimulatorLibrary()));
    FreeLibrary(module);
    EXPECT_FALSE(IsLoaded(SimulatorLibrary()));
}

// A run frees what it loaded, once: a handle held elsewhere keeps the library.
TEST_F(AdminMenu, ARunFreesOnlyItsOwnHoldOnTheLibrary) {
    // A normal run, one that stops early and one that throws: each way out has to release the
    // library exactly once.
    for (const char* scenarioLines : {"", "CreateZopra.result=0\n", "ZopraRun.throw=1\n"}) {
        SCOPED_TRACE(scenarioLines);
        SetScenario(scenarioLines);
        HMODULE held = LoadLibraryA(SimulatorLibrary().c_str());
        ASSERT_NE(nullptr, held);
        std::string error;

        RunAdminMenu(SimulatorLibrary(), error);

        EXPECT_EQ(nullptr, LibraryHandle);
        // The loader counts holds. If the run had released one too many, the library would already
        // be gone here; if it had released none, it would still be loaded after the test gives up
        // its own hold below.
        EXPECT_TRUE(IsLoaded(SimulatorLibrary()));
        FreeLibrary(held);
        EXPECT_FALSE(IsLoaded(SimulatorLibrary()));
    }
    // The way out where no interface is found, which leaves before any entry point is called.
    const std::string none = SimulatorVariant("drovik-none");
    HMODULE held = LoadLibraryA(none.c_str());
    ASSERT_NE(nullptr, held);
    std::string error;
    RunAdminMenu(none, error);
    EXPECT_TRUE(IsLoaded(none));
    FreeLibrary(held);
    EXPECT_FALSE(IsLoaded(none));
}

// Addresses from an earlier library are stale once it is freed; each run must go by
// what its own file offers.
TEST_F(AdminMenu, RunsInARowEachDetectTheirOwnFilesInterface) {
    SetScenario("");
    // The order matters: drovik-none comes right after libraries that offer an interface, so an
    // address kept from the run before would turn its expected failure into a call. The last run
    // shows that detection still works after a failed one.
    const struct {
        const char* variant;
        bool result;
        std::vector<std::string> calls;
    } runs[] = {
        {"", true, kObjectRun},
        {"drovik-only-ProcessOwFull", true, kFullRun},
        {"drovik-only-ProcessOw", true, kOwRun},
        {"drovik-objects-and-full", true, kObjectRun},
        {"drovik-none", false, {}},
        {"drovik-no-ZopraSet", true, kFullRun},
        {"drovik-none", false, {}},
        {"drovik-only-ProcessOw", true, kOwRun},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(LibraryFile(run.variant));
        ForgetCalls();
        Outcome outcome = Run(LibraryFile(run.variant));
        EXPECT_EQ(run.result, outcome.result);
        EXPECT_EQ(run.calls, workspace.SimulatorCalls());
        ExpectRequestsAsSent();
    }
}

// Stand-ins for entry addresses, to run each interface without a library.
int entryCalls = 0;
// Only its address is used, as an object pointer that is not null; a null one would count as a
// failed creation.
int objectHandle = 0;
void* FakeCreateZopra() { return ++entryCalls, &objectHandle; }
int FakeDeleteZopra(void*) { return ++entryCalls, 0; }
int FakeZopraRun(void*, int) { return ++entryCalls, 0; }
// Serves as both ZopraSet and ZopraGet, so a call to either raises the count.
void FakeZopraSetOrGet() { ++entryCalls; }
int FakeProcessOwFull(UserAuthInt*, int) { return ++entryCalls, 0; }
int FakeProcessOw(UserAuthIntShort*) { return ++entryCalls, 0; }

// Filled by position, so this list must follow the order of the members in AdminMenuEntryPoints.
AdminMenuEntryPoints AllFakes() {
    return {FakeCreateZopra,   FakeDeleteZopra,   FakeZopraSetOrGet, FakeZopraSetOrGet,
            FakeZopraRun,      FakeProcessOwFull, FakeProcessOw};
}

// Fills the global LibraryEntries by hand and calls the three interface functions directly,
// without loading or detecting anything. entryCalls then tells how many entry points were reached.
class AdminMenuEntries : public ::testing::Test {
protected:
    AdminMenuEntries() { entryCalls = 0; }
    // The table is global, so the fakes would otherwise still be in place for the tests that
    // follow.
    ~AdminMenuEntries() override { LibraryEntries = {}; }
};

TEST_F(AdminMenuEntries, AnObjectRunWithAnyAddressMissingCallsNothing) {
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(missing);
        // Restored in every round, so that exactly one address is absent and not those of the
        // earlier rounds too.
        LibraryEntries = AllFakes();
        switch (missing) {
            case 0: LibraryEntries.CreateZopraEntry = nullptr; break;
            case 1: LibraryEntries.DeleteZopraEntry = nullptr; break;
            case 2: LibraryEntries.ZopraSetEntry = nullptr; break;
            case 3: LibraryEntries.ZopraGetEntry = nullptr; break;
            default: LibraryEntries.ZopraRunEntry = nullptr; break;
        }
        std::string error = kUntouched;
        EXPECT_FALSE(RunAdminMenuObject(error));
        EXPECT_EQ("Dll interface is not loaded", error);
        // All five addresses are checked before the first call. Otherwise, with only DeleteZopra
        // absent, an object would be created that could not be deleted.
        EXPECT_EQ(0, entryCalls);
    }
    LibraryEntries = AllFakes();
    std::string error = kUntouched;
    EXPECT_TRUE(RunAdminMenuObject(error));
    EXPECT_EQ(kUntouched, error);
    EXPECT_EQ(3, entryCalls);  // create, run, delete; ZopraSet and ZopraGet are never called
}

// The object entries stay filled, so a count of 0 also shows that neither function switches to
// another interface when its own address is null.
TEST_F(AdminMenuEntries, ARecordRunWithoutItsAddressFails) {
    LibraryEntries = AllFakes();
    LibraryEntries.ProcessOwFullEntry = nullptr;
    LibraryEntries.ProcessOwEntry = nullptr;
    std::string error = kUntouched;
    EXPECT_FALSE(RunAdminMenuFull(error));
    EXPECT_EQ("Dll interface is not loaded", error);
    error = kUntouched;
    EXPECT_FALSE(RunAdminMenuOw(error));
    EXPECT_EQ("Dll interface is not loaded", error);
    EXPECT_EQ(0, entryCalls);
}

}  // namespace
