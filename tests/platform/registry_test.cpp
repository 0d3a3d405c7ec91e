/*
 * Pins down how the registry calls map keys to folders and values to files under the folder named
 * by REGISTRY_DIR. A test sets up a ScopedRegistry, lays out folders and files by hand or through
 * Create and SetBytes, makes the calls under test, then compares statuses, output arguments and
 * what is left on disk. Many output arguments start out poisoned, so that a written result can be
 * told from one left alone. Tests about file permissions make their calls in an unprivileged
 * child, because root passes ordinary permission checks, and read the status back as its exit
 * code.
 */
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/win32.h"
#include "temp_folder.h"

namespace {

// Preset for HKEY results. Failed opens and creates are expected to store null, so a key still
// holding this shows that the call never wrote its result.
const HKEY kPoisonKey = reinterpret_cast<HKEY>(uintptr_t{0xdeadbeef});
constexpr DWORD kPoison = 0xdeadbeef;
constexpr BYTE kPoisonByte = 0xbd;
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

// A registry of the test's own: REGISTRY_DIR names a fresh folder while it lives.
class ScopedRegistry {
public:
    // The variable belongs to the whole process, so keep one ScopedRegistry alive at a time: a
    // second would redirect the first, and its destructor would remove the variable for both.
    // folder_ is ready here because members are built before this body runs.
    ScopedRegistry() {
        setenv("REGISTRY_DIR", folder_.path().c_str(), 1);
        mkdir(Hklm("").c_str(), 0755);
    }
    // Runs before folder_ is destroyed, and also clears a different path that a test has put in
    // REGISTRY_DIR.
    ~ScopedRegistry() { unsetenv("REGISTRY_DIR"); }

    const std::string& dir() const { return folder_.path(); }
    std::string Hklm(const std::string& relative) const {
        return folder_.Path("HKEY_LOCAL_MACHINE/" + relative);
    }
    // Makes key folders by hand, as an installer would.
    void MakeKeys(const std::string& relative) const {
        std::string path = Hklm("");
        size_t start = 0;
        // Makes each folder before the one inside it. For "Key/Sub", start is 0 and slash 3,
        // giving /Key; then start is 4 and find returns npos, so substr runs to the end and gives
        // /Sub. Start becomes 8, past the size of 7, and the loop ends.
        while (start <= relative.size()) {
            size_t slash = relative.find('/', start);
            path += '/' + relative.substr(start, slash - start);
            // The result is ignored, so a folder that already exists does no harm.
            mkdir(path.c_str(), 0755);
            start = slash == std::string::npos ? relative.size() + 1 : slash + 1;
        }
    }

private:
    TempFolder folder_;
};

// Buffer that shows how far a call wrote. A written byte equal to kPoisonByte would go unseen, so
// data read into it should not contain that value.
struct Poisoned {
    Poisoned() { memset(bytes, kPoisonByte, sizeof bytes); }
    // Offset 0 checks the whole buffer; offset 64 leaves nothing to check and gives true.
    bool UntouchedFrom(size_t offset) const {
        for (size_t i = offset; i < sizeof bytes; ++i) {
            if (bytes[i] != kPoisonByte) {
                return false;
            }
        }
        return true;
    }
    BYTE bytes[64];
};

// Opens a key the test expects to exist. ASSERT macros cannot be used in a function that returns a
// value, so after a failed EXPECT the test goes on with whatever the call left in key.
HKEY Open(const char* path, REGSAM access = kReadWrite) {
    HKEY key = kPoisonKey;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key)) << path;
    return key;
}

// Also succeeds when the key is already there; since no disposition is asked for, the caller
// cannot tell which happened.
HKEY Create(const char* path, REGSAM access = kReadWrite) {
    HKEY key = kPoisonKey;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr))
        << path;
    return key;
}

// Passes the bytes as given and adds no terminator. A test that wants a terminated string has to
// count the NUL itself, as in std::string("v\0", 2).
LSTATUS SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

// The value's bytes as the registry gives them, or the status as text when it fails.
std::string QueryBytes(HKEY key, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    // Without a buffer the call only reports the size, which then sizes the string for the second
    // call.
    LSTATUS status = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) {
        return "status " + std::to_string(status);
    }
    std::string bytes(size, '\0');
    // For an empty value &bytes[0] is still a non-null pointer, so this remains a read into a
    // buffer of size 0.
    status = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(&bytes[0]), &size);
    return status == ERROR_SUCCESS ? bytes.substr(0, size) : "status " + std::to_string(status);
}

