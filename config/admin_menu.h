// The terminal's administration menu (operation 99), run through whichever interface
// a payment library file offers. The library is loaded for one run only.
#pragma once

#include <string>

#include "common/payment_library.h"
#include "platform/entry_point.h"
#include "platform/win32.h"

enum LibraryInterface {
    kProcessOw = 0,
    kProcessOwFull = 1,
    kZopraObject = 2,
    kUnknownInterface = 3,
};

// ZopraSet and ZopraGet are never called, only required, so their shapes stay unknown.
struct AdminMenuEntryPoints {
    platform::LibraryEntry<CreateZopraFunction> CreateZopraEntry;
    platform::LibraryEntry<DeleteZopraFunction> DeleteZopraEntry;
    FARPROC ZopraSetEntry;
    FARPROC ZopraGetEntry;
    platform::LibraryEntry<ZopraRunFunction> ZopraRunEntry;
    platform::LibraryEntry<ProcessOwFullFunction> ProcessOwFullEntry;
    platform::LibraryEntry<ProcessOwFunction> ProcessOwEntry;
};

// Null between runs.
extern HMODULE LibraryHandle;
// Written by each detection; stale once the library they came from is freed.
extern AdminMenuEntryPoints LibraryEntries;

// Loads `libraryPath`, runs the menu through its preferred interface and frees the
// library again. On failure `error` is replaced; on success it is left untouched.
bool RunAdminMenu(const std::string& libraryPath, std::string& error);

// Looks up the entry points of the library in LibraryHandle, object interface first.
LibraryInterface ResolveLibraryInterface();

// One run each, with the addresses the last detection stored.
bool RunAdminMenuObject(std::string& error);
bool RunAdminMenuFull(std::string& error);
bool RunAdminMenuOw(std::string& error);
