/*
 * Feeds command lines to ParseSwitches and compares the outcome with what each table row spells
 * out, then checks ToInt32 and ToUInt32 on their own. A row's expect function writes the wanted
 * fields into a zeroed record and a default RunWideValues, while ParseSwitches fills a second
 * zeroed record and the globals. The two records are compared byte by byte, so a switch that also
 * writes a field its row does not name fails the test. The globals outlive a test, which is why
 * the fixture resets them before each one. Many rows pin the search rule: a switch is taken from
 * its first occurrence in the text, even inside another switch or a path.
 */
#include "cli/switches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "cli/run_state.h"

namespace {

// Wanted values of the globals that ParseSwitches sets outside the record. The defaults equal what
// SetUp writes, so a row names only the globals its switches change.
struct RunWideValues {
    bool debugMode = false;
    ServiceQueryKind query = ServiceQueryKind::None;
    std::string goodsFilePath;
    std::string pinKey;
    char pinMasterKey = '\0';
};

struct SwitchCase {
    const char* name;
    std::string commandLine;
    std::function<void(UserAuthInt&, RunWideValues&)> expect;
};

// Copies the characters without a terminator and leaves the rest of the field as it was, zero in
// these tests. The limit is Width itself, not Width - 1, because a value may fill its field
// completely: 13 digits fit the 13 bytes of amount. A failed ASSERT_LE leaves only this function,
// so the test goes on with the field unset.
template <std::size_t Width>
void SetText(char (&field)[Width], const std::string& text) {
    ASSERT_LE(text.size(), Width);
    std::memcpy(field, text.data(), text.size());
}

// Returns an empty string for equal records; otherwise it gives the offset of the first differing
// byte, which can be looked up in the record's layout table. Fields without a terminator and bytes
// behind a short text are compared too, which a string comparison would miss.
std::string FirstDifference(const UserAuthInt& expected, const UserAuthInt& actual) {
    const auto* e = reinterpret_cast<const unsigned char*>(&expected);
    const auto* a = reinterpret_cast<const unsigned char*>(&actual);
    for (std::size_t i = 0; i < sizeof expected; ++i) {
        if (e[i] != a[i]) {
            return "first difference at offset " + std::to_string(i) + ": expected " + std::to_string(e[i]) +
                   ", got " + std::to_string(a[i]);
        }
    }
    return "";
}

// Without this reset, a /debug or key switch in one row would still show in the globals when the
// next row is checked in the same process.
class SwitchParsing : public ::testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override {
        DebugMode = false;
        ServiceQuery = ServiceQueryKind::None;
        GoodsFilePath.clear();
        std::memset(PinKey, 0, sizeof PinKey);
        PinMasterKey = '\0';
        std::memset(MessageText, 0, sizeof MessageText);
    }
};

TEST_P(SwitchParsing, FillsExactlyTheFieldsAndValuesItsSwitchesName) {
    const SwitchCase& c = GetParam();
    UserAuthInt expected;
    // Both records start from the same zero bytes, so whatever neither side writes compares equal.
    std::memset(&expected, 0, sizeof expected);
    RunWideValues expectedValues;
    c.expect(expected, expectedValues);

    UserAuthInt record;
    std::memset(&record, 0, sizeof record);
    // Every row expects 0, even where operType stays 0: /gp, /gx and an /o whose value is too long
    // all count as having named an operation or query.
    EXPECT_EQ(0, ParseSwitches(record, c.commandLine.c_str()));

    EXPECT_EQ("", FirstDifference(expected, record));
    EXPECT_EQ(expectedValues.debugMode, DebugMode);
    EXPECT_EQ(expectedValues.query, ServiceQuery);
    EXPECT_EQ(expectedValues.goodsFilePath, GoodsFilePath);
    // Reads PinKey up to its first zero byte, so the row with 100 characters passes only if a zero
    // follows the hundredth.
    EXPECT_EQ(expectedValues.pinKey, std::string(PinKey));
    EXPECT_EQ(expectedValues.pinMasterKey, PinMasterKey);
}

