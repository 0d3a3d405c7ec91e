// Where the payment library's settings live, under HKEY_LOCAL_MACHINE.
#pragma once

#include "platform/win32.h"

constexpr char kLibrarySettingsKey[] = "software\\Valto\\Drovik Auth Library";
constexpr char kDefaultLibraryName[] = "drovik.dll";

// The key is kept in the registry's 32-bit view, where a 32-bit program finds it by
// itself; every build asks for that view, so that a 64-bit one reads and writes the
// same values.
constexpr REGSAM kLibrarySettingsView = KEY_WOW64_32KEY;

// Every program offers a settings value this many bytes, terminator included.
constexpr unsigned kSettingsValueBufferSize = 260;
