// Settings and binding of the payment library for one run of the payment tool.
#pragma once

#include "common/library_settings.h"
#include "common/payment_library.h"
#include "platform/win32.h"

struct LibraryEntryPoints {
    GetLumbaVersionFunction GetLumbaVersionEntry;
    ProcessOwFullFunction ProcessOwFullEntry;
    ReadBarcodeFunction ReadBarcodeEntry;
    GetCardTrackFunction GetCardTrackEntry;
    GetEncPinBlockFunction GetEncPinBlockEntry;
    PosInitFunction PosInitEntry;
    GetSerialNumberFunction GetSerialNumberEntry;
    GetDialogsConfigFunction GetDialogsConfigEntry;
    ReadCardHashFunction ReadCardHashEntry;
    ReadCardHash2Function ReadCardHash2Entry;
    ReadCard2Function ReadCard2Entry;
    SetBasketOfGoodsCBFunction SetBasketOfGoodsCBEntry;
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