// As long as the amount and rrn fields are wide, so a value of this length leaves no room for a
// terminator.
const std::string k13Digits = "1234567890123";

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchParsing,
    ::testing::Values(
        SwitchCase{"Purchase", "/o1 /a221 /c643",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       SetText(r.amount, "221");
                       SetText(r.currency, "643");
                   }},
        SwitchCase{"AInsideApptypeComesFirst", "/o1 /apptype2",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // The first "/a" in the line is the start of /apptype2, so the amount
                       // becomes the rest of that word. The apptype switch is still found and read
                       // separately as 2.
                       SetText(r.amount, "pptype2");
                       r.ApplicationType = 2;
                   }},
        SwitchCase{"AmountBeforeApptype", "/o1 /a221 /apptype2",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // Here /a221 stands before /apptype2 and is the first "/a", so the amount
                       // is right. The order of the switches on the line decides between this
                       // result and the one above.
                       SetText(r.amount, "221");
                       r.ApplicationType = 2;
                   }},
        SwitchCase{"IInsideIsdisc", "/o1 /isdisc1",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // "/i" matches the start of /isdisc1, and the six characters after it fit
                       // the terminal number's nine bytes.
                       SetText(r.terminalID, "sdisc1");
                       // The field holds the character '1', not the number 1.
                       r.isDiscoutedGoods = '1';
                   }},
        SwitchCase{"IsdiscZeroAndNonNumber", "/o1 /isdiscx",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       SetText(r.terminalID, "sdiscx");
                       // A value that is not a number gives the character '0', which differs from
                       // the zero byte left when the switch is absent.
                       r.isDiscoutedGoods = '0';
                   }},
        SwitchCase{"BlankAfterSwitchGivesEmptyValue", "/o1 /a 221",
                   [](UserAuthInt& r, RunWideValues&) { r.operType = 1; }},
        SwitchCase{"CapitalDGoesToPan", "/o1 /tD4000",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // The letter after /t picks the field and is case-sensitive. It stays part
                       // of the value: a capital D goes to pan, while the small d in the next row
                       // goes to rfu.
                       SetText(r.pan, "D4000");
                   }},
        SwitchCase{"SmallDGoesToRfu", "/o1 /td4000",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       SetText(r.rfu, "d4000");
                   }},
        SwitchCase{"QueryAloneLeavesOperationZero", "/gp",
                   [](UserAuthInt&, RunWideValues& v) { v.query = ServiceQueryKind::PinBlock; }},
        SwitchCase{"UnknownQueryLetterChoosesNone", "/gx", [](UserAuthInt&, RunWideValues&) {}},
        SwitchCase{"OperationAndQuery", "/o1 /gs",
                   [](UserAuthInt& r, RunWideValues& v) {
                       r.operType = 1;
                       v.query = ServiceQueryKind::SerialNumber;
                   }},
        SwitchCase{"SwitchesInsideGoodsPathComeFirst", "--goods-file=D:/temp/goods.json /o1",
                   [](UserAuthInt& r, RunWideValues& v) {
                       r.operType = 1;
                       // "/t" is first found in "D:/temp", and the letter after it is e, not D, so
                       // the rest of the path lands in rfu. The path also contains "/g" followed
                       // by o, which names no query, so the query stays None.
                       SetText(r.rfu, "emp/goods.json");
                       v.goodsFilePath = "D:/temp/goods.json";
                   }},
        SwitchCase{"FullWidthRrnAfterAuthCode", "/o1 /v123456 /r" + k13Digits,
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       SetText(r.authCode, "123456");
                       // rrn lies directly before authCode, so a terminator written after the
                       // thirteenth digit would wipe the first digit of 123456.
                       SetText(r.rrn, k13Digits);
                   }},
        SwitchCase{"EncDataOfSixtyFiveIsIgnored", "/o1 /e" + std::string(65, 'E'),
                   [](UserAuthInt& r, RunWideValues&) { r.operType = 1; }},
        SwitchCase{"EncDataOfSixtyFourFillsTheField", "/o1 /e" + std::string(64, 'E'),
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // 64 characters fill enc_data to its last byte; the row before shows that
                       // 65 are dropped whole, not cut.
                       SetText(r.enc_data, std::string(64, 'E'));
                   }},
        SwitchCase{"TransactionIdOfNineteenIsIgnored", "/o1 /x" + std::string(19, '7'),
                   [](UserAuthInt& r, RunWideValues&) { r.operType = 1; }},
        SwitchCase{"TransactionIdOfEighteenIsStored", "/o1 /x" + std::string(18, '7'),
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // Unlike amount, this 19-byte field accepts at most 18 characters, so its
                       // last byte stays zero.
                       SetText(r.TransactionID, std::string(18, '7'));
                   }},
        SwitchCase{"SixteenAndEightBitFieldsKeepTheLowBits", "/o1 /j70000 --card-type=300 /q65537",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // The low 16 bits of 70000 are 70000 - 65536 = 4464. In the same way 300
                       // becomes 300 - 256 = 44 in the 8-bit field, and 65537 becomes 1.
                       r.CashRecieptNumber = 4464;
                       r.CardTypeLimitation = 44;
                       r.receiptNumber = 1;
                   }},
        SwitchCase{"UnsignedLoyaltyCodeWrapsMinusOne", "/o1 /l-1",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // -1 is read as unsigned and wraps to 2^32 - 1.
                       r.LoyaltyCode = 4294967295u;
                   }},
        SwitchCase{"EmptyMasterKeyAndTooLongPinKey", "/o1 /m /k" + std::string(101, 'K'),
                   [](UserAuthInt& r, RunWideValues&) { r.operType = 1; }},
        SwitchCase{"PinKeysOfTheirFullLength", "/o1 /m" + std::string(100, 'M') + " /k" + std::string(100, 'K'),
                   [](UserAuthInt& r, RunWideValues& v) {
                       r.operType = 1;
                       v.pinKey = std::string(100, 'K');
                       // The global is a single char, so only the first of the 100 characters can
                       // be checked. A hundred is the longest value accepted for either key; 101
                       // leaves the global at zero.
                       v.pinMasterKey = 'M';
                   }},
        SwitchCase{"TooLongMasterKeyIsIgnored", "/o1 /m" + std::string(101, 'M'),
                   [](UserAuthInt& r, RunWideValues&) { r.operType = 1; }},
        SwitchCase{"OptionsWithValuesAndPresence",
                   "/o5 --bonus=150 --no-icc-removing --origin-oper-type=-3 /dmin1 /dmax9 /pdDATA /debug",
                   [](UserAuthInt& r, RunWideValues& v) {
                       r.operType = 5;
                       SetText(r.RequestedDiscount, "150");
                       // This char field gets the number 1, whereas isDiscoutedGoods gets the
                       // character '1'.
                       r.NoICCremoving = 1;
                       r.OriginOperType = -3;
                       // /dmin, /dmax and /debug share their first letter, and the row proves that
                       // they are told apart when given together.
                       SetText(r.min_discount, "1");
                       SetText(r.max_discount, "9");
                       SetText(r.PaymentsData, "DATA");
                       v.debugMode = true;
                   }},
        SwitchCase{"RemainingTextSwitches", "/o2 /h300 /f20261217 /i1234 /bTRACE",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 2;
                       SetText(r.original_amount, "300");
                       SetText(r.OriginalDateTime, "20261217");
                       SetText(r.terminalID, "1234");
                       SetText(r.TraceID, "TRACE");
                   }},
        SwitchCase{"FirstOccurrenceWins", "/o3 /a100 /a200",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 3;
                       // The second /a200 neither replaces the first amount nor is joined to it.
                       SetText(r.amount, "100");
                   }},
        SwitchCase{"QuotesAndTabsBelongToTheValue", "/o1 /a\"2\t1\"",
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // Only a blank ends a value. Quotes do not group words and are stored, and
                       // the tab between 2 and 1 is kept.
                       SetText(r.amount, "\"2\t1\"");
                   }},
        SwitchCase{"AmountOfFieldWidthHasNoTerminator", "/o1 /a" + k13Digits,
                   [](UserAuthInt& r, RunWideValues&) {
                       r.operType = 1;
                       // The thirteenth digit takes the last byte of amount, so a reader must go
                       // by the width and not look for a zero. The next row goes one character
                       // over in amount, currency and pan, and all three stay empty.
                       SetText(r.amount, k13Digits);
                   }},
        SwitchCase{"TooLongTextIsIgnoredNotCut", "/o1 /a" + k13Digits + "4 /c64301 /tD" + std::string(20, '1'),
                   [](UserAuthInt& r, RunWideValues&) { r.operType = 1; }},
        SwitchCase{"ValueBeyondTheValueBufferIsIgnored",
                   "/o1 --goods-file=" + std::string(1024, 'g') + " /pd" + std::string(5000, 'p'),
                   [](UserAuthInt& r, RunWideValues&) { r.operType = 1; }},
        SwitchCase{"GoodsPathFillingTheValueBuffer", "/o1 --goods-file=" + std::string(1023, 'g'),
                   [](UserAuthInt& r, RunWideValues& v) {
                       r.operType = 1;
                       // 1023 characters arrive whole, while 1024 in the row before leave the path
                       // empty.
                       v.goodsFilePath = std::string(1023, 'g');
                   }},
        SwitchCase{"OverlongOperationCodeIsIgnored", "/o" + std::string(1024, '1'),
                   [](UserAuthInt&, RunWideValues&) {}}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(SwitchParsingFailure, NeitherOperationNorQueryIsNoOperationDefined) {
    UserAuthInt record;
    // The last check reads amount, which would hold an indeterminate value without this.
    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(-1, ParseSwitches(record, "/a221 /c643"));
    EXPECT_STREQ("No operation defined", MessageText);
    EXPECT_EQ('\0', record.amount[0]) << "later switches stay unread";
}

