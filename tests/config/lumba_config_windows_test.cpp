// LumbaConfig's Windows build shown under Wine on a virtual X display and driven with
// xdotool. It is the x86-64 build: this machine's Wine runs 32-bit programs without a
// display driver. What the program shows is read from Wine's relay trace of
// MessageBoxA and from the windows on the display, what it saves from the prefix's
// registry file, what it runs from the payment-library simulator's record, what it
// frees from Wine's loader trace.
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/config/screen.h"
#include "tests/support/test_support.h"
#include "tests/support/wine_runner.h"

using namespace test_support;
using screen::VirtualDisplay;
using screen::Xdotool;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitSeconds = 30;
constexpr char kDialogCaption[] = "Lumba II Configuration Tool";
// Where a 32-bit program's HKLM\Software lies in a 64-bit prefix.
constexpr char kSettingsKeyInPrefix[] = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Valto\\Drovik Auth Library";
constexpr char kSettingsSectionInPrefix[] = "[Software\\\\Wow6432Node\\\\Valto\\\\Drovik Auth Library]";
constexpr unsigned kErrorFileNotFound = 2;  // ERROR_FILE_NOT_FOUND

std::string LumbaConfigExe() { return DROVIK_WINDOWS_X64_BUILD_DIR "/bin/LumbaConfig.exe"; }
// `file` in the simulator's folder: drovik.dll or one of its variants.
std::string X64SimulatorLibrary(const std::string& file = "drovik.dll") {
    return DROVIK_WINDOWS_X64_BUILD_DIR "/simulator/" + file;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The values of one key in a registry file of Wine's (system.reg), as written there:
// "Name"="text" for a NUL-terminated string, with \\ and \" escaped; none when the
// file has no such key.
std::optional<std::map<std::string, std::string>> KeyInRegistryFile(const std::string& path,
                                                                    const std::string& section) {
    std::optional<std::map<std::string, std::string>> values;
    std::ifstream file(path);
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '[') inSection = line.compare(0, section.size(), section) == 0;
        if (inSection && !values) values.emplace();
        if (!inSection || line.empty() || line[0] != '"') continue;
        std::size_t equals = line.find("\"=");
        if (equals == std::string::npos) continue;
        (*values)[line.substr(1, equals - 1)] = line.substr(equals + 2);
    }
    return values;
}

// ---- The fixture -------------------------------------------------------------------

class LumbaConfigUnderWine : public ::testing::Test {
public:
    void SetUp() override {
        std::string missing = screen::MissingTools();
        if (!missing.empty()) GTEST_SKIP() << missing << "; the Windows dialogs are not shown";
        std::map<std::string, std::string> wine = WineSettings();
        if (wine.empty() || !Exists(wine["WINELOADER"])) {
            GTEST_SKIP() << "Wine is not set up in " DROVIK_WINE_DIR " (scripts/setup-wine.sh)";
        }
        prefix = wine["DROVIK_DIALOGS_WINEPREFIX"];
        if (!Exists(prefix + "/system.reg")) GTEST_SKIP() << "no Wine prefix for the dialogs at " << prefix;
        if (!Exists(LumbaConfigExe())) {
            GTEST_SKIP() << LumbaConfigExe() << " is not built (scripts/build-windows.sh builds it)";
        }
        loader = wine["WINELOADER"];
        environment = workspace.Environment();
        environment.erase("REGISTRY_DIR");
        environment.insert({{"WINEPREFIX", prefix},
                            {"WINESERVER", wine["WINESERVER"]},
                            {"WINELOADER", loader},
                            {"WINEDLLPATH", wine["WINEDLLPATH"]},
                            {"WINEARCH", wine["WINEARCH"]},
                            {"WINEDEBUG", "-all,err+all"},
                            {"HOME", workspace.Root()}});
        std::string error;
        ASSERT_TRUE(display.Start(error)) << error;
        environment["DISPLAY"] = display.Name();
        // A server left by another run would show windows on its own display.
        StopWine();
    }

    void TearDown() override {
        if (HasFailure()) std::cout << "Wine's own output of LumbaConfig:\n" << WinesOwnOutput(ReadRelayLog());
        StopWine();
        display.Stop();
        if (program.valid()) program.wait();
    }

