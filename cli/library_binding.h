// Settings and binding of the payment library for one run of the payment tool.
#pragma once

#include "common/library_settings.h"
#include "common/payment_library.h"
#include "platform/entry_point.h"
#include "platform/win32.h"

struct LibraryEntryPoints {
    platform::LibraryEntry<GetLumbaVersionFunction> GetLumbaVersionEntry;
    platform::LibraryEntry<ProcessOwFullFunction> ProcessOwFullEntry;
    platform::LibraryEntry<ReadBarcodeFunction> ReadBarcodeEntry;
    platform::LibraryEntry<GetCardTrackFunction> GetCardTrackEntry;
    platform::LibraryEntry<GetEncPinBlockFunction> GetEncPinBlockEntry;
    platform::LibraryEntry<PosInitFunction> PosInitEntry;
    platform::LibraryEntry<GetSerialNumberFunction> GetSerialNumberEntry;
    platform::LibraryEntry<GetDialogsConfigFunction> GetDialogsConfigEntry;
    platform::LibraryEntry<ReadCardHashFunction> ReadCardHashEntry;
    platform::LibraryEntry<ReadCardHash2Function> ReadCardHash2Entry;
    platform::LibraryEntry<ReadCard2Function> ReadCard2Entry;
    platform::LibraryEntry<SetBasketOfGoodsCBFunction> SetBasketOfGoodsCBEntry;
};

extern char LibraryPath[kSettingsValueBufferSize];
extern char OutputDatPath[kSettingsValueBufferSize];
extern char OutputExDatPath[kSettingsValueBufferSize];
extern char OutputExDmpPath[kSettingsValueBufferSize];
extern char OutputExTxtPath[kSettingsValueBufferSize];
extern HMODULE LibraryHandle;
extern LibraryEntryPoints LibraryEntries;

// Fills LibraryPath and the four output paths from the registry, with the bare
// library name and the current directory as fallbacks. Always 0.
int ReadLibrarySettings();

// Loads the library and finds its entry points: 0, or -1 after a message box.
int BindAuthLibrary();
