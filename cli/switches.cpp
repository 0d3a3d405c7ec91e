/*
 * Fills the request record and the run-wide values from the raw command line. The line is not
 * split into words: each switch is searched for in the whole text, so the order of the switches
 * does not matter unless their texts overlap. FindValue cuts out a value, Fits decides whether it
 * may be used, and StoreText or the decimal conversions put it in place. A missing or overlong
 * value leaves its target as it was, so the record must be zeroed beforehand.
 */
#include "cli/switches.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/run_state.h"
#include "cli/usage_screen.h"

namespace {

using Value = std::optional<std::string_view>;

bool Occurs(const char* commandLine, const char* switchText) {
    return std::strstr(commandLine, switchText) != nullptr;
}

// The first place where the switch's text occurs counts, wherever it stands: inside
// a longer switch or inside another switch's value. The value runs to the next blank.
Value FindValue(const char* commandLine, const char* switchText) {
    const char* found = std::strstr(commandLine, switchText);
    if (found == nullptr) return std::nullopt;
    // For "/o1 /a500" and the switch "/a" this gives "500". A switch at the very end gives an
    // empty value, which differs from no value at all.
    std::string_view rest(found + std::strlen(switchText));
    // When no blank follows, find returns npos and substr takes everything to the end.
    return rest.substr(0, rest.find(' '));
}

// A value too long for the value buffer or for its target is ignored rather than
// cut: a cut amount or card number would ask for another operation than was meant.
bool Fits(const Value& value, std::size_t limit) {
    return value && value->size() <= limit && value->size() < kSwitchValueBufferSize;
}

// The limit passed here adds nothing beyond the buffer check in Fits. An empty value gets through
// and converts to 0.
Value NumberValue(const char* commandLine, const char* switchText) {
    Value value = FindValue(commandLine, switchText);
    return Fits(value, kSwitchValueBufferSize) ? value : std::nullopt;
}

// With the default limit a value may fill the field to its last byte, leaving no terminator, so
// readers must stop at the width. Callers that need a terminator pass a smaller limit.
template <std::size_t Width>
void StoreText(char (&field)[Width], const Value& value, std::size_t limit = Width) {
    if (!Fits(value, limit)) return;
    // Clears the whole field, so a short value is followed by zeros only.
    std::memset(field, 0, Width);
    std::memcpy(field, value->data(), value->size());
}

void StoreCardData(UserAuthInt& record, const Value& value) {
    // The 'D' stays part of the stored text: "/tD123" puts "D123" into pan.
    if (value && !value->empty() && value->front() == 'D') {
        StoreText(record.pan, value);
    } else {
        StoreText(record.rfu, value);
    }
}

ServiceQueryKind QueryFromLetter(const char* commandLine) {
    const char* found = std::strstr(commandLine, "/g");
    char letter = found ? found[2] : '\0';
    // The NUL test has to come first, because strchr also finds the terminator of its string. The
    // letters listed are exactly the enumerator values, which makes the cast valid.
    if (letter != '\0' && std::strchr("ptsd123b", letter)) return static_cast<ServiceQueryKind>(letter);
    return ServiceQueryKind::None;
}

void ParseOperationSwitches(UserAuthInt& record, const char* commandLine) {
    if (Value value = NumberValue(commandLine, "/o")) record.operType = ToInt32(*value);
    StoreText(record.amount, FindValue(commandLine, "/a"));
    StoreText(record.original_amount, FindValue(commandLine, "/h"));
    StoreText(record.TraceID, FindValue(commandLine, "/b"));
    StoreText(record.OriginalDateTime, FindValue(commandLine, "/f"));
    StoreText(record.currency, FindValue(commandLine, "/c"));
    StoreCardData(record, FindValue(commandLine, "/t"));
    StoreText(record.terminalID, FindValue(commandLine, "/i"));
    StoreText(record.enc_data, FindValue(commandLine, "/e"));
    StoreText(record.authCode, FindValue(commandLine, "/v"));
    StoreText(record.rrn, FindValue(commandLine, "/r"));
    if (Value value = NumberValue(commandLine, "/j")) {
        // Only the low 16 bits are kept: 65537 becomes 1.
        record.CashRecieptNumber = static_cast<uint16_t>(ToInt32(*value));
    }
}

void ParseQuerySwitches(UserAuthInt& record, const char* commandLine) {
    ServiceQuery = QueryFromLetter(commandLine);
    // A path that is too long leaves GoodsFilePath empty, and WinMain then registers no basket
    // callback.
    if (Value value = FindValue(commandLine, "--goods-file="); Fits(value, kSwitchValueBufferSize)) {
        GoodsFilePath = std::string(*value);
    }
    if (Value value = NumberValue(commandLine, "--card-type=")) {
        // Keeps the low 8 bits: 258 becomes 2.
        record.CardTypeLimitation = static_cast<uint8_t>(ToInt32(*value));
    }
    StoreText(record.RequestedDiscount, FindValue(commandLine, "--bonus="));
    if (Occurs(commandLine, "--no-icc-removing")) record.NoICCremoving = 1;
    if (Value value = NumberValue(commandLine, "--origin-oper-type=")) {
        record.OriginOperType = ToInt32(*value);
    }
    // The limit is one less than the array, so the key always ends in a NUL and can be read as a C
    // string.
    StoreText(PinKey, FindValue(commandLine, "/k"), kPinKeyMaxLength);
    if (Value value = FindValue(commandLine, "/m"); Fits(value, kPinKeyMaxLength)) {
        // Only the first character counts; the rest of the value is dropped.
        PinMasterKey = value->empty() ? '\0' : value->front();
    }
}

void ParseDiscountSwitches(UserAuthInt& record, const char* commandLine) {
    // Three states result: NUL without the switch, '1' for a number other than 0, and '0' for zero
    // or a text without leading digits.
    record.isDiscoutedGoods = '\0';
    if (Value value = NumberValue(commandLine, "/isdisc")) {
        record.isDiscoutedGoods = ToInt32(*value) != 0 ? '1' : '0';
    }
    StoreText(record.min_discount, FindValue(commandLine, "/dmin"));
    StoreText(record.max_discount, FindValue(commandLine, "/dmax"));
    StoreText(record.PaymentsData, FindValue(commandLine, "/pd"));
    if (Value value = NumberValue(commandLine, "/q")) {
        record.receiptNumber = static_cast<uint16_t>(ToInt32(*value));
    }
    // One byte is held back so that the field keeps a terminating zero.
    StoreText(record.TransactionID, FindValue(commandLine, "/x"), sizeof record.TransactionID - 1);
    if (Value value = NumberValue(commandLine, "/l")) record.LoyaltyCode = ToUInt32(*value);
    record.ApplicationType = 0;
    if (Value value = NumberValue(commandLine, "/apptype")) record.ApplicationType = ToInt32(*value);
}

// Saturates just above 2^32, which is all either conversion needs to see.
constexpr uint64_t kSaturatedMagnitude = uint64_t{1} << 33;

// Sign and size are kept apart, so one reader serves both the signed and the unsigned conversion.
struct DecimalNumber {
    bool negative = false;
    uint64_t magnitude = 0;
};

// Skips white space, takes one optional sign and reads digits up to the first other character:
// "12a" gives 12, and "abc" or an empty text gives 0.
DecimalNumber ReadDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    DecimalNumber number;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Clamped at every digit, so the product stays far below the 64-bit limit however long the
        // number is.
        number.magnitude = std::min(number.magnitude * 10 + (text[at] - '0'), kSaturatedMagnitude);
    }
    return number;
}

}  // namespace

