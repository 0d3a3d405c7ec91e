// Where the payment library's settings live, under HKEY_LOCAL_MACHINE.
#pragma once

constexpr char kLibrarySettingsKey[] = "software\\Valto\\Drovik Auth Library";
constexpr char kDefaultLibraryName[] = "drovik.dll";

// Every program offers a settings value this many bytes, terminator included.
constexpr unsigned kSettingsValueBufferSize = 260;
