/*
 * Runs one service query for RunServiceQuery, which picks the function by the query's kind. Each
 * function gives the library zeroed buffers, calls one entry point and passes what came back to
 * WriteAnswer. The PIN block, barcode and track queries need a successful PosInit first and return
 * -1 without touching output.dat when it refuses. The other five skip that step and put the
 * library's result code on the first line. The library must be bound and the switches parsed
 * before any of this runs.
 */
#include "cli/service_queries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/library_binding.h"
#include "cli/run_state.h"
#include "platform/file.h"

namespace {

constexpr char kPinPadTimeout[] = "PINPADTIMEOUT=10;";
// Both the size of the buffer and the limit told to the library, so the two cannot drift apart.
constexpr int kBarcodeBufferSize = 512;

// A text the library filled to its full width ends there.
template <std::size_t Width>
std::string_view TextOf(const char (&text)[Width]) {
    return std::string_view(text, strnlen(text, Width));
}

// Pads to three digits: 7 becomes "007" and -7 becomes "-007", while longer numbers stay whole.
// The 16 bytes hold any 32-bit value with sign and terminator.
std::string ResultLine(int result) {
    char line[16];
    std::snprintf(line, sizeof line, "%.3d", result);
    return line;
}

// One text a line; nothing is written when output.dat does not open.
void WriteAnswer(std::initializer_list<std::string_view> lines, bool lineBreakAfterLast) {
    FILE* file = platform::OpenFile(OutputDatPath, "w");
    if (file == nullptr) return;
    bool first = true;
    for (std::string_view line : lines) {
        if (!first) std::fputs("\n", file);
        // Written by length, so a NUL inside a barcode goes into the file instead of ending the
        // line.
        std::fwrite(line.data(), 1, line.size(), file);
        first = false;
    }
    if (lineBreakAfterLast) std::fputs("\n", file);
    std::fclose(file);
}

// A text longer than its request field is left out rather than cut, which would
// hand the library another card number or key than was given.
template <std::size_t Width>
void CopyIfFits(char (&field)[Width], std::string_view text) {
    // The strict comparison leaves at least one zero byte behind the text, provided the field was
    // zeroed before: a field of 20 takes 19 characters.
    if (text.size() < Width) std::memcpy(field, text.data(), text.size());
}

int QueryPinBlock(const UserAuthInt& record) {
    PinBlockRequest request;
    // Must come before the copies, which write no terminator and leave the field alone when a text
    // does not fit.
    std::memset(&request, 0, sizeof request);
    // The rfu field holds the "/t" value unless that began with 'D'; StoreCardData then put it
    // into pan, and the request goes out without a card number.
    CopyIfFits(request.cardNumber, TextOf(record.rfu));
    CopyIfFits(request.pinKey, PinKey);
    request.masterKey = PinMasterKey;
    if (LibraryEntries.PosInitEntry("") != 0) return -1;
    LibraryEntries.GetEncPinBlockEntry(&request);
    // The card number is read back from the request after the call, and the second line is always
    // empty.
    WriteAnswer({TextOf(request.cardNumber), "", TextOf(request.answer1), TextOf(request.answer2),
                 TextOf(request.answer3)},
                false);
    return 0;
}

// A count above the buffer's size is taken as the whole buffer.
int QueryBarcode() {
    char barcode[kBarcodeBufferSize] = {};
    if (LibraryEntries.PosInitEntry(kPinPadTimeout) != 0) return -1;
    int count = LibraryEntries.ReadBarcodeEntry(kBarcodeBufferSize, barcode);
    // No barcode still counts as a query that ran: output.dat is left as it was and the result is
    // 0.
    if (count <= 0) return 0;
    WriteAnswer({std::string_view(barcode, static_cast<std::size_t>(std::min(count, kBarcodeBufferSize)))}, false);
    return 0;
}

int QueryTrack() {
    CardTrackData tracks;
    // Zeroed so that a text the library does not fill gives an empty line.
    std::memset(&tracks, 0, sizeof tracks);
    if (LibraryEntries.PosInitEntry(kPinPadTimeout) != 0) return -1;
    LibraryEntries.GetCardTrackEntry(&tracks);
    WriteAnswer({TextOf(tracks.text1), TextOf(tracks.text2), TextOf(tracks.text3), TextOf(tracks.text4),
                 TextOf(tracks.text5)},
                false);
    return 0;
}

int QuerySerialNumber() {
    char serialNumber[13] = {};
    // The library is told one byte less than there is, which keeps the last zero byte as
    // terminator behind up to 12 characters.
    int result = LibraryEntries.GetSerialNumberEntry(serialNumber, sizeof serialNumber - 1);
    // The temporary string from ResultLine lives until the call ends, so the view of it stays
    // valid while the file is written.
    WriteAnswer({ResultLine(result), TextOf(serialNumber)}, true);
    return 0;
}

int QueryDialogsConfig() {
    char configuration[2] = {};
    int result = LibraryEntries.GetDialogsConfigEntry(configuration, sizeof configuration - 1);
    WriteAnswer({ResultLine(result), TextOf(configuration)}, true);
    return 0;
}

int QueryCardHash() {
    char hash5[5] = {};
    char hash41[41] = {};
    char cardNumber[20] = {};
    // This call passes no sizes, so the arrays must be as large as the library expects. The file
    // lists the card number first, unlike the argument order.
    int result = LibraryEntries.ReadCardHashEntry(hash5, hash41, cardNumber);
    WriteAnswer({ResultLine(result), TextOf(cardNumber), TextOf(hash5), TextOf(hash41)}, true);
    return 0;
}

int QueryCardHash2() {
    char hash5[5] = {};
    char hash41[41] = {};
    int result = LibraryEntries.ReadCardHash2Entry(hash5, hash41);
    WriteAnswer({ResultLine(result), TextOf(hash5), TextOf(hash41)}, true);
    return 0;
}

int QueryCardNumber() {
    char cardNumber[20] = {};
    int result = LibraryEntries.ReadCard2Entry(cardNumber);
    WriteAnswer({ResultLine(result), TextOf(cardNumber)}, true);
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
        // Does nothing and counts as success; WinMain does not call with this kind.
        case ServiceQueryKind::None: break;
    }
    return 0;
}
