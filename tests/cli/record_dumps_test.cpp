/*
 * Checks, byte for byte, the text that two writers produce from a UserAuthInt: a list of "name
 * =value" lines and a hex dump with 16 bytes to a line. A test starts from a zeroed record, sets
 * the fields or bytes it is about, lets a writer fill a temporary stream and compares what comes
 * back. Expected text is spelled out or built by small helpers, so a change in field order, number
 * format or padding shows up here. The dump tests rest on a record of 3019 bytes. HexDigit is
 * tested on its own at the end.
 */
#include "cli/record_dumps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.h"

using test_support::BytesEqual;

namespace {

// What a writer put into a stream, read back whole.
template <typename Write>
std::string Written(Write write) {
    // tmpfile opens a binary stream for writing and reading, so no line ends are translated, and
    // the file vanishes when it is closed.
    FILE* stream = std::tmpfile();
    write(stream);
    std::string bytes;
    // A stream open for both directions must be repositioned between writing and reading.
    std::rewind(stream);
    // c is an int so that a 0xFF byte, read as 255, stays distinct from EOF. The dump tests do
    // send that byte.
    for (int c; (c = std::fgetc(stream)) != EOF;) bytes.push_back(static_cast<char>(c));
    std::fclose(stream);
    return bytes;
}

std::string FieldLines(const UserAuthInt& record) {
    // Checks the result along with the text, since a negative one means a failed write.
    return Written([&](FILE* stream) { EXPECT_GE(WriteRecordFields(&record, stream), 0); });
}

std::string DumpLines(const UserAuthInt& record) {
    return Written([&](FILE* stream) { WriteRecordDump(&record, stream); });
}

UserAuthInt ZeroRecord() {
    UserAuthInt record;
    // Clears padding too, because the dump prints the whole object and leftover bytes would change
    // it.
    std::memset(&record, 0, sizeof record);
    return record;
}

// Fixes the order of the lines. Empty text leaves nothing after the equals sign, whole numbers
// give 0, and the four one-byte fields give two hex digits, 00.
const char kZeroRecordFields[] =
    "handle =0\nabg_id =0\noperType =0\nrfu =\npan =\nexpiry =\npay_acc =\nadditional_payment_data =\n"
    "amount =\noriginal_amount =\ncurrency =\nterminalID =\nrrn =\nauthCode =\nresponseCode =\ncardType =\n"
    "date =\ntime =\npayment_data =\ndata_to_print =\nhome_operator =\nreceived_text_message =\n"
    "text_message =\nAID =\nApplicationLabel =\nTVR =\nsystem_res =0\nreceiptNumber =0\nInvoice =0\n"
    "operatopn_type =0\ncard_number =\nmerchant =\ndate_buffer =\ndebit_number =0\ndebit_total =\n"
    "debit_clear_total =\nreturn_number =0\nreturn_total =\nreturn_clear_total =\nbutch_num =0\nTrAmount =\n"
    "enc_data =\ncardholder_name =\nmax_discount =\nmin_discount =\ncommission_amount =\nPaymentsData =\n"
    "BIN =\nHash =\nLast4Digits =\nisDiscoutedGoods =00\nBalance =\nTraceID =\nOriginalDateTime =\n"
    "CashRecieptNumber =0\nOutPutTransactionData =\nTransactionID =\nComissionOffline =\n"
    "ComissionOfflineCurrency =\nComissionAcquirer =\nComissionAcquirerCurrency =\nComissionIssuer =\n"
    "ComissionIssuerCurrency =\nAuthorizedAmount =\nAuthorizedAmountCurrency =\nHostResponseCode =\n"
    "HostDialectName =\nCardTypeLimitation =00\nRequestedDiscount =\nPosEntryMode =00\nNoICCremoving =00\n";

TEST(RecordFields, ZeroRecordGivesEveryFieldEmptyOrZero) {
    EXPECT_TRUE(BytesEqual(kZeroRecordFields, FieldLines(ZeroRecord())));
}

TEST(RecordFields, NumbersPrintUnsignedInDecimal) {
    UserAuthInt record = ZeroRecord();
    // All 32 bits are set, which read as unsigned is 4294967295.
    record.operType = -1;
    record.system_res = 0x01020304;
    record.CashRecieptNumber = 65535;
    record.butch_num = 4000000000u;
    std::string lines = FieldLines(record);

    // The leading line feed ties the match to the start of a line; without it "amount =" would
    // also match inside "original_amount =".
    for (const char* line : {"\noperType =4294967295\n", "\nsystem_res =16909060\n", "\nCashRecieptNumber =65535\n",
                             "\nbutch_num =4000000000\n"}) {
        EXPECT_NE(std::string::npos, lines.find(line)) << line;
    }
}

TEST(RecordFields, FullWidthTextPrintsExactlyItsWidth) {
    UserAuthInt record = ZeroRecord();
    // Fills the field to its last byte with no terminator, so the writer has to stop at the width
    // instead of running on into pan.
    std::memset(record.rfu, 'R', sizeof record.rfu);
    std::memset(record.pan, 'P', sizeof record.pan);
    std::memcpy(record.responseCode, "0001", 4);
    // Carriage return, line feed and a byte above 0x7F must pass through unchanged, even though
    // the value then spans two lines.
    std::memcpy(record.cardType, "VISA\r\n\xC0", 7);
    std::string lines = FieldLines(record);

    EXPECT_NE(std::string::npos, lines.find("\nrfu =" + std::string(60, 'R') + "\npan =" + std::string(20, 'P') + "\n"));
    EXPECT_NE(std::string::npos, lines.find("\nresponseCode =0001\ncardType =VISA\r\n\xC0\ndate =\n"));
}

// One byte value and the two ways it prints: a signed character is widened to 32 bits first, so
// 0x80 becomes FFFFFF80, while an unsigned byte stays 80.
struct ByteFieldCase {
    unsigned char value;
    const char* signedCharacter;  // isDiscoutedGoods, NoICCremoving
    const char* unsignedByte;     // CardTypeLimitation, PosEntryMode
};

class RecordFieldsOneByte : public ::testing::TestWithParam<ByteFieldCase> {};

TEST_P(RecordFieldsOneByte, SignedCharactersWidenWithTheirSign) {
    const ByteFieldCase& c = GetParam();
    UserAuthInt record = ZeroRecord();
    record.isDiscoutedGoods = static_cast<char>(c.value);
    record.NoICCremoving = static_cast<char>(c.value);
    record.CardTypeLimitation = c.value;
    record.PosEntryMode = c.value;
    std::string lines = FieldLines(record);

    EXPECT_NE(std::string::npos, lines.find(std::string("\nisDiscoutedGoods =") + c.signedCharacter + "\n"));
    EXPECT_NE(std::string::npos, lines.find(std::string("\nNoICCremoving =") + c.signedCharacter + "\n"));
    EXPECT_NE(std::string::npos, lines.find(std::string("\nCardTypeLimitation =") + c.unsignedByte + "\n"));
    EXPECT_NE(std::string::npos, lines.find(std::string("\nPosEntryMode =") + c.unsignedByte + "\n"));
}

// 0x7F and 0x80 sit on either side of the sign bit, where the two columns begin to differ.
INSTANTIATE_TEST_SUITE_P(Table, RecordFieldsOneByte,
                         ::testing::Values(ByteFieldCase{0x00, "00", "00"}, ByteFieldCase{0x01, "01", "01"},
                                           ByteFieldCase{0x31, "31", "31"}, ByteFieldCase{0x7F, "7F", "7F"},
                                           ByteFieldCase{0x80, "FFFFFF80", "80"},
                                           ByteFieldCase{0xFF, "FFFFFFFF", "FF"}));

TEST(RecordFields, MissingRecordOrStreamWritesNothing) {
    UserAuthInt record = ZeroRecord();
    EXPECT_EQ(0, WriteRecordFields(&record, nullptr));
    EXPECT_EQ("", Written([](FILE* stream) { EXPECT_EQ(0, WriteRecordFields(nullptr, stream)); }));
    WriteRecordDump(&record, nullptr);
    EXPECT_EQ("", Written([](FILE* stream) { WriteRecordDump(nullptr, stream); }));
}

TEST(RecordFields, FailingWriteEndsTheWriterWithItsResult) {
    std::string path = testing::TempDir() + "record_fields_read_only";
    // Creates the file first, as mode "r" opens only an existing one; writing to that read-only
    // stream then fails.
    std::fclose(std::fopen(path.c_str(), "w"));
    FILE* readOnly = std::fopen(path.c_str(), "r");
    UserAuthInt record = ZeroRecord();

    EXPECT_LT(WriteRecordFields(&record, readOnly), 0);
    std::fclose(readOnly);
    std::remove(path.c_str());
}

// A line is 70 bytes: 5 for number, colon and blank, 48 for hex, 16 for characters and the line
// feed. The caller pads both columns.
std::string DumpLine(const char* number, const std::string& hex, const std::string& characters) {
    return std::string(number) + ": " + hex + characters + "\n";
}

TEST(RecordDump, ZeroRecordShowsZerosAndDotsWithAShortLastLine) {
    std::string expected;
    char number[8];
    for (int line = 0; line < 188; ++line) {
        std::snprintf(number, sizeof number, "%03d", line);
        expected += DumpLine(number, [] { std::string s; for (int k = 0; k < 16; ++k) s += "00 "; return s; }(),
                             std::string(16, '.'));
    }
    std::string lastHex;
    for (int k = 0; k < 11; ++k) lastHex += "00 ";
    expected += DumpLine("188", lastHex + std::string(15, ' '), std::string(11, '.') + std::string(5, ' '));

    EXPECT_TRUE(BytesEqual(expected, DumpLines(ZeroRecord())));
}

TEST(RecordDump, BytesBelowBlankShowAsDotsAndAllOthersRaw) {
    UserAuthInt record = ZeroRecord();
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(i);
    std::string dump = DumpLines(record);

    // Stops the test on a wrong size, because the substr calls below would throw past the end.
    ASSERT_EQ(189u * 70u, dump.size());
    EXPECT_TRUE(BytesEqual(DumpLine("000", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ", std::string(16, '.')),
                           dump.substr(0, 70)));
    EXPECT_TRUE(BytesEqual(DumpLine("002", "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F ", " !\"#$%&'()*+,-./"),
                           dump.substr(2 * 70, 70)));
    EXPECT_TRUE(BytesEqual(DumpLine("007", "70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F ", "pqrstuvwxyz{|}~\x7F"),
                           dump.substr(7 * 70, 70)));
    EXPECT_TRUE(BytesEqual(DumpLine("015", "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ",
                                    "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"),
                           dump.substr(15 * 70, 70)));
    // Offsets 3008 to 3018 hold 0xC0 to 0xCA.
    EXPECT_TRUE(BytesEqual(DumpLine("188", "C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA " + std::string(15, ' '),
                                    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA" + std::string(5, ' ')),
                           dump.substr(188 * 70)));
}

TEST(HexDigit, TakesTheLowFourBitsInUpperCase) {
    const char expected[] = "0123456789ABCDEF";
    // Runs through the digits four times, so bits above the low four are seen to have no effect.
    for (unsigned value = 0; value < 64; ++value) {
        EXPECT_EQ(expected[value % 16], HexDigit(value)) << value;
    }
    EXPECT_EQ('F', HexDigit(0xFFFFFFFFu));
}

}  // namespace