// The length is given because a plain literal would stop at the first NUL: 20 characters of path
// and the terminator make 21.
const std::string kLibraryPath("C:\\Drovik\\drovik.dll\0", 21);

}  // namespace

// A file written by hand has no recorded type, and such a value must read as REG_SZ. Each path
// component and the value name are asked for in other letters than those on disk.
TEST(Registry, ReadsHandWrittenValueAsTextWhateverTheCaseOfItsNames) {
    ScopedRegistry registry;
    registry.MakeKeys("Software/Valto/Drovik Auth Library");
    WriteBytes(registry.Hklm("Software/Valto/Drovik Auth Library/LibraryPath"), kLibraryPath);

    HKEY key = Open("SOFTWARE\\valto\\drovik AUTH library", KEY_READ);
    Poisoned data;
    DWORD type = kPoison;
    DWORD size = sizeof data.bytes;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "librarypath", nullptr, &type, data.bytes, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // ASSERT stops the test on a wrong size, since the next line builds a string from that many
    // bytes of a 64-byte buffer.
    ASSERT_EQ(kLibraryPath.size(), size);
    EXPECT_EQ(kLibraryPath, std::string(reinterpret_cast<char*>(data.bytes), size));
    EXPECT_TRUE(data.UntouchedFrom(size));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

// An exact match has to win before case is ignored, or the three names could all reach the same
// file. The three files can only exist side by side on a case-sensitive file system.
TEST(Registry, PrefersTheExactlyNamedValueOverOneDifferingInCase) {
    ScopedRegistry registry;
    registry.MakeKeys("Key");
    WriteBytes(registry.Hklm("Key/Mode"), "title");
    WriteBytes(registry.Hklm("Key/MODE"), "upper");
    WriteBytes(registry.Hklm("Key/mode"), "lower");

    HKEY key = Open("Key");
    EXPECT_EQ("title", QueryBytes(key, "Mode"));
    EXPECT_EQ("upper", QueryBytes(key, "MODE"));
    EXPECT_EQ("lower", QueryBytes(key, "mode"));
    RegCloseKey(key);
}

// Covers paths that break off at the last component and one whose first component is already
// missing. The result must become null, not stay as it was.
TEST(Registry, OpeningMissingKeyFailsWithFileNotFoundAndNullResult) {
    ScopedRegistry registry;
    registry.MakeKeys("Software/Valto");
    for (const char* path : {"Software\\Nowhere", "Software\\Valto\\Drovik Auth Library", "Nowhere\\Deeper"}) {
        SCOPED_TRACE(path);
        HKEY key = kPoisonKey;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key));
        EXPECT_EQ(nullptr, key);
    }
}

TEST(Registry, PathsTooLongForTheFileSystemOpenNothing) {
    ScopedRegistry registry;
    registry.MakeKeys("Software");
    // Linux allows 255 bytes in a name and 4096 in a path. 5000 breaks both limits, while the
    // third case puts two names of 300 into a key path of 610, so there the single names are what
    // is too long.
    const std::string longName(5000, 'k');
    struct Case {
        std::string registryDir;
        std::string keyPath;
    } cases[] = {
        {registry.dir() + "/" + longName, "Software"},
        {registry.dir(), "Software\\" + longName},
        {registry.dir(), "Software\\" + std::string(300, 'n') + "\\" + std::string(300, 'm')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath.size());
        setenv("REGISTRY_DIR", c.registryDir.c_str(), 1);
        HKEY key = kPoisonKey;
        EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.keyPath.c_str(), 0, KEY_READ, &key));
        EXPECT_EQ(nullptr, key);
        // Poisoned again, or the null left by the failed open would satisfy the check after the
        // create.
        key = kPoisonKey;
        EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, c.keyPath.c_str(), 0, nullptr, 0, kReadWrite,
                                                 nullptr, &key, nullptr));
        EXPECT_EQ(nullptr, key);
    }
}

