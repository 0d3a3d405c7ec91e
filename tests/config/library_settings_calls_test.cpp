// The registry and message calls LibrarySettings makes, seen through link-time
// wrappers that pass each call on and note it: the order of the reads and writes,
// that every key opened is closed, and the text for an error the system cannot name.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/library_settings.h"
#include "config/library_settings.h"
#include "platform/win32.h"
#include "tests/config/scoped_variable.h"
#include "tests/support/test_support.h"

extern "C" {
// With the linker's wrap option, a call to a function lands in its __wrap_ version, and the
// __real_ name leads to the original. The names are matched as plain symbols, hence extern "C",
// and each signature has to agree with the API's.
LSTATUS __real_RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS __real_RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LSTATUS __real_RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
LSTATUS __real_RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize);
LSTATUS __real_RegCloseKey(HKEY key);
DWORD __real_FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, void* arguments);
}

namespace {

// One log for all wrappers, in call order. Tests compare it whole, so their preparations must not
// leave entries in it.
std::vector<std::string> calls;
// Handle values can differ from run to run, so the log names keys by the order in which they were
// opened.
std::map<HKEY, int> keyNumbers;
bool systemHasNoText = false;

// Enough room for a DWORD, which takes at most two characters of prefix, eight digits and the NUL.
std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// A handle that did not come from a successful open or create in this test shows up as "unknown
// key".
std::string KeyName(HKEY key) {
    auto found = keyNumbers.find(key);
    return found == keyNumbers.end() ? "unknown key" : "#" + std::to_string(found->second);
}

// Besides making the text, this gives the new key its number, so call it once per open or create.
// The handle is read only on success, since a failed call need not have set it.
std::string Outcome(LSTATUS status, PHKEY result) {
    if (status != ERROR_SUCCESS) return " -> error " + std::to_string(status);
    int number = static_cast<int>(keyNumbers.size()) + 1;
    keyNumbers[*result] = number;
    return " -> #" + std::to_string(number);
}

}  // namespace

extern "C" {

// The real call goes first because the log line includes its outcome.
LSTATUS __wrap_RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    LSTATUS status = __real_RegOpenKeyExA(key, subKey, options, access, result);
    calls.push_back(std::string("open ") + subKey + " options=" + std::to_string(options) +
                    " access=" + Hex(access) + Outcome(status, result));
    return status;
}

// Keys from here share the numbering with opened ones, so "#1" is the first key obtained either
// way.
LSTATUS __wrap_RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                               REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
    LSTATUS status =
        __real_RegCreateKeyExA(key, subKey, reserved, keyClass, options, access, security, result, disposition);
    calls.push_back(std::string("create ") + subKey + " options=" + std::to_string(options) +
                    " access=" + Hex(access) + Outcome(status, result));
    return status;
}

LSTATUS __wrap_RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
    // Taken before the real call, which overwrites the size with that of the value it found.
    std::string offered = dataSize != nullptr ? std::to_string(*dataSize) : "none";
    LSTATUS status = __real_RegQueryValueExA(key, valueName, reserved, type, data, dataSize);
    calls.push_back("query " + KeyName(key) + " " + valueName + " offered=" + offered);
    return status;
}

LSTATUS __wrap_RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize) {
    LSTATUS status = __real_RegSetValueExA(key, valueName, reserved, type, data, dataSize);
    // Only a failure adds a suffix, so a plain line in an expected list also states that the write
    // succeeded.
    calls.push_back("set " + KeyName(key) + " " + valueName + " type=" + std::to_string(type) +
                    " size=" + std::to_string(dataSize) +
                    (status == ERROR_SUCCESS ? "" : " -> error " + std::to_string(status)));
    return status;
}

// The number stays in keyNumbers after closing, so a second close or a later use of the handle
// would still be logged under it.
LSTATUS __wrap_RegCloseKey(HKEY key) {
    calls.push_back("close " + KeyName(key));
    return __real_RegCloseKey(key);
}

DWORD __wrap_FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, void* arguments) {
    calls.push_back("message flags=" + Hex(flags) + " code=" + std::to_string(messageId) +
                    " language=" + Hex(languageId) + " size=" + std::to_string(size));
    // Imitates a system without a text for the code: the result is 0, the reason is in the last
    // error, and the buffer is left alone.
    if (systemHasNoText) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    return __real_FormatMessageA(flags, source, messageId, languageId, buffer, size, arguments);
}

}  // extern "C"

namespace {

using test_support::Workspace;

// KEY_READ and KEY_SET_VALUE, each with KEY_WOW64_32KEY (0x200): the registry's 32-bit view.
const std::string kOpen = std::string("open ") + kLibrarySettingsKey + " options=0 access=0x20219";
// Both constants are the beginning of a log line. The tests append the outcome, such as " -> #1"
// or " -> error 2".
const std::string kCreate = std::string("create ") + kLibrarySettingsKey + " options=0 access=0x202";

// The wrappers work on globals that outlive a test, so each test has to start from a clean log,
// fresh numbering and real system texts.
class SettingsCalls : public ::testing::Test {
protected:
    // The members below are built before this body runs, so calls made while setting them up are
    // cleared as well.
    SettingsCalls() {
        calls.clear();
        keyNumbers.clear();
        systemHasNoText = false;
    }
    // Tests of other fixtures in the same program would otherwise inherit the missing texts.
    ~SettingsCalls() override { systemHasNoText = false; }

