/*
 * Turns registry values and one ini key into the paths a run needs, loads the payment library and
 * writes the answer file. ReadLibrarySettingsWithIniPath has to run first: it empties the shared
 * path buffers and fills them from the registry. ReadCashRegisterIni then opens IniFilePath and
 * adds the cheque file's name to the directory already in ChequeFilePath, while LoadAuthLibrary
 * loads from LibraryPath. Paths are joined with AppendToPath, which leaves an empty string instead
 * of a cut one.
 */
#include "bridge/setup.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/entry_point.h"
#include "platform/file.h"

char LibraryPath[kSettingsValueBufferSize];
HMODULE LibraryHandle;
LibraryEntryPoints LibraryEntries;
char MessageText[kMessageTextSize];
char IniDirectory[kIniDirectorySize];
char IniFilePath[kIniFilePathSize];
char ChequeFilePath[kChequeFilePathSize];
bool IniDirectoryTooLong;

namespace {

constexpr char kChequeFileKey[] = "CHEQ_FILE=";
constexpr char kCashRegisterIniName[] = "cashreg.ini";

// Set when the exchange directory leaves no room in ChequeFilePath; the cheque file
// then has no name at all rather than one in the current directory.
bool chequeDirectoryTooLong;

// The registry is offered kSettingsValueBufferSize bytes; the byte beyond is there for
// the NUL after the backslash that IniPath may gain at its terminator's place.
using SettingsValue = char[kSettingsValueBufferSize + 1];
// A value with every backslash doubled and two more after it.
using DoubledValue = char[2 * sizeof(SettingsValue) + 3];

// The size read, terminator's place included, or -1 when the value is not read.
long QuerySettingsValue(HKEY key, const char* name, SettingsValue& value) {
    // Goes in as the room offered and comes back as the bytes stored. A value larger than the room
    // fails with ERROR_MORE_DATA and so counts as not read.
    DWORD size = kSettingsValueBufferSize;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size);
    return status == ERROR_SUCCESS ? static_cast<long>(size) : -1;
}

// A value of no bytes has no terminator's place and reads as empty.
void EndAtTerminatorPlace(SettingsValue& value, long size) { value[size > 0 ? size - 1 : 0] = '\0'; }

void CopyDoublingBackslashes(DoubledValue& copy, const char* text) {
    std::size_t length = 0;
    for (; *text != '\0'; ++text) {
        if (*text == '\\') copy[length++] = '\\';
        copy[length++] = *text;
    }
    copy[length] = '\0';
}

bool EndsWithBackslash(const char* text) {
    std::size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '\\';
}

void ReadLocationPath(HKEY key) {
    SettingsValue value;
    long size = QuerySettingsValue(key, "LocationPath", value);
    if (size < 0) {
        std::snprintf(LibraryPath, sizeof LibraryPath, "%s", kDefaultLibraryName);
        return;
    }
    EndAtTerminatorPlace(value, size);
    // The size read is at most kSettingsValueBufferSize, so the NUL lies within the bytes copied,
    // although value is one byte longer than LibraryPath.
    std::memcpy(LibraryPath, value, sizeof LibraryPath);
}

void ReadIniPath(HKEY key) {
    SettingsValue value;
    long size = QuerySettingsValue(key, "IniPath", value);
    if (size < 0) return;
    // The size counts the terminator, so the last character is at size - 2. For C:\pos the size is
    // 7: value[6] becomes the backslash and value[7] the NUL. An empty value gains no backslash
    // and leaves the bare ini name.
    if (size <= 1 || value[size - 2] == '\\') {
        EndAtTerminatorPlace(value, size);
    } else {
        value[size - 1] = '\\';
        value[size] = '\0';
    }
    DoubledValue directory;
    CopyDoublingBackslashes(directory, value);
    IniDirectoryTooLong = !AppendToPath(IniDirectory, sizeof IniDirectory, directory);
    // The name is added only if the directory fitted; added to the emptied buffer, it would name a
    // file in the current directory.
    if (AppendToPath(IniFilePath, sizeof IniFilePath, directory)) {
        AppendToPath(IniFilePath, sizeof IniFilePath, kCashRegisterIniName);
    }
}

void ReadExchangePath() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_READ | kLibrarySettingsView, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    SettingsValue value;
    long size = QuerySettingsValue(key, "ExchangePath", value);
    RegCloseKey(key);
    if (size < 0) return;
    EndAtTerminatorPlace(value, size);
    // Empty, it means the current directory, as an unreadable value does; two
    // backslashes alone would make the cheque file's name a network path.
    if (value[0] == '\0') return;
    DoubledValue directory;
    CopyDoublingBackslashes(directory, value);
    if (!EndsWithBackslash(directory)) std::strcat(directory, "\\\\");
    chequeDirectoryTooLong = !AppendToPath(ChequeFilePath, sizeof ChequeFilePath, directory);
}

