// The record is the payment library's wire format: every field must lie at the offset
// and have the width and type the library reads it with. The numbers below are written
// down from the record's layout, not taken from the declarations, so that two
// neighbouring fields whose widths change by one in opposite directions (which keeps
// every later offset) still fail here.
#include "common/user_auth_int.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The type classes the tables can tell apart. The order is also the index into kKindNames, so both
// must change together. Other appears in no expected row, so a field that changes to an unlisted
// type shows up as a failed comparison and not as a build error.
enum class Kind { Text, Bytes, Char, UInt8, UInt16, UInt32, Int32, Other };

// Maps a member's declared type to its Kind while compiling. The comparison is by exact type,
// because sizeof alone cannot tell an int32_t from a uint32_t, or a char from a uint8_t.
template <typename T>
constexpr Kind KindOf() {
    using Element = std::remove_extent_t<T>;
    // Arrays need their own branch: for a plain char, Element is char too, so testing Element
    // alone would report a single char and a text field as the same kind.
    if constexpr (std::is_array_v<T>) {
        if constexpr (std::is_same_v<Element, char>) return Kind::Text;
        if constexpr (std::is_same_v<Element, uint8_t>) return Kind::Bytes;
        // An array of wider elements, such as uint16_t[2], ends here even if its byte width
        // matches the table.
        return Kind::Other;
    } else {
        // char is a type of its own, distinct from uint8_t. That separates NoICCremoving from
        // CardTypeLimitation, which are both one byte wide.
        if constexpr (std::is_same_v<T, char>) return Kind::Char;
        if constexpr (std::is_same_v<T, uint8_t>) return Kind::UInt8;
        if constexpr (std::is_same_v<T, uint16_t>) return Kind::UInt16;
        if constexpr (std::is_same_v<T, uint32_t>) return Kind::UInt32;
        if constexpr (std::is_same_v<T, int32_t>) return Kind::Int32;
        // Reached by a four-byte float or an enum, for example, whose width alone would pass.
        return Kind::Other;
    }
}

// Where a field lies and how it is read. Declared and expected placements share this type so that
// one comparison covers all three facts.
struct Placement {
    size_t offset;
    size_t width;
    Kind kind;
    // kind has to take part: changing operType from int32_t to uint32_t moves nothing and keeps
    // the width at 4.
    bool operator==(const Placement& other) const {
        return offset == other.offset && width == other.width && kind == other.kind;
    }
};

// GoogleTest finds this operator through the argument's namespace and prints both placements
// readably on a failure; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Placement& placement) {
    // Indexed by the numeric value of Kind, from Text at 0 to Other at 7, so a new Kind needs its
    // name at the same position.
    static const char* const kKindNames[] = {"text",   "bytes",  "char",  "uint8",
                                             "uint16", "uint32", "int32", "other"};
    return out << "offset " << placement.offset << ", width " << placement.width << ", "
               << kKindNames[static_cast<int>(placement.kind)];
}

// One table row. declared comes from the compiler's view of the struct, and expected from the
// numbers written in the table.
struct Field {
    std::string name;
    Placement declared;
    Placement expected;
};

// A macro is needed because the member's name serves both as text and as an operand of offsetof,
// sizeof and decltype. The last argument replaces the lower-case kind, so Text turns Kind::kind
// into Kind::Text.
#define FIELD(Record, name, offset, width, kind)                                       \
    Field {                                                                            \
        #name,                                                                         \
            {offsetof(Record, name), sizeof(Record::name), KindOf<decltype(Record::name)>()}, \
            {offset, width, Kind::kind}                                                \
    }