// Paths with dot components are refused even where they would stay inside, as with "Inside\\.",
// and a forward slash must not hide one. Opening such a path reports a missing key, creating one a
// bad parameter.
TEST(Registry, KeyPathNeverLeavesTheRegistryFolder) {
    ScopedRegistry registry;
    registry.MakeKeys("Inside");
    // A real folder beside the root, so that a path which did climb out would find something to
    // open and fail the test.
    mkdir((registry.dir() + "/Outside").c_str(), 0755);
    WriteBytes(registry.dir() + "/Outside/Secret", "outside");

    for (const char* path : {"..\\Outside", "Inside\\..\\..\\Outside", "..", ".\\Inside", "Inside\\.",
                             "../Outside", "Inside/../../Outside"}) {
        SCOPED_TRACE(path);
        HKEY key = kPoisonKey;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key));
        EXPECT_EQ(nullptr, key);
    }
    for (const char* path : {"..\\Made", "Inside\\..\\..\\Made", "../Made", "Inside\\.\\Made"}) {
        SCOPED_TRACE(path);
        HKEY key = kPoisonKey;
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                                           kReadWrite, nullptr, &key, nullptr));
        EXPECT_EQ(nullptr, key);
    }
    // No Made may turn up in these three folders: a refused create leaves no part of its path
    // behind.
    EXPECT_EQ((std::vector<std::string>{"HKEY_LOCAL_MACHINE", "Outside"}), ListFolder(registry.dir()));
    EXPECT_EQ(std::vector<std::string>{"Inside"}, ListFolder(registry.Hklm("")));
    EXPECT_EQ(std::vector<std::string>{}, ListFolder(registry.Hklm("Inside")));
}

TEST(Registry, EmptyPathComponentsAreSkipped) {
    ScopedRegistry registry;
    registry.MakeKeys("Software/Valto");
    WriteBytes(registry.Hklm("Software/Valto/Name"), "valto");

    // The path splits into "", Software, "", Valto and "", of which only the two names count.
    HKEY key = Open("\\Software\\\\Valto\\");
    EXPECT_EQ("valto", QueryBytes(key, "Name"));
    RegCloseKey(key);
}

// Writing a REG_DWORD makes a .regtypes folder inside the key's own folder. That name must not be
// reachable as a subkey or as a value, and for subkeys not in capitals either.
TEST(Registry, TypeFolderIsNeverTakenForAKey) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    const DWORD count = 3;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Count", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&count), sizeof count));
    // Without this check the failed opens below could pass merely because the folder was absent.
    ASSERT_TRUE(Exists(registry.Hklm("Key/.regtypes")));

    for (const char* path : {"Key\\.regtypes", "Key\\.REGTYPES"}) {
        SCOPED_TRACE(path);
        HKEY sub = kPoisonKey;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &sub));
        EXPECT_EQ(ERROR_INVALID_PARAMETER,
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
    }
    // Status 2 is ERROR_FILE_NOT_FOUND as QueryBytes spells it.
    EXPECT_EQ("status 2", QueryBytes(key, ".regtypes"));
    RegCloseKey(key);
}

TEST(Registry, HandleThatIsNoOpenKeyIsInvalid) {
    ScopedRegistry registry;
    registry.MakeKeys("Key");
    HKEY closed = Open("Key");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    int notAKey = 0;
    // The third is a readable address that no registry call returned, the last a handle that was
    // valid once. No call in the loop opens a key, so the closed handle's value cannot be handed
    // out again and become valid.
    const HKEY handles[] = {nullptr, reinterpret_cast<HKEY>(uintptr_t{0x80000001}),
                            reinterpret_cast<HKEY>(&notAKey), closed};

    for (HKEY handle : handles) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
        HKEY key = kPoisonKey;
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExA(handle, "Key", 0, KEY_READ, &key));
        EXPECT_EQ(nullptr, key);
        EXPECT_EQ(ERROR_INVALID_HANDLE,
                  RegCreateKeyExA(handle, "New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr));
        // The size must stay as it was, whereas the open above does set its key result to null.
        DWORD size = kPoison;
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(handle, "Name", nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(kPoison, size);
        EXPECT_EQ(ERROR_INVALID_HANDLE, SetBytes(handle, "Name", REG_SZ, "x"));
        EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(handle));
    }
    EXPECT_EQ(std::vector<std::string>{"Key"}, ListFolder(registry.Hklm("")));
}