// One text with its wanted result from both conversions, since they differ once the value is
// negative or above 2147483647.
struct NumberCase {
    const char* text;
    int32_t signedValue;
    uint32_t unsignedValue;
};

class NumberConversion : public ::testing::TestWithParam<NumberCase> {};

// A signed result is clamped to the 32-bit limits: 2147483648 gives 2147483647. The unsigned one
// negates after reading, so -2147483649 gives 4294967296 - 2147483649 = 2147483647, but a
// magnitude over 32 bits gives 4294967295 even with a minus sign. A plain strtol with a 64-bit
// long would not clamp at these limits.
TEST_P(NumberConversion, FollowsStrtolWithA32BitLong) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(c.signedValue, ToInt32(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(c.unsignedValue, ToUInt32(c.text)) << '"' << c.text << '"';
}

// The rows sit on both sides of each 32-bit limit. The long run of zeros before 42 shows that
// overflow is judged by value and not by the number of digits, and the row of nines exceeds 64
// bits as well.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberConversion,
    ::testing::Values(NumberCase{"", 0, 0}, NumberCase{"abc", 0, 0}, NumberCase{"12abc", 12, 12},
                      NumberCase{"\t\v+7", 7, 7}, NumberCase{"-5", -5, 4294967291u}, NumberCase{"-", 0, 0},
                      NumberCase{"2147483647", 2147483647, 2147483647u},
                      NumberCase{"2147483648", 2147483647, 2147483648u},
                      NumberCase{"-2147483648", INT32_MIN, 2147483648u},
                      NumberCase{"-2147483649", INT32_MIN, 2147483647u},
                      NumberCase{"4294967295", 2147483647, 4294967295u},
                      NumberCase{"4294967296", 2147483647, 4294967295u},
                      NumberCase{"-4294967295", INT32_MIN, 1u},
                      NumberCase{"-4294967296", INT32_MIN, 4294967295u},
                      NumberCase{"000000000000000000000000000042", 42, 42u},
                      NumberCase{"99999999999999999999999999", 2147483647, 4294967295u}));

}  // namespace
