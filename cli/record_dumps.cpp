/*
 * Writes the request record to two debug files, once as named values and once as raw bytes. The
 * first form walks a table that gives each field's offset, width and print style; the second walks
 * the record's memory in slices of 16 bytes and needs no knowledge of fields. WriteRecordDumps
 * drives both through WriteFileWith, which opens and closes the file around the writer. Both
 * writers only read the record, and a file that does not open is skipped without stopping the
 * other.
 */
#include "cli/record_dumps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "cli/library_binding.h"
#include "platform/file.h"

namespace {

// Chooses how WriteField reads and prints a field. The number kinds fix the size that is read,
// whatever width the table gives.
enum class FieldKind { Number32, Number16, Text, UnsignedByte, SignedCharacter };

struct FieldDescription {
    const char* name;
    std::size_t offset;
    // Used by the Text kind alone, as the most characters to print.
    std::size_t width;
    FieldKind kind;
};

// Takes name, offset and size from the one member name, so a table line follows the record when
// its layout changes.
#define FIELD(name, kind) {#name, offsetof(UserAuthInt, name), sizeof(UserAuthInt::name), FieldKind::kind}

// Every named field in record order; the reserved stretches and the fields behind
// them show only in the hex dump.
constexpr FieldDescription kRecordFields[] = {
    FIELD(handle, Number32), FIELD(abg_id, Number32), FIELD(operType, Number32), FIELD(rfu, Text),
    FIELD(pan, Text), FIELD(expiry, Text), FIELD(pay_acc, Text), FIELD(additional_payment_data, Text),
    FIELD(amount, Text), FIELD(original_amount, Text), FIELD(currency, Text), FIELD(terminalID, Text),
    FIELD(rrn, Text), FIELD(authCode, Text), FIELD(responseCode, Text), FIELD(cardType, Text),
    FIELD(date, Text), FIELD(time, Text), FIELD(payment_data, Text), FIELD(data_to_print, Text),
    FIELD(home_operator, Text), FIELD(received_text_message, Text), FIELD(text_message, Text),
    FIELD(AID, Text), FIELD(ApplicationLabel, Text), FIELD(TVR, Text), FIELD(system_res, Number32),
    FIELD(receiptNumber, Number16), FIELD(Invoice, Number16), FIELD(operatopn_type, Number32),
    FIELD(card_number, Text), FIELD(merchant, Text), FIELD(date_buffer, Text), FIELD(debit_number, Number16),
    FIELD(debit_total, Text), FIELD(debit_clear_total, Text), FIELD(return_number, Number16),
    FIELD(return_total, Text), FIELD(return_clear_total, Text), FIELD(butch_num, Number32),
    FIELD(TrAmount, Text), FIELD(enc_data, Text), FIELD(cardholder_name, Text), FIELD(max_discount, Text),
    FIELD(min_discount, Text), FIELD(commission_amount, Text), FIELD(PaymentsData, Text), FIELD(BIN, Text),
    FIELD(Hash, Text), FIELD(Last4Digits, Text), FIELD(isDiscoutedGoods, SignedCharacter),
    FIELD(Balance, Text), FIELD(TraceID, Text), FIELD(OriginalDateTime, Text),
    FIELD(CashRecieptNumber, Number16), FIELD(OutPutTransactionData, Text), FIELD(TransactionID, Text),
    FIELD(ComissionOffline, Text), FIELD(ComissionOfflineCurrency, Text), FIELD(ComissionAcquirer, Text),
    FIELD(ComissionAcquirerCurrency, Text), FIELD(ComissionIssuer, Text), FIELD(ComissionIssuerCurrency, Text),
    FIELD(AuthorizedAmount, Text), FIELD(AuthorizedAmountCurrency, Text), FIELD(HostResponseCode, Text),
    FIELD(HostDialectName, Text), FIELD(CardTypeLimitation, UnsignedByte), FIELD(RequestedDiscount, Text),
    FIELD(PosEntryMode, UnsignedByte), FIELD(NoICCremoving, SignedCharacter),
};

#undef FIELD

// Guards against a dropped or doubled line. Adding a field to the table means raising this number;
// a field added to the record alone is not noticed here.
static_assert(std::size(kRecordFields) == 71, "one line for each named field");

// Returns fprintf's result, which is negative when the write failed; WriteRecordFields relies on
// that to stop.
int WriteField(const FieldDescription& field, const unsigned char* bytes, FILE* stream) {
    const unsigned char* at = bytes + field.offset;
    switch (field.kind) {
        case FieldKind::Number32: {
            uint32_t value;
            // Copied rather than read through a cast pointer, because a field's offset in the
            // record need not be aligned for its type.
            std::memcpy(&value, at, sizeof value);
            return std::fprintf(stream, "%s =%u\n", field.name, static_cast<unsigned>(value));
        }
        case FieldKind::Number16: {
            uint16_t value;
            std::memcpy(&value, at, sizeof value);
            return std::fprintf(stream, "%s =%u\n", field.name, static_cast<unsigned>(value));
        }
        case FieldKind::Text:
            // The precision ends the text at the field's width, so a field filled without a NUL
            // does not run into the next one.
            return std::fprintf(stream, "%s =%.*s\n", field.name, static_cast<int>(field.width),
                                reinterpret_cast<const char*>(at));
        case FieldKind::UnsignedByte:
            // Two hex digits at least: a value of 10 prints as 0A.
            return std::fprintf(stream, "%s =%02X\n", field.name, static_cast<unsigned>(*at));
        case FieldKind::SignedCharacter:
            // Widened with its sign, so 0x80 and above print as FFFFFF80 and up.
            return std::fprintf(stream, "%s =%02X\n", field.name,
                                static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*at))));
    }
    // Reached only by a kind that has no case above; it counts as a failed write.
    return -1;
}