// The root handle does not come from an open call, so closing it must change nothing, unlike
// closing an ordinary key, which makes the handle invalid.
TEST(Registry, ClosingThePredefinedRootSucceedsAndLeavesItUsable) {
    ScopedRegistry registry;
    WriteBytes(registry.Hklm("Name"), "root");
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
    EXPECT_EQ("root", QueryBytes(HKEY_LOCAL_MACHINE, "Name"));
}

// Valto and Drovik are both missing at first, and one call makes the two levels. The second call
// names the same key in other letters and must report it as already there.
TEST(Registry, CreateMakesMissingKeysAndThenOpensThem) {
    ScopedRegistry registry;
    registry.MakeKeys("Software");
    HKEY key = kPoisonKey;
    DWORD disposition = kPoison;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Valto\\Drovik", 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, &key,
                                             &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
    EXPECT_TRUE(Exists(registry.Hklm("Software/Valto/Drovik")));
    RegCloseKey(key);

    disposition = kPoison;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\valto\\DROVIK", 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, &key,
                                             &disposition));
    EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);
    EXPECT_EQ(ERROR_SUCCESS, SetBytes(key, "Name", REG_SZ, "x"));
    // Reading the file under the first spelling shows that the second create led to the same
    // folder.
    EXPECT_EQ("x", ReadBytes(registry.Hklm("Software/Valto/Drovik/Name")));
    RegCloseKey(key);
}

// Existing levels are matched without regard to case, so only New is made. A SOFTWARE folder
// beside Software would split one key in two.
TEST(Registry, CreateReusesKeysThatDifferOnlyInCase) {
    ScopedRegistry registry;
    registry.MakeKeys("Software/Valto");
    HKEY key = Create("SOFTWARE\\VALTO\\New");
    RegCloseKey(key);
    EXPECT_EQ(std::vector<std::string>{"Software"}, ListFolder(registry.Hklm("")));
    EXPECT_EQ(std::vector<std::string>{"Valto"}, ListFolder(registry.Hklm("Software")));
    EXPECT_EQ(std::vector<std::string>{"New"}, ListFolder(registry.Hklm("Software/Valto")));
}

TEST(Registry, CreateMakesTheRegistryFoldersWhenMissing) {
    ScopedRegistry registry;
    // Three levels that do not exist yet, so create has to make them and HKEY_LOCAL_MACHINE before
    // the key itself.
    std::string fresh = registry.dir() + "/not/yet/there";
    setenv("REGISTRY_DIR", fresh.c_str(), 1);
    HKEY key = Create("Software\\Valto");
    EXPECT_EQ(ERROR_SUCCESS, SetBytes(key, "Name", REG_SZ, std::string("v\0", 2)));
    EXPECT_EQ(std::string("v\0", 2), ReadBytes(fresh + "/HKEY_LOCAL_MACHINE/Software/Valto/Name"));
    RegCloseKey(key);
}

