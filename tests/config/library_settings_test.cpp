// LibrarySettings against a registry of the test's own: what a load makes of the
// values it finds, the bytes a save leaves, and the failures the user is told about.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/library_settings.h"
#include "config/library_settings.h"
#include "platform/win32.h"
#include "tests/config/scoped_variable.h"
#include "tests/platform/child_process.h"
#include "tests/support/test_support.h"

using namespace test_support;

namespace {

// StoreAll and the save tests pair entry i here with entry i of Fields. Changing the order in only
// one of them would put texts under the wrong names.
const char* const kValueNames[] = {"LocationPath", "IniPath", "DialogsPath", "WorkPath", "ExchangePath"};

// These texts are compared whole, so the line end the system puts after its messages has to reach
// the caller untrimmed.
const std::string kNotFound = "The system cannot find the file specified.\r\n";
const std::string kAccessDenied = "Access is denied.\r\n";
const std::string kCannotWrite = "The configuration registry key could not be written.\r\n";

// In field order, which is also the order of kValueNames.
std::vector<std::string> Fields(const LibrarySettings& settings) {
    return {settings.LocationPath, settings.IniPath, settings.DialogsPath, settings.WorkPath, settings.ExchangePath};
}

// Every field differs from its counterpart in Saved, so a test can tell a field that was kept from
// one that was read or written.
LibrarySettings Sentinels() { return {"old location", "old ini", "old dialogs", "old work", "old exchange"}; }

// Five different texts, so that two swapped fields cannot go unnoticed.
LibrarySettings Saved() {
    return {"C:\\Drovik\\drovik.dll", "C:\\Drovik\\ini\\", "C:\\Drovik\\dialogs.dll", "C:\\Drovik\\work",
            "C:\\Exchange"};
}

// Returns a reference into the given settings, so it can be assigned through and needs a named
// object that outlives it. A name matching none of the first four yields ExchangePath, so a
// misspelt one goes unnoticed.
std::string& FieldNamed(LibrarySettings& settings, const std::string& name) {
    if (name == "LocationPath") return settings.LocationPath;
    if (name == "IniPath") return settings.IniPath;
    if (name == "DialogsPath") return settings.DialogsPath;
    if (name == "WorkPath") return settings.WorkPath;
    return settings.ExchangePath;
}

// What a child process reports back: the flag, the error text, the fields.
std::string Describe(bool result, const std::string& error, const LibrarySettings& settings) {
    // Child and parent build the same text, such as "false|Access is denied.\r\n|" followed by the
    // five fields, so one comparison covers result, error and fields.
    std::string text = std::string(result ? "true" : "false") + "|" + error;
    for (const std::string& field : Fields(settings)) text += "|" + field;
    return text;
}

// Prepares and inspects the registry as files below the workspace, which lets a test check stored
// bytes without going through the code under test.
class SettingsRegistry : public ::testing::Test {
protected:
    // Relative to the workspace; calls that take a real file system path wrap it in
    // workspace.Path.
    std::string ValueFile(const std::string& name) const {
        return workspace.RegistryValueFile(kLibrarySettingsKey, name);
    }
    // An empty value name leaves the folder that stands for the key itself.
    std::string KeyFolder() const { return workspace.Path(ValueFile("")); }
    std::string StoredBytes(const std::string& name) const { return workspace.ReadFile(ValueFile(name)); }
    // Stores exactly these bytes. A caller who wants terminated text has to add the NUL.
    void Store(const std::string& name, const std::string& bytes) const {
        workspace.SetRegistryValue(kLibrarySettingsKey, name, bytes);
    }
    void StoreAll(const LibrarySettings& settings) const {
        std::vector<std::string> fields = Fields(settings);
        // Adding the character '\0' lengthens the string by one byte, whereas adding the literal
        // "\0" would add nothing.
        for (size_t i = 0; i < fields.size(); ++i) Store(kValueNames[i], fields[i] + '\0');
    }
    // Gives REG_NONE when either the key or the value is missing.
    DWORD StoredType(const std::string& name) const {
        HKEY key = nullptr;
        DWORD type = REG_NONE;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return REG_NONE;
        // With neither buffer nor size given, the query returns only the type. A failure here must
        // still reach the close below.
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) type = REG_NONE;
        RegCloseKey(key);
        return type;
    }
    // Root passes every permission bit; the unprivileged child needs a way in to
    // read, and none to write.
    void OpenToOthers() const {
        // The iterator visits what is below the root but not the root itself, so that is opened
        // separately.
        chmod(workspace.Root().c_str(), 0755);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace.Root())) {
            // Folders need the execute bit to be entered. Anything created later is not covered,
            // so call this after storing values and before narrowing the rights of a single entry.
            chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
        }
    }

    Workspace workspace;
    ScopedVariable registryDir{"REGISTRY_DIR", workspace.Path("registry")};
};