constexpr std::size_t kDumpBytesPerLine = 16;
// 16 bytes at three columns each take columns 0 to 47, and their 16 characters take 48 to 63.
constexpr std::size_t kDumpTextSize = 64;

// Count must not exceed 16, or the two halves would overlap and the text buffer would overflow.
void WriteDumpLine(std::size_t lineNumber, const unsigned char* bytes, std::size_t count, FILE* stream) {
    char text[kDumpTextSize + 1];
    // Blanks first, so that the gaps between hex pairs and the unused places of a short last line
    // need no further care.
    std::memset(text, ' ', kDumpTextSize);
    text[kDumpTextSize] = '\0';
    for (std::size_t k = 0; k < count; ++k) {
        unsigned char byte = bytes[k];
        // Byte 0x4A at k = 2 puts '4' in column 6, 'A' in column 7 and 'J' in column 50.
        text[3 * k] = HexDigit(byte >> 4);
        text[3 * k + 1] = HexDigit(byte);
        // Control characters, NUL among them, become dots, so they can neither end the string
        // early nor break the line. Bytes from 0x7F up go out as they are.
        text[48 + k] = byte >= 0x20 ? static_cast<char>(byte) : '.';
    }
    // The remainder keeps the number at three digits; lines count from 000.
    std::fprintf(stream, "%03u: %s\n", static_cast<unsigned>(lineNumber % 1000), text);
}

void WriteFileWith(const char* path, void (*write)(const UserAuthInt&, FILE*), const UserAuthInt& record) {
    // Binary mode keeps the C runtime from turning each LF into CR LF.
    FILE* file = platform::OpenFile(path, "wb");
    if (file == nullptr) return;
    write(record, file);
    std::fclose(file);
}

}  // namespace

int WriteRecordFields(const UserAuthInt* record, FILE* stream) {
    if (record == nullptr || stream == nullptr) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    int result = 0;
    for (const FieldDescription& field : kRecordFields) {
        result = WriteField(field, bytes, stream);
        // Later fields are not tried after a failed write, so the file ends at the field that
        // failed.
        if (result < 0) return result;
    }
    return result;
}

void WriteRecordDump(const UserAuthInt* record, FILE* stream) {
    if (record == nullptr || stream == nullptr) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    for (std::size_t start = 0; start < sizeof *record; start += kDumpBytesPerLine) {
        // Keeps the last slice inside the record: with 3019 bytes, the line starting at 3008 takes
        // 11.
        std::size_t count = std::min(kDumpBytesPerLine, sizeof *record - start);
        WriteDumpLine(start / kDumpBytesPerLine, bytes + start, count, stream);
    }
}

char HexDigit(unsigned value) {
    // The mask lets callers pass a whole byte for its low digit: 0x4A gives 'A'.
    return "0123456789ABCDEF"[value & 0xF];
}

void WriteRecordDumps(const UserAuthInt& record) {
    // Lambdas without captures convert to the plain function pointer WriteFileWith takes; this one
    // also drops the field writer's result, so a failed write goes unreported.
    WriteFileWith(OutputExTxtPath, [](const UserAuthInt& r, FILE* f) { WriteRecordFields(&r, f); }, record);
    WriteFileWith(OutputExDmpPath, [](const UserAuthInt& r, FILE* f) { WriteRecordDump(&r, f); }, record);
}