// A value is a file and cannot hold the folder of a subkey. The value must survive the refusal.
TEST(Registry, CreateRefusesAKeyNamedLikeAnExistingValue) {
    ScopedRegistry registry;
    WriteBytes(registry.Hklm("Taken"), "value");
    HKEY key = kPoisonKey;
    EXPECT_EQ(ERROR_CANTWRITE,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Taken\\Below", 0, nullptr, 0, kReadWrite, nullptr, &key, nullptr));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ("value", ReadBytes(registry.Hklm("Taken")));
}

TEST(Registry, SetRefusesAValueNamedLikeASubkeyAndLeavesNoTrace) {
    ScopedRegistry registry;
    registry.MakeKeys("Key/Sub");
    HKEY key = Open("Key");
    EXPECT_EQ(ERROR_CANTWRITE, SetBytes(key, "Sub", REG_SZ, "value"));
    // Sub alone means that the refused write left neither a working file nor a .regtypes folder
    // behind.
    EXPECT_EQ(std::vector<std::string>{"Sub"}, ListFolder(registry.Hklm("Key")));
    EXPECT_EQ(std::vector<std::string>{}, ListFolder(registry.Hklm("Key/Sub")));
    RegCloseKey(key);
}

// In all four cases the size comes back as the full 4 bytes and the type is set, so a caller with
// too small a buffer can allocate and ask again. A short buffer gets nothing at all, not a cut-off
// value.
TEST(Registry, QueryFollowsWindowsBufferRules) {
    struct Case {
        const char* what;
        DWORD offered;
        LSTATUS status;
    };
    const std::string stored("abc\0", 4);
    const Case cases[] = {
        {"one byte short", 3, ERROR_MORE_DATA},
        {"nothing offered", 0, ERROR_MORE_DATA},
        {"exactly the length", 4, ERROR_SUCCESS},
        {"one byte more", 5, ERROR_SUCCESS},
    };
    ScopedRegistry registry;
    HKEY key = Create("Key");
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Name", REG_SZ, stored));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Poisoned data;
        DWORD type = kPoison;
        // An offer of 0 with a real buffer is an offer that is too small. Only a null buffer turns
        // the call into a question about the size.
        DWORD size = c.offered;
        EXPECT_EQ(c.status, RegQueryValueExA(key, "Name", nullptr, &type, data.bytes, &size));
        EXPECT_EQ(4u, size);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        if (c.status == ERROR_SUCCESS) {
            EXPECT_EQ(0, memcmp(data.bytes, stored.data(), 4));
            EXPECT_TRUE(data.UntouchedFrom(4));
        } else {
            EXPECT_TRUE(data.UntouchedFrom(0));
        }
    }
    RegCloseKey(key);
}

// Without a buffer the incoming size does not matter: it starts as kPoison and comes back as 3.
// The size may be null as well when only the type is wanted.
TEST(Registry, QueryWithoutBufferReportsSizeAndTypeOnly) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Name", REG_BINARY, std::string("\x01\x00\x02", 3)));

    DWORD type = kPoison;
    DWORD size = kPoison;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);

    type = kPoison;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Name", nullptr, &type, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);

    Poisoned data;
    // A buffer without a size gives the call no limit to write within, so it is refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExA(key, "Name", nullptr, nullptr, data.bytes, nullptr));
    EXPECT_TRUE(data.UntouchedFrom(0));
    RegCloseKey(key);
}

// Sub is a subkey and the dotted names lead to folders, so none of them may pass for a value.
// Unlike a short buffer, a missing value leaves type and size unchanged.
TEST(Registry, QueryOfMissingValueFailsAndWritesNothing) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(Create("Key\\Sub")));

    for (const char* name : {"Missing", "Sub", "", "..", "."}) {
        SCOPED_TRACE(name);
        Poisoned data;
        DWORD type = kPoison;
        DWORD size = sizeof data.bytes;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, name, nullptr, &type, data.bytes, &size));
        EXPECT_EQ(kPoison, type);
        EXPECT_EQ(sizeof data.bytes, size);
        EXPECT_TRUE(data.UntouchedFrom(0));
    }
    RegCloseKey(key);
}

TEST(Registry, DwordIsWrittenAsItsBytesAndReadBackWithItsType) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    // Four different bytes, so a changed order would show. On a little-endian machine the lowest
    // byte comes first: 04 03 02 01.
    const DWORD timeout = 0x01020304;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Timeout", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&timeout), sizeof timeout));
    EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), ReadBytes(registry.Hklm("Key/Timeout")));

    DWORD type = kPoison;
    DWORD read = kPoison;
    DWORD size = sizeof read;
    // The recorded type has to be found without regard to case, just like the value itself.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "TIMEOUT", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(timeout, read);
    EXPECT_EQ(4u, size);
    RegCloseKey(key);
}

// The file keeps the name Count from the first write. A text value needs no type record, because a
// missing record already means REG_SZ; if the old one stayed, "seven" would read back as
// REG_DWORD.
TEST(Registry, RewritingAsTextUnderOtherCaseKeepsTheFileAndDropsTheType) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    const DWORD count = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4));

    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "COUNT", REG_SZ, std::string("seven\0", 6)));
    DWORD type = kPoison;
    EXPECT_EQ(std::string("seven\0", 6), QueryBytes(key, "count", &type));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ((std::vector<std::string>{".regtypes", "Count"}), ListFolder(registry.Hklm("Key")));
    EXPECT_EQ(std::vector<std::string>{}, ListFolder(registry.Hklm("Key/.regtypes")));
    RegCloseKey(key);
}