TEST_F(SettingsRegistry, LoadReadsEveryValueIntoItsOwnField) {
    StoreAll(Saved());
    LibrarySettings settings = Sentinels();
    std::string error = "untouched";

    EXPECT_TRUE(settings.LoadFromRegistry(error));
    EXPECT_EQ(Fields(Saved()), Fields(settings));
    // A successful load leaves the error string alone instead of clearing it.
    EXPECT_EQ("untouched", error);
}

TEST_F(SettingsRegistry, LoadWithoutTheKeyFailsWithTheSystemTextAndKeepsTheFields) {
    for (bool siblingKeyExists : {false, true}) {
        SCOPED_TRACE(siblingKeyExists ? "another key of the vendor exists" : "empty registry");
        // Now the vendor's folder exists while the settings key does not, and the outcome must be
        // the same as in an empty registry.
        if (siblingKeyExists) workspace.SetRegistryValue("software\\Valto\\Other", "LocationPath", "x\0");
        LibrarySettings settings = Sentinels();
        std::string error = "previous text";

        EXPECT_FALSE(settings.LoadFromRegistry(error));
        EXPECT_EQ(kNotFound, error);
        EXPECT_EQ(Fields(Sentinels()), Fields(settings));
    }
}

TEST_F(SettingsRegistry, LoadOfAKeyWithoutValuesSucceedsAndKeepsTheFields) {
    // The folder alone makes the key exist. Missing values are no error, unlike a missing key.
    std::filesystem::create_directories(KeyFolder());
    LibrarySettings settings = Sentinels();
    std::string error = "untouched";

    EXPECT_TRUE(settings.LoadFromRegistry(error));
    EXPECT_EQ(Fields(Sentinels()), Fields(settings));
    EXPECT_EQ("untouched", error);
}

struct StoredValue {
    const char* label;
    // Stored as given, with a terminator only where the string contains one.
    std::string bytes;
    DWORD type;
    std::optional<std::string> read;  // none: the field keeps what it held
};

void PrintTo(const StoredValue& value, std::ostream* out) { *out << value.label; }

// SettingsRegistry already derives from Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class LoadOfOneValue : public SettingsRegistry, public ::testing::WithParamInterface<StoredValue> {};

// WorkPath is read third, so values are read both before and after it.
TEST_P(LoadOfOneValue, GivesItsFieldThisTextAndReadsTheOthers) {
    // Creates the key, which the open below requires, and fills the four other values that must
    // still be read.
    StoreAll(Saved());
    HKEY key = nullptr;
    // Written through the API because Store takes no type, and the type is part of the case.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_SET_VALUE, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "WorkPath", 0, GetParam().type,
                                            reinterpret_cast<const BYTE*>(GetParam().bytes.data()),
                                            static_cast<DWORD>(GetParam().bytes.size())));
    RegCloseKey(key);
    LibrarySettings settings = Sentinels();
    std::string error = "untouched";

    EXPECT_TRUE(settings.LoadFromRegistry(error));
    LibrarySettings expected = Saved();
    // A case without an expected text demands that the old field content survive.
    expected.WorkPath = GetParam().read.value_or(Sentinels().WorkPath);
    EXPECT_TRUE(BytesEqual(expected.WorkPath, settings.WorkPath));
    EXPECT_EQ(Fields(expected), Fields(settings));
    EXPECT_EQ("untouched", error);
}