    // Replaces the settings key with `values` (none: no key at all). Wine draws the
    // windows' frames itself, as there is no window manager to do it. False when the
    // server or the import failed, which fails the case.
    [[nodiscard]] bool SetSettings(const std::map<std::string, std::string>& values = {}) {
        RegistryChanges changes;
        changes.removed = {kSettingsKeyInPrefix};
        for (const auto& [name, text] : values) changes.SetText(kSettingsKeyInPrefix, name, text);
        changes.SetText("HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver", "Decorated", "N");
        return StartWineServer(environment) && ImportIntoRegistry(changes, workspace.Path("settings.reg"), environment);
    }

    // The system's own text for `code` in the prefix, as the program reads it there.
    std::optional<std::string> SystemText(unsigned code) {
        return StartWineServer(environment) ? SystemMessage(code, environment) : std::nullopt;
    }

    // The settings key as the program left it, read once Wine has written its registry.
    std::optional<std::map<std::string, std::string>> SavedSettings() {
        StopWine();
        return KeyInRegistryFile(prefix + "/system.reg", kSettingsSectionInPrefix);
    }

    // False when the server did not start, which fails the case.
    [[nodiscard]] bool StartProgram() {
        if (!StartWineServer(environment)) return false;
        std::map<std::string, std::string> traced = environment;
        traced["WINEDEBUG"] = "-all,err+all,+relay,+loaddll";
        const std::vector<std::string> command = WineCommand(environment, {LumbaConfigExe()});
        const std::string work = workspace.Path("work");
        const std::string log = RelayLog();
        program = std::async(std::launch::async, [command, traced, work, log] {
            return RunWithoutPipes(command, traced, work, log, 120);
        });
        return true;
    }

    // The program's standard error, with Wine's own errors about its run, shares the
    // trace's file: a clean run leaves nothing there but the trace.
    void ExpectCleanExit() {
        EXPECT_EQ(std::future_status::ready, program.wait_for(std::chrono::seconds(kWaitSeconds)))
            << "LumbaConfig is still running";
        EXPECT_EQ(0, program.get().exitCode);
        EXPECT_EQ("", WinesOwnOutput(ReadRelayLog())) << "Wine's lines on LumbaConfig's standard error";
    }

    std::vector<MessageBoxCall> MessageBoxCallsSoFar() const {
        return test_support::MessageBoxCalls(workspace.ReadFile("relay.log"));
    }

    // The window of the message box `caption` and the call that shows it.
    std::pair<std::string, std::optional<MessageBoxCall>> WaitForBox(const std::string& caption) {
        std::string window = xdotool.WaitForWindow(caption, kWaitSeconds);
        EXPECT_NE("", window) << "no message box \"" << caption << "\" within " << kWaitSeconds << " s";
        for (const MessageBoxCall& call : MessageBoxCallsSoFar()) {
            if (call.caption == caption) return {window, call};
        }
        ADD_FAILURE() << "no MessageBoxA call captioned \"" << caption << "\" in the relay trace";
        return {window, std::nullopt};
    }

    // How often the trace shows `library` leaving the process, e.g.
    //   010c:trace:loaddll:free_modref Unloaded module L"Z:\\lib\\drovik.dll" : native
    int UnloadsSoFar(const std::string& library) const {
        std::string name = "L\"";
        for (char c : WindowsPath(library)) name += c == '\\' ? std::string("\\\\") : std::string(1, c);
        name += '"';
        std::istringstream trace(workspace.ReadFile("relay.log"));
        int unloads = 0;
        for (std::string line; std::getline(trace, line);) {
            if (line.find("Unloaded module " + name) != std::string::npos) ++unloads;
        }
        return unloads;
    }

    std::string WaitForDialog() {
        std::string window = xdotool.WaitForWindow(kDialogCaption, kWaitSeconds);
        EXPECT_NE("", window) << "the dialog did not show within " << kWaitSeconds << " s";
        return window;
    }

    bool Shows(const std::string& caption) const { return !xdotool.WaitForWindow(caption, 0).empty(); }

