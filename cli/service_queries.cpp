#include "cli/service_queries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/library_binding.h"
#include "cli/run_state.h"
#include "platform/file.h"

namespace {

constexpr char kPinPadTimeout[] = "PINPADTIMEOUT=10;";
constexpr int kBarcodeBufferSize = 512;

// A text the library filled to its full width ends there.
template <std::size_t Width>
void WriteText(FILE* file, const char (&text)[Width]) {
    std::fwrite(text, 1, strnlen(text, Width), file);
}

void WriteResultLine(FILE* file, int result) {
    std::fprintf(file, "%.3d\n", result);
}

// A text longer than its request field is left out rather than cut, which would
// hand the library another card number or key than was given.
template <std::size_t Width>
void CopyIfFits(char (&field)[Width], const char* text, std::size_t length) {
    if (length < Width) std::memcpy(field, text, length);
}

int QueryPinBlock(const UserAuthInt& record) {
    PinBlockRequest request;
    std::memset(&request, 0, sizeof request);
    CopyIfFits(request.cardNumber, record.rfu, strnlen(record.rfu, sizeof record.rfu));
    CopyIfFits(request.pinKey, PinKey, std::strlen(PinKey));
    request.masterKey = PinMasterKey;
    if (LibraryEntries.PosInitEntry("") != 0) return -1;
    LibraryEntries.GetEncPinBlockEntry(&request);
    FILE* file = platform::OpenFile(OutputDatPath, "w");
    if (file == nullptr) return 0;
    WriteText(file, request.cardNumber);
    std::fputs("\n\n", file);
    WriteText(file, request.answer1);
    std::fputs("\n", file);
    WriteText(file, request.answer2);
    std::fputs("\n", file);
    WriteText(file, request.answer3);
    std::fclose(file);
    return 0;
}

// A count above the buffer's size is taken as the whole buffer.
int QueryBarcode() {
    char barcode[kBarcodeBufferSize] = {};
    if (LibraryEntries.PosInitEntry(kPinPadTimeout) != 0) return -1;
    int count = LibraryEntries.ReadBarcodeEntry(kBarcodeBufferSize, barcode);
    if (count <= 0) return 0;
    FILE* file = platform::OpenFile(OutputDatPath, "w");
    if (file == nullptr) return 0;
    std::fwrite(barcode, 1, static_cast<std::size_t>(std::min(count, kBarcodeBufferSize)), file);
    std::fclose(file);
    return 0;
}

int QueryTrack() {
    CardTrackData tracks;
    std::memset(&tracks, 0, sizeof tracks);
    if (LibraryEntries.PosInitEntry(kPinPadTimeout) != 0) return -1;
    LibraryEntries.GetCardTrackEntry(&tracks);
    FILE* file = platform::OpenFile(OutputDatPath, "w");
    if (file == nullptr) return 0;
    WriteText(file, tracks.text1);
    std::fputs("\n", file);
    WriteText(file, tracks.text2);
    std::fputs("\n", file);
    WriteText(file, tracks.text3);
    std::fputs("\n", file);
    WriteText(file, tracks.text4);
    std::fputs("\n", file);
    WriteText(file, tracks.text5);
    std::fclose(file);
    return 0;
}

// The queries below answer with their result line and their buffers, one a line.
template <typename... Texts>
void WriteQueryAnswer(int result, const Texts&... texts) {
    FILE* file = platform::OpenFile(OutputDatPath, "w");
    if (file == nullptr) return;
    WriteResultLine(file, result);
    ((WriteText(file, texts), std::fputs("\n", file)), ...);
    std::fclose(file);
}

int QuerySerialNumber() {
    char serialNumber[13] = {};
    int result = LibraryEntries.GetSerialNumberEntry(serialNumber, sizeof serialNumber - 1);
    WriteQueryAnswer(result, serialNumber);
    return 0;
}

int QueryDialogsConfig() {
    char configuration[2] = {};
    int result = LibraryEntries.GetDialogsConfigEntry(configuration, sizeof configuration - 1);
    WriteQueryAnswer(result, configuration);
    return 0;
}

int QueryCardHash() {
    char hash5[5] = {};
    char hash41[41] = {};
    char cardNumber[20] = {};
    int result = LibraryEntries.ReadCardHashEntry(hash5, hash41, cardNumber);
    WriteQueryAnswer(result, cardNumber, hash5, hash41);
    return 0;
}

int QueryCardHash2() {
    char hash5[5] = {};
    char hash41[41] = {};
    int result = LibraryEntries.ReadCardHash2Entry(hash5, hash41);
    WriteQueryAnswer(result, hash5, hash41);
    return 0;
}

int QueryCardNumber() {
    char cardNumber[20] = {};
    int result = LibraryEntries.ReadCard2Entry(cardNumber);
    WriteQueryAnswer(result, cardNumber);
    return 0;
}

}  // namespace

int RunServiceQuery(ServiceQueryKind query, const UserAuthInt& record) {
    switch (query) {
        case ServiceQueryKind::PinBlock: return QueryPinBlock(record);
        case ServiceQueryKind::Barcode: return QueryBarcode();
        case ServiceQueryKind::Track: return QueryTrack();
        case ServiceQueryKind::SerialNumber: return QuerySerialNumber();
        case ServiceQueryKind::DialogsConfig: return QueryDialogsConfig();
        case ServiceQueryKind::CardHash: return QueryCardHash();
        case ServiceQueryKind::CardHash2: return QueryCardHash2();
        case ServiceQueryKind::CardNumber: return QueryCardNumber();
        case ServiceQueryKind::None: break;
    }
    return 0;
}