// The load offers 260 bytes. 259 characters and a NUL just fit, while 261 bytes do not and the
// field is kept. Text is then taken without its last byte and up to the first NUL, so the
// unterminated "C:\Work" loses its k and "ABCD" becomes "ABC". The type is not looked at, and
// %TEMP% is not expanded. A value of zero bytes empties the field, unlike one that is too long.
INSTANTIATE_TEST_SUITE_P(
    Values, LoadOfOneValue,
    ::testing::Values(
        StoredValue{"259 characters and terminator", std::string(259, 'a') + '\0', REG_SZ, std::string(259, 'a')},
        StoredValue{"260 characters and terminator", std::string(260, 'a') + '\0', REG_SZ, std::nullopt},
        StoredValue{"260 characters without terminator", std::string(260, 'a'), REG_SZ, std::string(259, 'a')},
        StoredValue{"without terminator", "C:\\Work", REG_SZ, std::string("C:\\Wor")},
        StoredValue{"NUL inside", std::string("C:\\A\0B\\C\0", 8), REG_SZ, std::string("C:\\A")},
        StoredValue{"zero bytes", "", REG_SZ, std::string()},
        StoredValue{"terminator alone", std::string(1, '\0'), REG_SZ, std::string()},
        StoredValue{"one character without terminator", "x", REG_SZ, std::string()},
        StoredValue{"code page 1251 text", Cp1251("C:\\Касса") + '\0', REG_SZ, Cp1251("C:\\Касса")},
        StoredValue{"number", "ABCD", REG_DWORD, std::string("ABC")},
        StoredValue{"expandable text", "%TEMP%\\work" + std::string(1, '\0'), REG_EXPAND_SZ,
                    std::string("%TEMP%\\work")}),
    [](const ::testing::TestParamInfo<StoredValue>& info) {
        std::string name;
        // Labels contain blanks, which GoogleTest does not allow in names, so labels must still
        // differ once these have become underscores. The cast is needed because isalnum is
        // undefined for negative characters.
        for (const char* c = info.param.label; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

class LoadWithOneValueTooLong : public SettingsRegistry, public ::testing::WithParamInterface<const char*> {};

TEST_P(LoadWithOneValueTooLong, KeepsThatFieldAndReadsTheOthers) {
    StoreAll(Saved());
    // 301 bytes with the terminator, well over the 260 the load offers.
    Store(GetParam(), std::string(300, 'z') + '\0');
    LibrarySettings settings = Sentinels();
    std::string error = "untouched";

    EXPECT_TRUE(settings.LoadFromRegistry(error));
    LibrarySettings expected = Saved();
    LibrarySettings old = Sentinels();
    // Assigns through the returned reference, so exactly one expected field goes back to its old
    // text.
    FieldNamed(expected, GetParam()) = FieldNamed(old, GetParam());
    EXPECT_EQ(Fields(expected), Fields(settings));
    EXPECT_EQ("untouched", error);
}

// Running this for every name places the long value at the start, in the middle and at the end of
// the reading order, so it must not stop the load at any point.
INSTANTIATE_TEST_SUITE_P(EachValue, LoadWithOneValueTooLong, ::testing::ValuesIn(kValueNames));

TEST_F(SettingsRegistry, SaveCreatesTheKeyAndWritesEachFieldAsTerminatedText) {
    LibrarySettings settings = Saved();
    settings.DialogsPath = "";  // stored as the NUL alone
    // Code page bytes have to be stored as they are, without conversion.
    settings.WorkPath = Cp1251("C:\\Касса");
    std::string error = "untouched";

    EXPECT_TRUE(settings.SaveToRegistry(error));
    EXPECT_EQ("untouched", error);
    std::vector<std::string> fields = Fields(settings);
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(kValueNames[i]);
        // The comparison includes the terminator, so the empty DialogsPath must leave exactly one
        // byte.
        EXPECT_TRUE(BytesEqual(fields[i] + '\0', StoredBytes(kValueNames[i])));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), StoredType(kValueNames[i]));
    }
}