    // Wine takes the focus a moment after X gives it; keys sent before are lost.
    void Press(const std::string& window, const std::vector<std::string>& keys) {
        xdotool.Focus(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> arguments = {"key", "--delay", "50"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        xdotool.Run(arguments);
    }

    // Presses `key` once in the window `caption`, shown and given the focus, which has to
    // go on that one key.
    void Close(const std::string& window, const std::string& caption, const std::string& key) {
        Press(window, {key});
        const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Shows(caption) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(Shows(caption)) << "\"" << caption << "\" did not close on " << key;
    }

    // Wine's picker `title`, once shown, takes the path typed over its name box, which has
    // the focus, and Enter. Wine's edit boxes know no Ctrl+A: End, Shift+Home select all.
    [[nodiscard]] bool Choose(const std::string& title, const std::string& path) {
        const std::string picker = xdotool.WaitForWindow(title, kWaitSeconds);
        EXPECT_NE("", picker) << "no picker \"" << title << "\" within " << kWaitSeconds << " s";
        if (picker.empty()) return false;
        Press(picker, {"End", "shift+Home"});
        xdotool.Type(path);
        Close(picker, title, "Return");
        return true;
    }

    // Saves with `keys`, closes the "Configuration saved" box and leaves with Escape.
    void SaveAndLeave(const std::string& dialog, const std::vector<std::string>& keys) {
        Press(dialog, keys);
        auto [box, call] = WaitForBox("OK");
        ASSERT_TRUE(call);
        EXPECT_EQ("Configuration saved", call->text);
        Close(box, "OK", "Return");
        Close(dialog, kDialogCaption, "Escape");
        ExpectCleanExit();
    }

    // From SAVE, where the focus starts, to the module box, whose text is selected there.
    void TypeModulePath(const std::string& dialog, const std::string& path) {
        Press(dialog, {"Tab", "Tab"});
        xdotool.Type(path);
    }

    // From the module box back past Exit and SAVE to the last tab stop.
    void PressAdminMenuButton(const std::string& dialog) {
        Press(dialog, {"shift+Tab", "shift+Tab", "shift+Tab", "space"});
    }

    Workspace workspace;
    VirtualDisplay display;
    Xdotool xdotool{display, workspace.Root()};
    std::future<ProcessResult> program;

private:
    std::string RelayLog() const { return workspace.Path("relay.log"); }
    std::string ReadRelayLog() const { return workspace.Exists("relay.log") ? workspace.ReadFile("relay.log") : ""; }

    // Ends the prefix's server and every Wine process on it; the server writes the
    // registry files as it goes.
    void StopWine() {
        if (!environment.empty()) StopWineServer(environment);
    }

    std::string prefix;
    std::string loader;
    std::map<std::string, std::string> environment;
};

const std::map<std::string, std::string> kSeeded = {{"LocationPath", "C:\\Lumba\\drovik.dll"},
                                                     {"IniPath", "C:\\Lumba\\ini"},
                                                     {"DialogsPath", "C:\\Lumba\\dialogs.dll"},
                                                     {"WorkPath", "C:\\Lumba\\work"},
                                                     {"ExchangePath", "C:\\Exchange"}};

// As system.reg writes a NUL-terminated string value.
std::map<std::string, std::string> StoredForm(const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> stored;
    for (const auto& [name, text] : values) stored[name] = QuotedRegName(text);
    return stored;
}

// ---- Opening ------------------------------------------------------------------------

TEST_F(LumbaConfigUnderWine, OnAnEmptyRegistryTheLoadBoxComesFirstThenTheDialog) {
    ASSERT_TRUE(SetSettings());
    const std::optional<std::string> fileNotFound = SystemText(kErrorFileNotFound);
    ASSERT_TRUE(fileNotFound);
    ASSERT_TRUE(StartProgram());

    auto [box, call] = WaitForBox("Load from registry");
    ASSERT_TRUE(call);
    // The text stands after the prefix as the system wrote it, CR LF included.
    EXPECT_EQ("Cannot read saved settings: " + *fileNotFound, call->text);
    EXPECT_EQ("00000040", call->type);  // MB_OK | MB_ICONINFORMATION
    EXPECT_FALSE(Shows(kDialogCaption)) << "the dialog showed before the box closed";

    Close(box, "Load from registry", "Return");
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);
    Close(dialog, kDialogCaption, "Escape");
    ExpectCleanExit();
    EXPECT_EQ(1u, MessageBoxCallsSoFar().size());
    EXPECT_FALSE(SavedSettings()) << "leaving created the key";
}

// ---- Saving -------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    std::vector<std::string> keysInTheModuleBox;
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SavingUnderWine : public LumbaConfigUnderWine, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SavingUnderWine, WritesTheFiveValuesAndSaysSo) {
    ASSERT_TRUE(SetSettings({{"IniPath", "C:\\Lumba\\ini"}, {"ExchangePath", "C:\\Exchange"}}));
    ASSERT_TRUE(StartProgram());
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);

    TypeModulePath(dialog, "D:\\Pay Lib\\drovik 2.dll");
    Press(dialog, GetParam().keysInTheModuleBox);

    auto [box, call] = WaitForBox("OK");
    ASSERT_TRUE(call);
    EXPECT_EQ("Configuration saved", call->text);
    EXPECT_EQ("00000040", call->type);
    Close(box, "OK", "Return");
    EXPECT_TRUE(Shows(kDialogCaption)) << "saving ended the dialog";
    Close(dialog, kDialogCaption, "Escape");
    ExpectCleanExit();

    EXPECT_EQ(StoredForm({{"LocationPath", "D:\\Pay Lib\\drovik 2.dll"},
                          {"IniPath", "C:\\Lumba\\ini"},
                          {"DialogsPath", ""},
                          {"WorkPath", ""},
                          {"ExchangePath", "C:\\Exchange"}}),
              SavedSettings());
}