// A size of 0 is accepted with or without a data pointer. A null pointer is refused when the size
// is not 0, as SetRefusesNamesThatCannotBeAFileOfTheKey checks.
TEST(Registry, ZeroByteValueIsKeptAndReadAsEmpty) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    const BYTE none = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Empty", 0, REG_BINARY, &none, 0));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "NoData", 0, REG_SZ, nullptr, 0));
    EXPECT_TRUE(Exists(registry.Hklm("Key/NoData")));
    EXPECT_EQ("", ReadBytes(registry.Hklm("Key/Empty")));

    Poisoned data;
    DWORD type = kPoison;
    // Offering 0 bytes is enough for a value of 0 bytes, while the same offer for a 4-byte value
    // gives ERROR_MORE_DATA.
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Empty", nullptr, &type, data.bytes, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_TRUE(data.UntouchedFrom(0));
    RegCloseKey(key);
}

TEST(Registry, LargeValueSurvivesTheRoundTrip) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        // The pattern repeats every 251 bytes, which does not divide the usual block sizes. Losing
        // a block of 4096 would shift it by 80 places, since 4096 is 16 * 251 + 80, and the
        // comparison would fail.
        large[i] = static_cast<char>(i * 7 % 251);
    }
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Blob", REG_BINARY, large));
    // Compared inside EXPECT_TRUE, so a failure does not print 3 MiB of data.
    EXPECT_TRUE(QueryBytes(key, "Blob") == large);
    RegCloseKey(key);
}

// Writing three times would make leftovers pile up in the listing. Only Number has a type record,
// because Text is REG_SZ.
TEST(Registry, SetLeavesOnlyTheValuesInTheKeyFolder) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    const DWORD one = 1;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Text", REG_SZ, "text"));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    }
    EXPECT_EQ((std::vector<std::string>{".regtypes", "Number", "Text"}), ListFolder(registry.Hklm("Key")));
    EXPECT_EQ(std::vector<std::string>{"Number"}, ListFolder(registry.Hklm("Key/.regtypes")));
    RegCloseKey(key);
}

// Set calls a name such as ".." a bad parameter, where a query just finds no value. A name taken
// by a subkey is another case and gives ERROR_CANTWRITE.
TEST(Registry, SetRefusesNamesThatCannotBeAFileOfTheKey) {
    ScopedRegistry registry;
    registry.MakeKeys("Key/Sub");
    HKEY key = Open("Key");
    for (const char* name : {"a/b", "../Escaped", "", "..", ".", ".regtypes", ".RegTypes"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ERROR_INVALID_PARAMETER, SetBytes(key, name, REG_SZ, "x"));
    }
    EXPECT_EQ(ERROR_INVALID_PARAMETER, SetBytes(key, nullptr, REG_SZ, "x"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExA(key, "Name", 0, REG_SZ, nullptr, 4));
    // The two listings show that no .regtypes folder was made in Key and no Escaped beside it.
    EXPECT_EQ(std::vector<std::string>{"Sub"}, ListFolder(registry.Hklm("Key")));
    EXPECT_EQ(std::vector<std::string>{"Key"}, ListFolder(registry.Hklm("")));
    RegCloseKey(key);
}

// The rights asked for at opening bind the later calls on that handle. Refused writes must neither
// change Name nor create Other.
TEST(Registry, HandleAllowsOnlyWhatItWasOpenedFor) {
    ScopedRegistry registry;
    registry.MakeKeys("Key");
    WriteBytes(registry.Hklm("Key/Name"), "old");

    HKEY reader = Open("Key", KEY_READ);
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetBytes(reader, "Name", REG_SZ, "new"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetBytes(reader, "Other", REG_SZ, "new"));
    RegCloseKey(reader);

    HKEY writer = Open("Key", KEY_SET_VALUE);
    Poisoned data;
    DWORD size = sizeof data.bytes;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExA(writer, "Name", nullptr, nullptr, data.bytes, &size));
    EXPECT_TRUE(data.UntouchedFrom(0));
    RegCloseKey(writer);
    EXPECT_EQ("old", ReadBytes(registry.Hklm("Key/Name")));
    EXPECT_EQ(std::vector<std::string>{"Name"}, ListFolder(registry.Hklm("Key")));
}

