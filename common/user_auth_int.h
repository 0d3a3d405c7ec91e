// The request and answer record of the payment library. The record crosses the
// boundary to a library we do not build, so every byte of it is fixed here: packed,
// little-endian, text fields NUL-padded to their width and unterminated when full.
#pragma once

#include <cstddef>
#include <cstdint>

// Lays out one record in two forms, full and short, which begin with the same fields because both
// expand one macro. Code that touches only those fields finds them at the same offsets in either
// form. The assertions at the end tie the layout to the sizes here, so a changed width stops the
// build instead of shifting data at the library boundary.
constexpr int kUserAuthIntFullSize = 3019;
constexpr int kUserAuthIntShortSize = 976;
// 80 bytes less than the full record. The length ends inside reserved1, 34 bytes before
// OriginOperType at 2973, so that field and those after it lie beyond what the library is told
// about.
constexpr int kAdminMenuRequestSize = 2939;

// The base type matches operType, so a value is stored there without narrowing. operType itself is
// a plain integer and can also hold codes that have no name here.
enum OperationCode : int32_t {
    kPurchaseOperation = 1,
    kRefundOperation = 3,
    kReversalOperation = 4,
    kReportOperation = 6,
    kEndOfDayOperation = 7,
    kShortReportOperation = 10,
    kAdminMenuOperation = 99,
};

#pragma pack(push, 1)

// The fields that both forms share, offsets 0 to 665.
#define USER_AUTH_INT_LEADING_FIELDS     \
    uint32_t handle;                     \
    uint32_t abg_id;                     \
    int32_t operType;                    \
    char rfu[60];                        \
    char pan[20];                        \
    char expiry[5];                      \
    char pay_acc[20];                    \
    char additional_payment_data[80];    \
    char amount[13];                     \
    char original_amount[13];            \
    char currency[4];                    \
    char terminalID[9];                  \
    char rrn[13];                        \
    char authCode[9];                    \
    char responseCode[4];                \
    char cardType[80];                   \
    char date[7];                        \
    char time[7];                        \
    char payment_data[50];               \
    char data_to_print[50];              \
    char home_operator[50];              \
    char received_text_message[80];      \
    char text_message[80];

// Packing leaves numbers unaligned: butch_num sits at 1150, not a multiple of 4. Access them
// through the record, not through an ordinary integer pointer to the field. Inserting or widening
// a field moves everything behind it.
struct UserAuthInt {
    USER_AUTH_INT_LEADING_FIELDS
    char AID[80];
    char ApplicationLabel[80];
    char TVR[80];
    uint32_t system_res;
    uint16_t receiptNumber;
    uint16_t Invoice;
    // Separate from operType, which is at offset 8 among the shared fields; setting one does not
    // set the other.
    uint32_t operatopn_type;
    char card_number[20];
    char merchant[80];
    char date_buffer[100];
    uint16_t debit_number;
    char debit_total[7];
    char debit_clear_total[7];
    uint16_t return_number;
    char return_total[7];
    char return_clear_total[7];
    uint32_t butch_num;
    char TrAmount[13];
    // May be full with no terminator, so read it with a limit of 64 bytes, not as a C string.
    char enc_data[64];
    char cardholder_name[27];
    char max_discount[13];
    char min_discount[13];
    char commission_amount[14];
    char PaymentsData[102];
    char BIN[7];
    char Hash[41];
    char Last4Digits[7];
    char isDiscoutedGoods;
    char Balance[14];
    char TraceID[61];
    char OriginalDateTime[13];
    // A 16-bit number, so 65535 is the largest that fits; a larger one would lose its high bits on
    // assignment.
    uint16_t CashRecieptNumber;
    char OutPutTransactionData[256];
    char TransactionID[19];
    char ComissionOffline[13];
    char ComissionOfflineCurrency[4];
    char ComissionAcquirer[13];
    char ComissionAcquirerCurrency[4];
    char ComissionIssuer[13];
    char ComissionIssuerCurrency[4];
    char AuthorizedAmount[13];
    char AuthorizedAmountCurrency[4];
    char HostResponseCode[4];
    char HostDialectName[32];
    uint8_t CardTypeLimitation;
    char RequestedDiscount[13];
    uint8_t PosEntryMode;
    char NoICCremoving;
    // Its width holds the following fields in place: it starts at 1941, and 1941 + 1032 = 2973,
    // the offset of OriginOperType. A field carved out of it must shrink it by the same number of
    // bytes.
    uint8_t reserved1[1032];
    int32_t OriginOperType;
    uint32_t LoyaltyCode;
    // Runs from 2981 to 3014 and so puts ApplicationType at 3015, the last four bytes of the 3019.
    uint8_t reserved2[34];
    int32_t ApplicationType;
};