    void StoreAllValues() const {
        for (const char* name : {"LocationPath", "IniPath", "DialogsPath", "WorkPath", "ExchangePath"}) {
            workspace.SetLibrarySetting(name, "C:\\Drovik");
        }
    }

    // Must stay above registryDir, whose initialiser asks it for a path. Destruction runs in
    // reverse, so the variable goes before the folder it names.
    Workspace workspace;
    ScopedVariable registryDir{"REGISTRY_DIR", workspace.Path("registry")};
};

// LocationPath is read last although it is the first field. A query changes the size variable, so
// 260 on every line shows that it is set again before each read.
TEST_F(SettingsCalls, LoadReadsTheValuesInItsOwnOrderOffering260BytesAndClosesTheKey) {
    StoreAllValues();
    LibrarySettings settings;
    std::string error;

    ASSERT_TRUE(settings.LoadFromRegistry(error));
    EXPECT_EQ((std::vector<std::string>{kOpen + " -> #1", "query #1 IniPath offered=260",
                                        "query #1 DialogsPath offered=260", "query #1 WorkPath offered=260",
                                        "query #1 ExchangePath offered=260", "query #1 LocationPath offered=260",
                                        "close #1"}),
              calls);
}

// Nothing is stored, so opening fails with 2, file not found. 0x1000 asks for the system's message
// table and 0x400 for the user's default language. There is no close line because no key was
// obtained.
TEST_F(SettingsCalls, LoadThatCannotOpenTheKeyAsksForTheSystemTextAndClosesNothing) {
    LibrarySettings settings;
    std::string error;

    ASSERT_FALSE(settings.LoadFromRegistry(error));
    EXPECT_EQ((std::vector<std::string>{kOpen + " -> error 2", "message flags=0x1000 code=2 language=0x400 size=256"}),
              calls);
}

// Type 1 is REG_SZ, and each size counts the terminating NUL: "Work!" has 5 characters and is
// written as 6 bytes. The five texts differ in length, so a field written under the wrong name
// would show.
TEST_F(SettingsCalls, SaveWritesInItsOwnOrderAsTextAndClosesTheKey) {
    LibrarySettings settings{"L", "Ini", "Dialogs", "Work!", "Exchange"};
    std::string error;

    ASSERT_TRUE(settings.SaveToRegistry(error));
    EXPECT_EQ((std::vector<std::string>{kCreate + " -> #1", "set #1 LocationPath type=1 size=2",
                                        "set #1 IniPath type=1 size=4", "set #1 WorkPath type=1 size=6",
                                        "set #1 ExchangePath type=1 size=9", "set #1 DialogsPath type=1 size=8",
                                        "close #1"}),
              calls);
}

TEST_F(SettingsCalls, SaveRefusedAtAValueClosesTheKeyAndWritesNoMore) {
    StoreAllValues();
    // A folder in place of the value's file makes the write fail with 1013. The settings are
    // empty, so each write offers just the NUL, size 1. The system text is fetched before the key
    // is closed.
    std::filesystem::remove(workspace.Path(workspace.RegistryValueFile(kLibrarySettingsKey, "IniPath")));
    std::filesystem::create_directory(workspace.Path(workspace.RegistryValueFile(kLibrarySettingsKey, "IniPath")));
    LibrarySettings settings;
    std::string error;

    ASSERT_FALSE(settings.SaveToRegistry(error));
    EXPECT_EQ((std::vector<std::string>{kCreate + " -> #1", "set #1 LocationPath type=1 size=1",
                                        "set #1 IniPath type=1 size=1 -> error 1013",
                                        "message flags=0x1000 code=1013 language=0x400 size=256", "close #1"}),
              calls);
}

// Covers both directions: a load that fails at opening with 2, then a save that fails at a value
// with 1013. Each replaces whatever the error string held.
TEST_F(SettingsCalls, AnErrorTheSystemHasNoTextForIsNamedByItsCode) {
    systemHasNoText = true;
    LibrarySettings settings;
    std::string error = "previous text";

    EXPECT_FALSE(settings.LoadFromRegistry(error));
    EXPECT_EQ("Unknown error 2", error);

    // Only now does the key exist, which the first half relied on being absent.
    StoreAllValues();
    std::filesystem::remove(workspace.Path(workspace.RegistryValueFile(kLibrarySettingsKey, "WorkPath")));
    std::filesystem::create_directory(workspace.Path(workspace.RegistryValueFile(kLibrarySettingsKey, "WorkPath")));
    EXPECT_FALSE(settings.SaveToRegistry(error));
    EXPECT_EQ("Unknown error 1013", error);
}

}  // namespace