// One registry here: the flag that picks the 32-bit view on 64-bit Windows names the
// same keys and grants nothing of its own.
TEST(Registry, The32BitViewFlagSeesTheSameKeysAndGrantsNoRights) {
    ScopedRegistry registry;
    HKEY writer = Create("Software\\Valto", KEY_SET_VALUE | KEY_WOW64_32KEY);
    EXPECT_EQ(ERROR_SUCCESS, SetBytes(writer, "Name", REG_SZ, "value"));
    RegCloseKey(writer);

    HKEY reader = Open("Software\\Valto", KEY_READ | KEY_WOW64_32KEY);
    EXPECT_EQ("value", QueryBytes(reader, "Name"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetBytes(reader, "Name", REG_SZ, "new"));
    RegCloseKey(reader);

    // The flag by itself is enough to open the key, yet the handle may not query.
    HKEY viewOnly = Open("Software\\Valto", KEY_WOW64_32KEY);
    EXPECT_EQ("status " + std::to_string(ERROR_ACCESS_DENIED), QueryBytes(viewOnly, "Name"));
    RegCloseKey(viewOnly);
    EXPECT_EQ("value", ReadBytes(registry.Hklm("Software/Valto/Name")));
}

// One thread rewrites the value while another reads it through the same handle. A read must give a
// whole value, either 4096 times 'a' or 65536 times 'b'.
TEST(Registry, ReaderNeverSeesHalfAValue) {
    ScopedRegistry registry;
    HKEY key = Create("Key");
    const std::string small(1 << 12, 'a');
    const std::string large(1 << 16, 'b');
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Name", REG_SZ, small));

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            SetBytes(key, "Name", REG_SZ, i % 2 == 0 ? large : small);
        }
        done = true;
    });
    int torn = 0;
    // There is room for the larger value, so no failure is a fair answer and each one counts as
    // torn. The value must exist at every moment: deleting it and writing it anew would leave a
    // gap for a query to hit.
    std::vector<BYTE> buffer(large.size());
    while (!done) {
        // Set on each turn because the query overwrites it; after a small value the offer would
        // otherwise stay at 4096.
        DWORD size = static_cast<DWORD>(buffer.size());
        if (RegQueryValueExA(key, "Name", nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) {
            ++torn;
            continue;
        }
        std::string seen(buffer.begin(), buffer.begin() + size);
        torn += seen != small && seen != large;
    }
    // The writer uses key, so it has to finish before the handle is closed. Put no ASSERT between
    // starting and joining the thread: an early return would destroy a joinable std::thread, which
    // ends the program.
    writer.join();
    EXPECT_EQ(0, torn);
    RegCloseKey(key);
}

// The status is the return value alone, so the poisoned last error must outlast both failing
// calls.
TEST(Registry, ReturnsItsStatusWithoutTouchingTheLastError) {
    ScopedRegistry registry;
    SetLastError(kPoison);
    HKEY key = kPoisonKey;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Missing", 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(nullptr));
    EXPECT_EQ(kPoison, GetLastError());
}

namespace {

// Exit code for a child whose control step or result was wrong. It must differ from the status a
// test expects.
constexpr int kControlFailed = 99;

// The status an unprivileged open of `path` gets, after a readable key opened fine.
int UnprivilegedOpen(const char* path, REGSAM access) {
    HKEY key = kPoisonKey;
    // Shows that the child can reach the registry at all, or a denial higher up the path would
    // look like the one under test. Callers must therefore have made a Public key.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Public", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return kControlFailed;
    }
    RegCloseKey(key);
    key = kPoisonKey;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key);
    // A refused open must also leave null. An open that succeeds leaves a key, so it comes back as
    // kControlFailed and not as 0.
    return key == nullptr ? static_cast<int>(status) : kControlFailed;
}

}  // namespace