INSTANTIATE_TEST_SUITE_P(By, SavingUnderWine,
                         ::testing::Values(SaveCase{"SaveButton", {"shift+Tab", "shift+Tab", "space"}},
                                           SaveCase{"EnterInTheBox", {"Return"}}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// ---- Pickers ------------------------------------------------------------------------

TEST_F(LumbaConfigUnderWine, PickersPutTheFullPathChosenInTheirBoxes) {
    workspace.WriteFile("libraries/drovik 2.dll", "");
    workspace.WriteFile("ini files/cashreg.ini", "");
    const std::string library = WindowsPath(workspace.Path("libraries/drovik 2.dll"));
    const std::string folder = WindowsPath(workspace.Path("ini files"));
    ASSERT_TRUE(SetSettings(kSeeded));
    ASSERT_TRUE(StartProgram());
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);

    // From SAVE past Exit and the module box to its "...", then past the ini box to its own.
    Press(dialog, {"Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(Choose("Open", library));
    Press(dialog, {"Tab", "Tab", "space"});
    ASSERT_TRUE(Choose("Select Folder", folder));
    SaveAndLeave(dialog, {"shift+Tab", "Return"});  // Enter in the ini box saves
    std::map<std::string, std::string> chosen = kSeeded;
    chosen["LocationPath"] = library;
    chosen["IniPath"] = folder;
    EXPECT_EQ(StoredForm(chosen), SavedSettings());
}

// Enter alone takes the file named in the box, which the picker finds only when it
// starts in that file's folder with its name in the name box.
TEST_F(LumbaConfigUnderWine, LibraryPickerStartsOnTheFileInItsBox) {
    workspace.WriteFile("libraries/another.dll", "");
    workspace.WriteFile("libraries/drovik.dll", "");
    const std::string library = WindowsPath(workspace.Path("libraries/drovik.dll"));
    std::map<std::string, std::string> seeded = kSeeded;
    seeded["LocationPath"] = library;
    ASSERT_TRUE(SetSettings(seeded));
    ASSERT_TRUE(StartProgram());
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);

    Press(dialog, {"Tab", "Tab", "Tab", "space"});
    const std::string picker = xdotool.WaitForWindow("Open", kWaitSeconds);
    ASSERT_NE("", picker) << "no picker \"Open\" within " << kWaitSeconds << " s";
    Close(picker, "Open", "Return");
    SaveAndLeave(dialog, {"shift+Tab", "Return"});  // Enter in the module box saves
    EXPECT_EQ(StoredForm(seeded), SavedSettings());
}

// ---- Leaving ------------------------------------------------------------------------

TEST_F(LumbaConfigUnderWine, EscapeEndsTheProgramAndSavesNothing) {
    ASSERT_TRUE(SetSettings(kSeeded));
    ASSERT_TRUE(StartProgram());
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);

    TypeModulePath(dialog, "changed");
    Close(dialog, kDialogCaption, "Escape");

    ExpectCleanExit();
    EXPECT_TRUE(MessageBoxCallsSoFar().empty());
    EXPECT_EQ(StoredForm(kSeeded), SavedSettings());
}

// ---- Administration menu ------------------------------------------------------------

TEST_F(LumbaConfigUnderWine, AdminMenuRunsTheLibraryTypedInTheModuleBox) {
    if (!Exists(X64SimulatorLibrary())) GTEST_SKIP() << X64SimulatorLibrary() << " is not built";
    ASSERT_TRUE(SetSettings({{"LocationPath", "C:\\nowhere\\drovik.dll"}}));
    ASSERT_TRUE(StartProgram());
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);

    TypeModulePath(dialog, WindowsPath(X64SimulatorLibrary()));
    PressAdminMenuButton(dialog);

    const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (workspace.SimulatorCalls().size() < 3 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ((std::vector<std::string>{"CreateZopra", "ZopraRun operation=99", "DeleteZopra"}),
              workspace.SimulatorCalls());
    Close(dialog, kDialogCaption, "Escape");
    ExpectCleanExit();
    EXPECT_TRUE(MessageBoxCallsSoFar().empty()) << "a successful run shows nothing";
    // The path typed was used, not saved.
    EXPECT_EQ(StoredForm({{"LocationPath", "C:\\nowhere\\drovik.dll"}}), SavedSettings());
}

// The simulator's Windows build throws as a library built with Microsoft's compiler.
struct ThrowCase {
    const char* entry;
    const char* library;
    std::string text;
    std::vector<std::string> calls;
};

void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.entry; }