void AppendChequeFileName(const char* name) {
    // An empty ChequeFilePath also means that no directory was configured, where the bare name is
    // right; only the flag tells the two apart.
    if (chequeDirectoryTooLong) return;
    AppendToPath(ChequeFilePath, sizeof ChequeFilePath, name);
}

}  // namespace

int ReadLibrarySettingsWithIniPath() {
    // AppendToPath adds behind whatever a buffer holds, so a second call without this reset would
    // extend the old paths.
    LibraryPath[0] = IniDirectory[0] = IniFilePath[0] = ChequeFilePath[0] = '\0';
    IniDirectoryTooLong = chequeDirectoryTooLong = false;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_READ | kLibrarySettingsView, &key) ==
        ERROR_SUCCESS) {
        ReadLocationPath(key);
        ReadIniPath(key);
        RegCloseKey(key);
    } else {
        std::snprintf(LibraryPath, sizeof LibraryPath, "%s", kDefaultLibraryName);
    }
    ReadExchangePath();
    return 0;
}

int ReadCashRegisterIni() {
    // Stays empty when no line has the key; ChequeFilePath then keeps the directory alone. If
    // several lines have it, the last one wins.
    char value[kChequeFileNameSize] = {};
    FILE* file = platform::OpenFile(IniFilePath, "r");
    if (file == nullptr) {
        // The message adds 13 characters around a path of at most 519, and with the NUL that makes
        // 533 of the 536 bytes.
        char text[kIniFilePathSize + 16];
        std::snprintf(text, sizeof text, "Can't open '%s'", IniFilePath);
        MessageBoxA(nullptr, text, "Error (main configuration).", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        return -1;
    }
    char line[kIniLineSize];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] == '#') continue;
        if (std::strstr(line, kChequeFileKey) != nullptr) ExtractIniValue(value, line, kChequeFileKey);
    }
    AppendChequeFileName(value);
    std::fclose(file);
    return 0;
}

void ExtractIniValue(char (&value)[kChequeFileNameSize], const char* line, const char* key) {
    std::size_t skipped = std::strlen(key);
    std::size_t lineLength = std::strlen(line);
    // A line shorter than the key gives its own end, hence an empty value, and not a pointer past
    // it.
    const char* text = line + (skipped < lineLength ? skipped : lineLength);
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    // Cut short, the name would be some other file's.
    if (length >= sizeof value) length = 0;
    std::memcpy(value, text, length);
    value[length] = '\0';
}

int LoadAuthLibrary() {
    LibraryHandle = LoadLibraryA(LibraryPath);
    if (LibraryHandle == nullptr) {
        WriteResponseFile("999", "Unable to load library!");
        return -1;
    }
    LibraryEntries.ProcessOwEntry = GetProcAddressAs<ProcessOwFunction>(LibraryHandle, "ProcessOw");
    if (LibraryEntries.ProcessOwEntry == nullptr) {
        // Taken before snprintf and MessageBoxA, which may change it.
        DWORD error = GetLastError();
        std::snprintf(MessageText, sizeof MessageText, "Unable to load %s function! %x (%lu)", "ProcessOw",
                      static_cast<unsigned>(error), static_cast<unsigned long>(error));
        MessageBoxA(nullptr, MessageText, "ERROR", MB_OK);
        return -1;
    }
    return 0;
}

int WriteResponseFile(const char* code, const char* message) {
    std::unique_ptr<char[]> name(new char[kResponseFileNameSize]());
    // A name of 200 characters or more still returns true, with the buffer cleared, so it goes on
    // to the open below instead of returning -1.
    if (!ReadEnvironmentValue("RESPONSE_FILE_NAME", name.get(), kResponseFileNameSize)) return -1;
    FILE* file = platform::OpenFile(name.get(), "w");
    if (file == nullptr) {
        MessageBoxA(nullptr, "Can't open output file.", name.get(), MB_OK);
        return 0;
    }
    std::fputs("RESPONSE_CODE=", file);
    std::fputs(code, file);
    std::fputs("\n", file);
    std::fputs("RESPONSE_MESSAGE=", file);
    std::fputs(message, file);
    std::fputs("\n", file);
    std::fclose(file);
    return 0;
}

bool ReadEnvironmentValue(const char* name, char* buffer, DWORD size) {
    std::memset(buffer, 0, size);
    // A length of 0 can mean an empty variable or a missing one. Clearing the error first keeps a
    // stale ERROR_ENVVAR_NOT_FOUND from making an empty one look missing.
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableA(name, buffer, size);
    // When the buffer is too small, the call returns the size needed and leaves the contents
    // undefined, hence the second clearing.
    if (length >= size) {
        std::memset(buffer, 0, size);
        return true;
    }
    return length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

bool AppendToPath(char* buffer, std::size_t size, const char* text) {
    std::size_t length = std::strlen(buffer);
    std::size_t added = std::strlen(text);
    // Equality is refused too, since the NUL needs a byte: a 260-byte buffer takes 259 characters.
    if (length + added >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer + length, text, added + 1);
    return true;
}
