/*
 * Settles where the payment library and the output files lie, then loads the library and looks up
 * its functions. ReadLibrarySettings has to run before BindAuthLibrary, because the latter loads
 * whatever LibraryPath holds by then. The paths, the handle and the entry points are globals that
 * the query and file writers use for the rest of the run. A missing setting falls back to a
 * default, while a missing library or required function ends in a message box and -1.
 */
#include "cli/library_binding.h"

#include <cstdio>
#include <cstring>

#include "cli/run_state.h"
#include "platform/entry_point.h"

char LibraryPath[kSettingsValueBufferSize];
char OutputDatPath[kSettingsValueBufferSize];
char OutputExDatPath[kSettingsValueBufferSize];
char OutputExDmpPath[kSettingsValueBufferSize];
char OutputExTxtPath[kSettingsValueBufferSize];
HMODULE LibraryHandle;
LibraryEntryPoints LibraryEntries;

namespace {

using SettingsValue = char[kSettingsValueBufferSize];

// Each value is read through a key opened for it alone. The value's last byte, the
// place of its terminator, becomes NUL; a value of no bytes reads as empty.
bool ReadSettingsValue(const char* name, SettingsValue& value) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_READ | kLibrarySettingsView, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    // On input the room in the buffer, on return the number of bytes the value took. A value
    // larger than the buffer makes the query fail, so the caller falls back to its default.
    DWORD size = sizeof value;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    value[size > 0 ? size - 1 : 0] = '\0';
    return true;
}

// A directory too long for the path leaves the path empty, so that nothing is
// written, rather than cut into the name of some other file.
void FormatOutputPath(SettingsValue& path, const char* directory, const char* separator, const char* name) {
    // snprintf returns the length the whole path needs without its terminator, so a result equal
    // to the buffer size already means a cut path.
    int length = std::snprintf(path, sizeof path, "%s%s%s", directory, separator, name);
    if (length < 0 || length >= static_cast<int>(sizeof path)) path[0] = '\0';
}

void SetOutputPaths(const char* directory, const char* separator) {
    FormatOutputPath(OutputDatPath, directory, separator, "output.dat");
    FormatOutputPath(OutputExDatPath, directory, separator, "output_ex.dat");
    FormatOutputPath(OutputExDmpPath, directory, separator, "output_ex.dmp");
    FormatOutputPath(OutputExTxtPath, directory, separator, "output_ex.txt");
}

// Only a backslash counts as a final separator.
const char* SeparatorAfter(const char* directory) {
    std::size_t length = std::strlen(directory);
    if (length == 0) return "";
    // "C:\out" gets a backslash and "C:\out\" none; "C:/out/" gets one too and becomes
    // "C:/out/\output.dat".
    return directory[length - 1] == '\\' ? "" : "\\";
}

template <typename Function>
bool BindEntry(platform::LibraryEntry<Function>& entry, const char* name) {
    entry = GetProcAddressAs<Function>(LibraryHandle, name);
    if (entry != nullptr) return true;
    // Read at once, since the calls below may change the thread's last error.
    DWORD error = GetLastError();
    std::snprintf(MessageText, sizeof MessageText, "Unable to load %s function! %x (%lu)", name,
                  static_cast<unsigned>(error), static_cast<unsigned long>(error));
    MessageBoxA(nullptr, MessageText, "ERROR", MB_OK);
    return false;
}

}  // namespace

int ReadLibrarySettings() {
    SettingsValue location;
    if (ReadSettingsValue("LocationPath", location)) {
        // Both arrays have kSettingsValueBufferSize bytes, so the whole-array copy fits and takes
        // the terminator along.
        std::memcpy(LibraryPath, location, sizeof LibraryPath);
    } else {
        std::snprintf(LibraryPath, sizeof LibraryPath, "%s", kDefaultLibraryName);
    }
    SettingsValue exchange;
    if (!ReadSettingsValue("ExchangePath", exchange)) {
        // No setting gives bare names such as "output.dat"; a setting that is present but empty
        // gives "./output.dat". Both are relative to the current directory.
        SetOutputPaths("", "");
    } else if (exchange[0] == '\0') {
        SetOutputPaths("./", "");
    } else {
        SetOutputPaths(exchange, SeparatorAfter(exchange));
    }
    return 0;
}

int BindAuthLibrary() {
    LibraryHandle = LoadLibraryA(LibraryPath);
    if (LibraryHandle == nullptr) {
        MessageBoxA(nullptr, "Unable to load library!", "ERROR", MB_OK);
        return -1;
    }
    // This function is optional: when it is absent, binding goes on without a message, and its
    // result is not used.
    LibraryEntries.GetLumbaVersionEntry = GetProcAddressAs<GetLumbaVersionFunction>(LibraryHandle, "GetLumbaVersion");
    if (LibraryEntries.GetLumbaVersionEntry != nullptr) LibraryEntries.GetLumbaVersionEntry();
    // The chain stops at the first name not found, so one message box at most appears and the
    // later names are not looked up.
    bool bound = BindEntry(LibraryEntries.ProcessOwFullEntry, "ProcessOwFull") &&
                 BindEntry(LibraryEntries.ReadBarcodeEntry, "ReadBarcode") &&
                 BindEntry(LibraryEntries.GetCardTrackEntry, "GetCardTrack") &&
                 BindEntry(LibraryEntries.GetEncPinBlockEntry, "GetEncPinBlock") &&
                 BindEntry(LibraryEntries.PosInitEntry, "PosInit") &&
                 BindEntry(LibraryEntries.GetSerialNumberEntry, "GetSerialNumber") &&
                 BindEntry(LibraryEntries.GetDialogsConfigEntry, "GetDialogsConfig") &&
                 BindEntry(LibraryEntries.ReadCardHashEntry, "ReadCardHash") &&
                 BindEntry(LibraryEntries.ReadCardHash2Entry, "ReadCardHash2") &&
                 BindEntry(LibraryEntries.ReadCard2Entry, "ReadCard2") &&
                 BindEntry(LibraryEntries.SetBasketOfGoodsCBEntry, "SetBasketOfGoodsCB");
    return bound ? 0 : -1;
}