TEST_F(SettingsRegistry, SaveReplacesWhatTheKeyHeldWhateverItsLengthOrType) {
    // Longer than any of the new texts, so bytes left over from the old value would show.
    for (const char* name : kValueNames) Store(name, std::string(280, 'o') + '\0');
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_SET_VALUE, &key));
    const DWORD number = 7;
    // The number has to become text again, which the type check at the end covers.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, "ExchangePath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
    RegCloseKey(key);
    std::string error;

    EXPECT_TRUE(Saved().SaveToRegistry(error));
    std::vector<std::string> fields = Fields(Saved());
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(kValueNames[i]);
        EXPECT_TRUE(BytesEqual(fields[i] + '\0', StoredBytes(kValueNames[i])));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), StoredType(kValueNames[i]));
    }
}

// Saving has no length limit but loading does: 300 characters are stored as 301 bytes, and the
// next load passes over them because only 260 are offered. The save reports no error about this.
TEST_F(SettingsRegistry, AFieldTooLongToReadBackIsSavedWholeAndTheNextLoadKeepsTheField) {
    LibrarySettings settings = Saved();
    settings.IniPath = std::string(300, 'i');
    std::string error;
    ASSERT_TRUE(settings.SaveToRegistry(error));
    EXPECT_TRUE(BytesEqual(std::string(300, 'i') + '\0', StoredBytes("IniPath")));

    // Starts from other texts, so the IniPath that is kept cannot be mistaken for one that was
    // read.
    LibrarySettings loaded = Sentinels();
    EXPECT_TRUE(loaded.LoadFromRegistry(error));
    LibrarySettings expected = Saved();
    expected.IniPath = Sentinels().IniPath;
    EXPECT_EQ(Fields(expected), Fields(loaded));
}

struct RefusedWrite {
    // The value whose write is made to fail.
    const char* refused;
    // Values saved before the refused one, which keep their new text since nothing is rolled back.
    std::vector<const char*> written;
    // Values that come after it and must still hold the old text.
    std::vector<const char*> kept;
};

void PrintTo(const RefusedWrite& write, std::ostream* out) { *out << write.refused; }

class SaveRefusedHalfWay : public SettingsRegistry, public ::testing::WithParamInterface<RefusedWrite> {};

// A folder standing where a value's file should go makes the write of that value fail.
TEST_P(SaveRefusedHalfWay, KeepsTheValuesWrittenBeforeAndLeavesTheRestAsTheyWere) {
    // Gives every value an old text first, so that an untouched one can be told from a written
    // one.
    StoreAll(Sentinels());
    // The file has to go first, because a folder cannot be created under a name that is taken.
    std::filesystem::remove(workspace.Path(ValueFile(GetParam().refused)));
    std::filesystem::create_directory(workspace.Path(ValueFile(GetParam().refused)));
    std::string error = "previous text";

    EXPECT_FALSE(Saved().SaveToRegistry(error));
    EXPECT_EQ(kCannotWrite, error);
    LibrarySettings saved = Saved();
    LibrarySettings old = Sentinels();
    for (const char* name : GetParam().written) {
        EXPECT_TRUE(BytesEqual(FieldNamed(saved, name) + '\0', StoredBytes(name))) << name;
    }
    for (const char* name : GetParam().kept) {
        EXPECT_TRUE(BytesEqual(FieldNamed(old, name) + '\0', StoredBytes(name))) << name;
    }
    // The save must not have removed the obstacle to get its value in.
    EXPECT_TRUE(std::filesystem::is_directory(workspace.Path(ValueFile(GetParam().refused))));
}