TEST(Registry, OpeningKeyTheUserMayNotReadIsDenied) {
    ScopedRegistry registry;
    registry.MakeKeys("Public");
    registry.MakeKeys("Secret/Inner");
    chmod(registry.Hklm("Secret").c_str(), 0);

    // "Secret\\Inner" keeps its own mode but lies behind a parent that cannot be entered. The
    // answer must be a denial, not a missing key.
    for (const char* path : {"Secret", "secret", "Secret\\Inner"}) {
        SCOPED_TRACE(path);
        ChildOutcome outcome = RunUnprivileged([path] { return UnprivilegedOpen(path, KEY_READ); });
        // Ends the whole test, not just this turn, where the user cannot be changed.
        if (outcome.exitCode == kCannotDropPrivileges) {
            GTEST_SKIP() << "cannot run as an unprivileged user here";
        }
        EXPECT_EQ(ERROR_ACCESS_DENIED, outcome.exitCode);
    }
}

// Mode 0555 still allows reading and entering, so the control open of the same key passes and the
// request to write is what fails. The refusal comes at opening, not at a first write.
TEST(Registry, OpeningReadOnlyKeyForWritingIsDenied) {
    ScopedRegistry registry;
    registry.MakeKeys("Public");
    chmod(registry.Hklm("Public").c_str(), 0555);

    ChildOutcome outcome = RunUnprivileged([] { return UnprivilegedOpen("Public", KEY_WRITE); });
    if (outcome.exitCode == kCannotDropPrivileges) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    EXPECT_EQ(ERROR_ACCESS_DENIED, outcome.exitCode);
}

TEST(Registry, SettingValueInKeyTheUserMayNotWriteIsDenied) {
    ScopedRegistry registry;
    HKEY key = Create("Locked");
    ASSERT_EQ(ERROR_SUCCESS, SetBytes(key, "Old", REG_SZ, "old"));
    // The mode changes only after the handle is open, so the denial has to come from the set
    // itself, for replacing Old as well as for adding New.
    chmod(registry.Hklm("Locked").c_str(), 0555);

    for (const char* name : {"Old", "New"}) {
        SCOPED_TRACE(name);
        // The handle was opened for writing before the rights were taken away.
        ChildOutcome outcome = RunUnprivileged([key, name] { return SetBytes(key, name, REG_SZ, "new"); });
        if (outcome.exitCode == kCannotDropPrivileges) {
            GTEST_SKIP() << "cannot run as an unprivileged user here";
        }
        EXPECT_EQ(ERROR_ACCESS_DENIED, outcome.exitCode);
    }
    EXPECT_EQ(std::vector<std::string>{"Old"}, ListFolder(registry.Hklm("Locked")));
    EXPECT_EQ("old", ReadBytes(registry.Hklm("Locked/Old")));
    RegCloseKey(key);
}

// Locked can still be read and entered, so looking for New works and making it is what fails.
TEST(Registry, CreatingKeyUnderKeyTheUserMayNotWriteIsDenied) {
    ScopedRegistry registry;
    registry.MakeKeys("Locked");
    chmod(registry.Hklm("Locked").c_str(), 0555);

    ChildOutcome outcome = RunUnprivileged([] {
        HKEY key = kPoisonKey;
        LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Locked\\New", 0, nullptr, 0, KEY_READ,
                                         nullptr, &key, nullptr);
        return key == nullptr ? static_cast<int>(status) : kControlFailed;
    });
    if (outcome.exitCode == kCannotDropPrivileges) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    EXPECT_EQ(ERROR_ACCESS_DENIED, outcome.exitCode);
    EXPECT_EQ(std::vector<std::string>{}, ListFolder(registry.Hklm("Locked")));
}

// The key opens, but the value's file is closed to the child. The query must report a denial,
// which tells this value from a missing one.
TEST(Registry, QueryingValueTheUserMayNotReadIsDenied) {
    ScopedRegistry registry;
    registry.MakeKeys("Public");
    WriteBytes(registry.Hklm("Public/Hidden"), "hidden");
    chmod(registry.Hklm("Public/Hidden").c_str(), 0);

    ChildOutcome outcome = RunUnprivileged([] {
        HKEY key = kPoisonKey;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Public", 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return kControlFailed;
        }
        BYTE data[16];
        DWORD size = sizeof data;
        // The cast gives both return statements the type int, as a lambda with a deduced return
        // type requires.
        return static_cast<int>(RegQueryValueExA(key, "Hidden", nullptr, nullptr, data, &size));
    });
    if (outcome.exitCode == kCannotDropPrivileges) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    EXPECT_EQ(ERROR_ACCESS_DENIED, outcome.exitCode);
}