// The shared fields take 666 bytes and the reserve 310, which gives 976. None of the full form's
// fields from AID on exist here, so a pointer to this record must not be used as a UserAuthInt.
struct UserAuthIntShort {
    USER_AUTH_INT_LEADING_FIELDS
    uint8_t reserved[310];
};

#undef USER_AUTH_INT_LEADING_FIELDS

#pragma pack(pop)

static_assert(sizeof(UserAuthInt) == kUserAuthIntFullSize, "full record size");
static_assert(sizeof(UserAuthIntShort) == kUserAuthIntShortSize, "short record size");
// The offsets are checked at intervals, not for every field. When one fails, the first failing
// line narrows the change to the fields between it and the last offset that still holds.
static_assert(offsetof(UserAuthInt, rfu) == 12, "rfu offset");
static_assert(offsetof(UserAuthInt, amount) == 197, "amount offset");
static_assert(offsetof(UserAuthInt, currency) == 223, "currency offset");
static_assert(offsetof(UserAuthInt, rrn) == 236, "rrn offset");
static_assert(offsetof(UserAuthInt, responseCode) == 258, "responseCode offset");
static_assert(offsetof(UserAuthInt, text_message) == 586, "text_message offset");
static_assert(offsetof(UserAuthInt, AID) == 666, "AID offset");
static_assert(offsetof(UserAuthInt, system_res) == 906, "system_res offset");
static_assert(offsetof(UserAuthInt, operatopn_type) == 914, "operatopn_type offset");
static_assert(offsetof(UserAuthInt, merchant) == 938, "merchant offset");
static_assert(offsetof(UserAuthInt, butch_num) == 1150, "butch_num offset");
static_assert(offsetof(UserAuthInt, enc_data) == 1167, "enc_data offset");
static_assert(offsetof(UserAuthInt, PaymentsData) == 1298, "PaymentsData offset");
static_assert(offsetof(UserAuthInt, isDiscoutedGoods) == 1455, "isDiscoutedGoods offset");
static_assert(offsetof(UserAuthInt, TraceID) == 1470, "TraceID offset");
static_assert(offsetof(UserAuthInt, CashRecieptNumber) == 1544, "CashRecieptNumber offset");
static_assert(offsetof(UserAuthInt, TransactionID) == 1802, "TransactionID offset");
static_assert(offsetof(UserAuthInt, HostDialectName) == 1893, "HostDialectName offset");
static_assert(offsetof(UserAuthInt, CardTypeLimitation) == 1925, "CardTypeLimitation offset");
static_assert(offsetof(UserAuthInt, RequestedDiscount) == 1926, "RequestedDiscount offset");
static_assert(offsetof(UserAuthInt, NoICCremoving) == 1940, "NoICCremoving offset");
static_assert(offsetof(UserAuthInt, OriginOperType) == 2973, "OriginOperType offset");
static_assert(offsetof(UserAuthInt, LoyaltyCode) == 2977, "LoyaltyCode offset");
static_assert(offsetof(UserAuthInt, ApplicationType) == 3015, "ApplicationType offset");
// Equal to the full form's offset, so the message text is found in the same place whichever form
// was sent.
static_assert(offsetof(UserAuthIntShort, text_message) == 586, "short text_message offset");
static_assert(offsetof(UserAuthIntShort, reserved) == 666, "short reserved offset");
