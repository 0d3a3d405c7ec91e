// The run-wide values of one run of the payment tool. The switch parser sets the
// first group once, before any library call; everything after only reads them.
#pragma once

#include <string>

enum class ServiceQueryKind : char {
    None = 0,
    PinBlock = 'p',
    Barcode = 'b',
    Track = 't',
    SerialNumber = 's',
    DialogsConfig = 'd',
    CardHash = '1',
    CardHash2 = '2',
    CardNumber = '3',
};

constexpr int kPinKeyMaxLength = 100;
constexpr int kMessageTextSize = 1032;

extern bool DebugMode;
extern ServiceQueryKind ServiceQuery;
extern std::string GoodsFilePath;
extern char PinKey[kPinKeyMaxLength + 1];
extern char PinMasterKey;

// The text of the next error message box.
extern char MessageText[kMessageTextSize];
