// Set-up of one run of the bridge: where the payment library, the ini files and the
// cheque file are, the library itself, and the response file for the cash register.
#pragma once

#include <cstddef>

#include "common/library_settings.h"
#include "common/payment_library.h"
#include "platform/entry_point.h"
#include "platform/win32.h"

constexpr int kMessageTextSize = 2000;
constexpr int kIniDirectorySize = 260;
constexpr int kIniFilePathSize = 520;
constexpr int kChequeFilePathSize = 260;
constexpr int kChequeFileNameSize = 100;
constexpr int kIniLineSize = 2048;
constexpr int kResponseFileNameSize = 200;

struct LibraryEntryPoints {
    platform::LibraryEntry<ProcessOwFunction> ProcessOwEntry;
};

extern char LibraryPath[kSettingsValueBufferSize];
extern HMODULE LibraryHandle;
extern LibraryEntryPoints LibraryEntries;
extern char MessageText[kMessageTextSize];
// The directories below carry every backslash twice.
extern char IniDirectory[kIniDirectorySize];
extern char IniFilePath[kIniFilePathSize];
extern char ChequeFilePath[kChequeFilePathSize];
// Set when the IniPath directory does not fit IniDirectory: no file is then looked
// for in it, and none in the current directory in its stead.
extern bool IniDirectoryTooLong;

// LibraryPath, IniDirectory, IniFilePath and the directory of ChequeFilePath from the
// registry. Always 0.
int ReadLibrarySettingsWithIniPath();

// Appends the "CHEQ_FILE=" value of cashreg.ini to ChequeFilePath: 0, or -1 after a
// message box when the file does not open.
int ReadCashRegisterIni();

// The line's text after as many characters as the key has, less one final line feed.
// A text too long for the buffer leaves it empty.
void ExtractIniValue(char (&value)[kChequeFileNameSize], const char* line, const char* key);

// Loads the library and binds ProcessOw: 0, or -1 after its response or message box.
int LoadAuthLibrary();

// The two-line answer in the file named by RESPONSE_FILE_NAME. -1 only when that
// variable does not exist.
int WriteResponseFile(const char* code, const char* message);

// Reads a variable into a cleared buffer of `size` bytes; a value that does not fit
// is not read. True when the variable exists.
bool ReadEnvironmentValue(const char* name, char* buffer, DWORD size);

// Appends `text` to the path in `buffer`; a path that would not fit is left empty, so
// that it opens nothing rather than some other file. True when it fit.
bool AppendToPath(char* buffer, std::size_t size, const char* text);