int ParseSwitches(UserAuthInt& record, const char* commandLine) {
    // The usage screen's result goes straight back to WinMain, with DebugMode and the record
    // untouched.
    if (commandLine[0] == '\0' || Occurs(commandLine, "/?")) return ShowUsageScreen();
    DebugMode = Occurs(commandLine, "/debug");
    if (!Occurs(commandLine, "/o") && !Occurs(commandLine, "/g")) {
        // WinMain shows this text when it sees the negative result.
        std::snprintf(MessageText, sizeof MessageText, "%s", "No operation defined");
        return -1;
    }
    ParseOperationSwitches(record, commandLine);
    ParseQuerySwitches(record, commandLine);
    ParseDiscountSwitches(record, commandLine);
    return 0;
}

int32_t ToInt32(std::string_view text) {
    DecimalNumber number = ReadDecimal(text);
    if (number.negative) {
        // A magnitude of 2147483648 is still valid with a minus sign, hence the + 1; the negation
        // is done in 64 bits, where it cannot overflow. "-3000000000" ends at INT32_MIN.
        return number.magnitude > uint64_t{INT32_MAX} + 1 ? INT32_MIN
                                                          : static_cast<int32_t>(-static_cast<int64_t>(number.magnitude));
    }
    // "3000000000" becomes 2147483647 instead of wrapping to a negative number.
    return number.magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number.magnitude);
}

uint32_t ToUInt32(std::string_view text) {
    DecimalNumber number = ReadDecimal(text);
    // Checked before the sign, so "-5000000000" gives UINT32_MAX as well.
    if (number.magnitude > UINT32_MAX) return UINT32_MAX;
    uint32_t magnitude = static_cast<uint32_t>(number.magnitude);
    // A negative number wraps modulo 2^32: "-1" becomes 4294967295.
    return number.negative ? 0u - magnitude : magnitude;
}