class AdminMenuThrowingUnderWine : public LumbaConfigUnderWine, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(AdminMenuThrowingUnderWine, ShowsTheErrorFreesTheLibraryAndTheDialogGoesOn) {
    const ThrowCase& run = GetParam();
    const std::string library = X64SimulatorLibrary(run.library);
    if (!Exists(library)) GTEST_SKIP() << library << " is not built";
    workspace.WriteScenario(run.entry + std::string(".throw=1\n"));
    ASSERT_TRUE(SetSettings({{"LocationPath", "C:\\nowhere\\drovik.dll"}}));
    ASSERT_TRUE(StartProgram());
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);

    TypeModulePath(dialog, WindowsPath(library));
    PressAdminMenuButton(dialog);

    auto [box, call] = WaitForBox("Adm menu run");
    ASSERT_TRUE(call);
    EXPECT_EQ(run.text, call->text);
    EXPECT_EQ("00000010", call->type);  // MB_OK | MB_ICONERROR
    EXPECT_EQ(run.calls, workspace.SimulatorCalls());
    EXPECT_EQ(1, UnloadsSoFar(library)) << "the library was not freed before the box showed";
    Close(box, "Adm menu run", "Return");
    EXPECT_TRUE(Shows(kDialogCaption)) << "the exception ended the dialog";
    Close(dialog, kDialogCaption, "Escape");
    ExpectCleanExit();
}

const std::vector<std::string> kObjectRun = {"CreateZopra", "ZopraRun operation=99", "DeleteZopra"};

INSTANTIATE_TEST_SUITE_P(
    By, AdminMenuThrowingUnderWine,
    ::testing::Values(
        ThrowCase{"ZopraRun", "drovik.dll", "Cannot run adm menu: ZopraRun exception", kObjectRun},
        ThrowCase{"CreateZopra", "drovik.dll", "Cannot run adm menu: CreateZopra exception", {"CreateZopra"}},
        ThrowCase{"DeleteZopra", "drovik.dll", "Cannot run adm menu: DeleteZopra exception", kObjectRun},
        ThrowCase{"ProcessOwFull", "variants/drovik-only-ProcessOwFull.dll",
                  "Cannot run adm menu: ProcessOwFull exception", {"ProcessOwFull length=2939"}},
        ThrowCase{"ProcessOw", "variants/drovik-only-ProcessOw.dll", "Cannot run adm menu: ProcessOw exception",
                  {"ProcessOw"}}),
    [](const ::testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.entry); });

TEST_F(LumbaConfigUnderWine, AdminMenuWithALibraryThatDoesNotLoadShowsTheError) {
    ASSERT_TRUE(SetSettings({{"LocationPath", "C:\\nowhere\\drovik.dll"}}));
    ASSERT_TRUE(StartProgram());
    std::string dialog = WaitForDialog();
    ASSERT_NE("", dialog);

    const std::string missing = WindowsPath(workspace.Path("no such folder/drovik.dll"));
    TypeModulePath(dialog, missing);
    PressAdminMenuButton(dialog);

    auto [box, call] = WaitForBox("Adm menu run");
    ASSERT_TRUE(call);
    EXPECT_EQ("Cannot run adm menu: Cannot load dll " + missing, call->text);
    EXPECT_EQ("00000010", call->type);  // MB_OK | MB_ICONERROR
    Close(box, "Adm menu run", "Return");
    Close(dialog, kDialogCaption, "Escape");
    ExpectCleanExit();
}

}  // namespace