// The 23 fields that both forms hold at the same place.
#define LEADING_FIELDS(Record)                                      \
    FIELD(Record, handle, 0, 4, UInt32),                            \
        FIELD(Record, abg_id, 4, 4, UInt32),                        \
        FIELD(Record, operType, 8, 4, Int32),                       \
        FIELD(Record, rfu, 12, 60, Text),                           \
        FIELD(Record, pan, 72, 20, Text),                           \
        FIELD(Record, expiry, 92, 5, Text),                         \
        FIELD(Record, pay_acc, 97, 20, Text),                       \
        FIELD(Record, additional_payment_data, 117, 80, Text),      \
        FIELD(Record, amount, 197, 13, Text),                       \
        FIELD(Record, original_amount, 210, 13, Text),              \
        FIELD(Record, currency, 223, 4, Text),                      \
        FIELD(Record, terminalID, 227, 9, Text),                    \
        FIELD(Record, rrn, 236, 13, Text),                          \
        FIELD(Record, authCode, 249, 9, Text),                      \
        FIELD(Record, responseCode, 258, 4, Text),                  \
        FIELD(Record, cardType, 262, 80, Text),                     \
        FIELD(Record, date, 342, 7, Text),                          \
        FIELD(Record, time, 349, 7, Text),                          \
        FIELD(Record, payment_data, 356, 50, Text),                 \
        FIELD(Record, data_to_print, 406, 50, Text),                \
        FIELD(Record, home_operator, 456, 50, Text),                \
        FIELD(Record, received_text_message, 506, 80, Text),        \
        FIELD(Record, text_message, 586, 80, Text)

// Rows must stay in order of offset, since ExpectFieldsTile walks them from 0. The shared part
// ends at 586 + 80 = 666, where AID begins. The four-byte LoyaltyCode lies at 2977, which is not a
// multiple of 4, so the struct has to be packed: with normal alignment the compiler would insert
// padding before it.
const std::vector<Field> kFullForm = {
    LEADING_FIELDS(UserAuthInt),
    FIELD(UserAuthInt, AID, 666, 80, Text),
    FIELD(UserAuthInt, ApplicationLabel, 746, 80, Text),
    FIELD(UserAuthInt, TVR, 826, 80, Text),
    FIELD(UserAuthInt, system_res, 906, 4, UInt32),
    FIELD(UserAuthInt, receiptNumber, 910, 2, UInt16),
    FIELD(UserAuthInt, Invoice, 912, 2, UInt16),
    FIELD(UserAuthInt, operatopn_type, 914, 4, UInt32),
    FIELD(UserAuthInt, card_number, 918, 20, Text),
    FIELD(UserAuthInt, merchant, 938, 80, Text),
    FIELD(UserAuthInt, date_buffer, 1018, 100, Text),
    FIELD(UserAuthInt, debit_number, 1118, 2, UInt16),
    FIELD(UserAuthInt, debit_total, 1120, 7, Text),
    FIELD(UserAuthInt, debit_clear_total, 1127, 7, Text),
    FIELD(UserAuthInt, return_number, 1134, 2, UInt16),
    FIELD(UserAuthInt, return_total, 1136, 7, Text),
    FIELD(UserAuthInt, return_clear_total, 1143, 7, Text),
    FIELD(UserAuthInt, butch_num, 1150, 4, UInt32),
    FIELD(UserAuthInt, TrAmount, 1154, 13, Text),
    FIELD(UserAuthInt, enc_data, 1167, 64, Text),
    FIELD(UserAuthInt, cardholder_name, 1231, 27, Text),
    FIELD(UserAuthInt, max_discount, 1258, 13, Text),
    FIELD(UserAuthInt, min_discount, 1271, 13, Text),
    FIELD(UserAuthInt, commission_amount, 1284, 14, Text),
    FIELD(UserAuthInt, PaymentsData, 1298, 102, Text),
    FIELD(UserAuthInt, BIN, 1400, 7, Text),
    FIELD(UserAuthInt, Hash, 1407, 41, Text),
    FIELD(UserAuthInt, Last4Digits, 1448, 7, Text),
    FIELD(UserAuthInt, isDiscoutedGoods, 1455, 1, Char),
    FIELD(UserAuthInt, Balance, 1456, 14, Text),
    FIELD(UserAuthInt, TraceID, 1470, 61, Text),
    FIELD(UserAuthInt, OriginalDateTime, 1531, 13, Text),
    FIELD(UserAuthInt, CashRecieptNumber, 1544, 2, UInt16),
    FIELD(UserAuthInt, OutPutTransactionData, 1546, 256, Text),
    FIELD(UserAuthInt, TransactionID, 1802, 19, Text),
    FIELD(UserAuthInt, ComissionOffline, 1821, 13, Text),
    FIELD(UserAuthInt, ComissionOfflineCurrency, 1834, 4, Text),
    FIELD(UserAuthInt, ComissionAcquirer, 1838, 13, Text),
    FIELD(UserAuthInt, ComissionAcquirerCurrency, 1851, 4, Text),
    FIELD(UserAuthInt, ComissionIssuer, 1855, 13, Text),
    FIELD(UserAuthInt, ComissionIssuerCurrency, 1868, 4, Text),
    FIELD(UserAuthInt, AuthorizedAmount, 1872, 13, Text),
    FIELD(UserAuthInt, AuthorizedAmountCurrency, 1885, 4, Text),
    FIELD(UserAuthInt, HostResponseCode, 1889, 4, Text),
    FIELD(UserAuthInt, HostDialectName, 1893, 32, Text),
    FIELD(UserAuthInt, CardTypeLimitation, 1925, 1, UInt8),
    FIELD(UserAuthInt, RequestedDiscount, 1926, 13, Text),
    FIELD(UserAuthInt, PosEntryMode, 1939, 1, UInt8),
    FIELD(UserAuthInt, NoICCremoving, 1940, 1, Char),
    FIELD(UserAuthInt, reserved1, 1941, 1032, Bytes),
    FIELD(UserAuthInt, OriginOperType, 2973, 4, Int32),
    FIELD(UserAuthInt, LoyaltyCode, 2977, 4, UInt32),
    FIELD(UserAuthInt, reserved2, 2981, 34, Bytes),
    FIELD(UserAuthInt, ApplicationType, 3015, 4, Int32),
};