// Each row splits the write order LocationPath, IniPath, WorkPath, ExchangePath, DialogsPath at
// the refused value. A change to the order in which values are saved changes these rows.
INSTANTIATE_TEST_SUITE_P(
    WriteOrder, SaveRefusedHalfWay,
    ::testing::Values(RefusedWrite{"LocationPath", {}, {"IniPath", "WorkPath", "ExchangePath", "DialogsPath"}},
                      RefusedWrite{"IniPath", {"LocationPath"}, {"WorkPath", "ExchangePath", "DialogsPath"}},
                      RefusedWrite{"WorkPath", {"LocationPath", "IniPath"}, {"ExchangePath", "DialogsPath"}},
                      RefusedWrite{"ExchangePath", {"LocationPath", "IniPath", "WorkPath"}, {"DialogsPath"}},
                      RefusedWrite{"DialogsPath", {"LocationPath", "IniPath", "WorkPath", "ExchangePath"}, {}}),
    [](const ::testing::TestParamInfo<RefusedWrite>& info) { return std::string(info.param.refused); });

TEST_F(SettingsRegistry, SaveWithoutTheRightToWriteIsRefusedWithTheSystemText) {
    for (bool keyExists : {true, false}) {
        SCOPED_TRACE(keyExists ? "key exists" : "key missing");
        // The second pass needs a registry without the key, and the first one has left it there.
        std::filesystem::remove_all(workspace.Path("registry"));
        if (keyExists) {
            StoreAll(Sentinels());
        } else {
            // The folder above the key exists, so what fails is creating the key inside a folder
            // the child may not write to.
            std::filesystem::create_directories(workspace.Path("registry/HKEY_LOCAL_MACHINE"));
        }
        // Comes after the files are made, since it only changes the rights of what is already
        // there.
        OpenToOthers();

        // The child hands its result back as printed text, since a check failing inside another
        // process would not be counted in this one.
        ChildOutcome outcome = RunUnprivileged([] {
            std::string error = "previous text";
            LibrarySettings settings = Saved();
            bool result = settings.SaveToRegistry(error);
            std::printf("%s", Describe(result, error, settings).c_str());
            return 0;
        });
        // Without root there is no unprivileged child to compare with, so the test is skipped and
        // not failed.
        if (outcome.exitCode == kCannotDropPrivileges) GTEST_SKIP() << "cannot drop root privileges here";

        EXPECT_EQ(0, outcome.exitCode) << outcome.err;
        // The description includes the fields, so this also checks that a refused save leaves the
        // settings object as it was.
        EXPECT_EQ(Describe(false, kAccessDenied, Saved()), outcome.out);
        if (keyExists) {
            for (const char* name : kValueNames) {
                LibrarySettings old = Sentinels();
                // Looks at the stored bytes as well, because a save could report failure after
                // changing some of them.
                EXPECT_TRUE(BytesEqual(FieldNamed(old, name) + '\0', StoredBytes(name))) << name;
            }
        } else {
            // A refused save must not leave an empty key behind, as a later load would take that
            // for success.
            EXPECT_FALSE(std::filesystem::exists(KeyFolder()));
        }
    }
}

TEST_F(SettingsRegistry, AUserWithoutWriteRightsLoadsWhatItMayRead) {
    StoreAll(Saved());
    OpenToOthers();
    // Has to follow OpenToOthers, which would set the file back to 0644. With 0600 only the owner
    // can read it.
    chmod(workspace.Path(ValueFile("IniPath")).c_str(), 0600);

    ChildOutcome outcome = RunUnprivileged([] {
        std::string error = "untouched";
        LibrarySettings settings = Sentinels();
        bool result = settings.LoadFromRegistry(error);
        std::printf("%s", Describe(result, error, settings).c_str());
        return 0;
    });
    if (outcome.exitCode == kCannotDropPrivileges) GTEST_SKIP() << "cannot drop root privileges here";

    LibrarySettings expected = Saved();
    // A value that may not be read is treated like a missing one: its field is kept and the load
    // still succeeds.
    expected.IniPath = Sentinels().IniPath;
    EXPECT_EQ(0, outcome.exitCode) << outcome.err;
    EXPECT_EQ(Describe(true, "untouched", expected), outcome.out);
}