// After the shared 666 bytes a single reserved block of 310 fills the record up to 976.
const std::vector<Field> kShortForm = {
    LEADING_FIELDS(UserAuthIntShort),
    FIELD(UserAuthIntShort, reserved, 666, 310, Bytes),
};

#undef LEADING_FIELDS
#undef FIELD

// Uses EXPECT and not ASSERT, so one widened field lists itself and every later field it has
// shifted, each by name.
void ExpectEveryFieldInPlace(const std::vector<Field>& fields) {
    for (const Field& field : fields) EXPECT_EQ(field.declared, field.expected) << field.name;
}

// The expected table itself must tile the record, so that a field left out of it or
// a slip in its numbers cannot hide a fault.
void ExpectFieldsTile(const std::vector<Field>& fields, size_t recordSize) {
    // End of the previous row, and so the only offset the next row may have. handle covers 0 to 3,
    // so abg_id must start at 4; a larger offset means a gap and a smaller one an overlap.
    size_t next = 0;
    for (const Field& field : fields) {
        EXPECT_EQ(field.expected.offset, next) << field.name;
        // Taken from this row's own numbers and not added to the old value, so one wrong offset is
        // reported where it stands and does not spread to all rows after it.
        next = field.expected.offset + field.expected.width;
    }
    // Catches rows left out at the end, which the loop cannot notice. For the full form the last
    // row gives 3015 + 4 = 3019.
    EXPECT_EQ(next, recordSize);
}

// The table is checked against itself first: only if it covers the record without gaps does a
// match with the declarations say something about every byte.
TEST(RecordLayout, EveryFieldOfTheFullFormLiesAtItsOffsetWithItsWidthAndType) {
    ExpectFieldsTile(kFullForm, 3019);
    ExpectEveryFieldInPlace(kFullForm);
    // Catches padding at the end or a member added after ApplicationType, neither of which would
    // show in a row.
    EXPECT_EQ(sizeof(UserAuthInt), 3019u);
    EXPECT_EQ(kUserAuthIntFullSize, 3019);
    // The administration menu's request stops 998 bytes into the first reserved stretch.
    EXPECT_EQ(kAdminMenuRequestSize, 2939);
}

// The short form is a struct of its own, so the leading fields are measured again here; their
// matching in the full form proves nothing about this one.
TEST(RecordLayout, EveryFieldOfTheShortFormLiesAtItsOffsetWithItsWidthAndType) {
    ExpectFieldsTile(kShortForm, 976);
    ExpectEveryFieldInPlace(kShortForm);
    EXPECT_EQ(sizeof(UserAuthIntShort), 976u);
    EXPECT_EQ(kUserAuthIntShortSize, 976);
}

}  // namespace