TEST_F(SettingsRegistry, LoadOfAKeyTheUserMayNotReadFailsWithTheSystemText) {
    StoreAll(Saved());
    OpenToOthers();
    // Closes the whole folder, so the failure comes at opening the key. That makes the load fail,
    // unlike a single unreadable value.
    chmod(KeyFolder().c_str(), 0700);

    ChildOutcome outcome = RunUnprivileged([] {
        std::string error = "previous text";
        LibrarySettings settings = Sentinels();
        bool result = settings.LoadFromRegistry(error);
        std::printf("%s", Describe(result, error, settings).c_str());
        return 0;
    });
    if (outcome.exitCode == kCannotDropPrivileges) GTEST_SKIP() << "cannot drop root privileges here";

    EXPECT_EQ(0, outcome.exitCode) << outcome.err;
    EXPECT_EQ(Describe(false, kAccessDenied, Sentinels()), outcome.out);
}

// The other programs read the key when they start; what a save leaves must be what
// they find.
TEST_F(SettingsRegistry, OstrelUsesTheLibraryAndExchangeFolderThatWereSaved) {
    LibrarySettings settings = Saved();
    // The program is really run, so the saved path has to lead to a library that can be loaded.
    settings.LocationPath = SimulatorLibrary();
    // Different from the work folder the program is started in, so the place of the output file
    // tells which of the two was used.
    settings.ExchangePath = workspace.Path("exchange");
    std::string error;
    ASSERT_TRUE(settings.SaveToRegistry(error)) << error;

    ProcessResult result =
        RunProcess(ProgramPath("Ostrel"), {"/o1", "/a221"}, workspace.Environment(), workspace.Path("work"));

    EXPECT_EQ(0, result.exitCode) << result.err;
    // Stops the test here when there were no calls, because back() on an empty list is undefined.
    ASSERT_FALSE(workspace.SimulatorCalls().empty());
    EXPECT_EQ("ProcessOwFull length=3019", workspace.SimulatorCalls().back());
    EXPECT_TRUE(workspace.Exists("exchange/output.dat"));
    // Together with the line above this shows that the saved folder replaced the current one.
    EXPECT_FALSE(workspace.Exists("work/output.dat"));
}

TEST_F(SettingsRegistry, FenwaUsesTheLibraryIniFolderAndExchangeFolderThatWereSaved) {
    LibrarySettings settings = Saved();
    settings.LocationPath = SimulatorLibrary();
    settings.IniPath = workspace.Path("ini");
    settings.ExchangePath = workspace.Path("exchange");
    std::string error;
    ASSERT_TRUE(settings.SaveToRegistry(error)) << error;
    // The file name carries no folder, so the cheque can only be found if the exchange folder
    // comes from the registry.
    workspace.WriteFile("ini/cashreg.ini", "CHEQ_FILE=cheque.txt\r\n");
    // The doubled backslashes put the characters \r\n into the scenario as text. The single \n
    // ends the scenario line.
    workspace.WriteScenario("cheque.file=" + workspace.Path("exchange/cheque.txt") + "\ncheque.text=CHEQUE\\r\\n\n");
    std::map<std::string, std::string> environment = workspace.Environment();
    environment["RESPONSE_FILE_NAME"] = workspace.Path("exchange/response.txt");
    // The second copy of the cheque text expected at the end comes from this count.
    environment["LUMBA_CHEQ_CNT"] = "2";

    ProcessResult result = RunProcess(ProgramPath("Fenwa"), {"report"}, environment, workspace.Path("work"));

    EXPECT_EQ(0, result.exitCode) << result.err;
    // The message would appear if the configuration in the saved ini folder had not been read.
    EXPECT_EQ(std::string::npos, result.err.find("Error (main configuration).")) << result.err;
    EXPECT_EQ(std::vector<std::string>{"ProcessOw"}, workspace.SimulatorCalls());
    // Found in the exchange folder, collected twice and put back in its place.
    std::string cheque = workspace.ReadFile("exchange/cheque.txt");
    size_t first = cheque.find("CHEQUE");
    EXPECT_NE(std::string::npos, first) << Escaped(cheque);
    // Searching from one past the first hit keeps a single copy from being counted twice.
    EXPECT_NE(std::string::npos, cheque.find("CHEQUE", first + 1)) << Escaped(cheque);
}

}  // namespace
