// What the operation calls write into the record, by default and as scenarios say.
#include "tests/simulator/simulator_fixture.h"

namespace simulator_tests {
namespace {

using test_support::Cp1251;

// The braces zero the whole record, so fields not set here are NUL bytes. The amount and currency
// are text, not numbers.
UserAuthInt PurchaseRequest() {
    UserAuthInt request{};
    request.operType = kPurchaseOperation;
    SetText(request.amount, "10000");
    SetText(request.currency, "643");
    return request;
}

// A record with bytes past its end, to show nothing is written there.
struct GuardedRecord {
    UserAuthInt record;
    unsigned char guard[16];
};

TEST_F(SimulatorTest, ApprovesAPurchaseLeavingTheRequestAsSent) {
    // The call writes its answer into the record it is given, so the request is kept apart and the
    // expected bytes are built from that untouched copy.
    const UserAuthInt request = PurchaseRequest();
    UserAuthInt record = request;
    EXPECT_EQ(ProcessOwFull(&record, sizeof record), 0);
    EXPECT_TRUE(BytesEqual(AsBytes(Approved(request)), AsBytes(record)));
}

TEST_F(SimulatorTest, WritesNoByteBeyondTheLengthItIsGiven) {
    struct Case {
        int length;
        // The record is 3019 bytes long. A smaller length cuts the answer there, zero or a
        // negative one writes nothing, and 5000 is held to 3019, so the guard stays as it was. The
        // result is 0 in each case.
        std::size_t written;
    } cases[] = {{3019, 3019}, {976, 976}, {600, 600}, {0, 0}, {-5, 0}, {5000, 3019}};
    for (const Case& c : cases) {
        GuardedRecord guarded;
        std::memset(&guarded, 0xEE, sizeof guarded);
        EXPECT_EQ(ProcessOwFull(&guarded.record, c.length), 0);

        // Starts from the complete answer and puts the filler back from c.written on. With length
        // 600, bytes 600 to 3034 must still be 0xEE: the rest of the record and the 16 guard
        // bytes.
        std::string expected = AsBytes(Approved(FilledRecord(0xEE))) + std::string(16, '\xEE');
        for (std::size_t i = c.written; i < expected.size(); ++i) expected[i] = '\xEE';
        EXPECT_TRUE(BytesEqual(expected, AsBytes(guarded))) << "length " << c.length;
    }
}

TEST_F(SimulatorTest, ShortFormGetsOnlyTheFieldsItHas) {
    struct {
        UserAuthIntShort record;
        unsigned char guard[16];
    } guarded;
    std::memset(&guarded, 0xEE, sizeof guarded);
    EXPECT_EQ(ProcessOw(&guarded.record), 0);

    // The answer fields of the full form within the first 666 bytes, the rest untouched.
    const std::string approved = AsBytes(Approved(FilledRecord(0xEE)));
    // The short form is 666 + 310 = 976 bytes; the last 16 are the guard.
    const std::string expected = approved.substr(0, 666) + std::string(310 + 16, '\xEE');
    EXPECT_TRUE(BytesEqual(expected, AsBytes(guarded)));
}

// Text is padded with NUL or cut to the field's width, and an empty value clears the field.
// Numbers are stored low byte first: 513 is 0x0201 and lands as 01 02, and 16909060 is 0x01020304
// and lands as 04 03 02 01. Escapes such as \0 and \x01 become single bytes, so a value can hold a
// NUL and go on after it.
TEST_F(SimulatorTest, AnswersNamedFieldsAsTheScenarioSays) {
    struct Case {
        std::string line;
        std::size_t offset;
        std::string bytes;
    } cases[] = {
        {"answer.responseCode=05", 258, Padded("05", 4)},
        {"answer.responseCode=1234", 258, "1234"},    // fills the width, no NUL
        {"answer.responseCode=123456", 258, "1234"},  // cut to the width
        {"answer.text_message=", 586, std::string(80, '\0')},
        {"answer.amount=999", 197, Padded("999", 13)},
        {"answer.merchant=a\\0b\\x01\\xFFc\\n\\r\\t\\\\", 938,
         Padded(Bytes({'a', 0, 'b', 1, 0xFF, 'c', '\n', '\r', '\t', '\\'}), 80)},
        {"answer.isDiscoutedGoods=1", 1455, "1"},
        {"answer.system_res=4294967295", 906, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"answer.receiptNumber=513", 910, Bytes({0x01, 0x02})},
        {"answer.OriginOperType=-1", 2973, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"answer.ApplicationType=16909060", 3015, Bytes({0x04, 0x03, 0x02, 0x01})},
        {"answer.CardTypeLimitation=200", 1925, Bytes({0xC8})},
        {"answer.handle=", 0, Bytes({0, 0, 0, 0})},
        {"answer.HostDialectName=\\x00\\x41", 1893, Padded(Bytes({0, 'A'}), 32)},
    };
    for (const Case& c : cases) {
        workspace_.WriteScenario(c.line + "\n");
        UserAuthInt record = FilledRecord(0xEE);
        ProcessOwFull(&record, sizeof record);

        std::string expected = AsBytes(Approved(FilledRecord(0xEE)));
        // The named field is laid over the default answer, so a line that also disturbed a
        // neighbouring field, or stopped the other answer fields from being written, fails the
        // comparison.
        expected.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_TRUE(BytesEqual(expected, AsBytes(record))) << c.line;
    }
}

// An unknown name, an empty name, a name in the wrong case and a number with a letter after it
// each drop that one line. The default answer is still written in full.
TEST_F(SimulatorTest, IgnoresAnswersItCannotPlace) {
    const char* lines[] = {
        "answer.NoSuchField=1",
        "answer.system_res=12x",
        "answer.responsecode=05",  // names are exact
        "answer.=x",
    };
    for (const char* line : lines) {
        workspace_.WriteScenario(std::string(line) + "\n");
        UserAuthInt record = FilledRecord(0xEE);
        ProcessOwFull(&record, sizeof record);
        EXPECT_TRUE(BytesEqual(AsBytes(Approved(FilledRecord(0xEE))), AsBytes(record))) << line;
    }
}

// Named fields reach the short form just within its first 666 bytes. text_message starts at 586
// and is 80 wide, so it ends exactly at that limit and is written, while ApplicationLabel is
// dropped. A raw write is bound by the 976 bytes of the form instead, so the one at 700 lands.
TEST_F(SimulatorTest, ShortFormIgnoresNamedFieldsBeyondItsLeadingPart) {
    workspace_.WriteScenario(
        "answer.ApplicationLabel=MIR\n"
        "answer.text_message=SHORT\n"
        "answer@700=raw\n");
    UserAuthIntShort record;
    std::memset(&record, 0xEE, sizeof record);
    ProcessOw(&record);

    UserAuthInt full = Approved(FilledRecord(0xEE));
    SetText(full.text_message, "SHORT");
    std::string expected = AsBytes(full).substr(0, 666) + std::string(310, '\xEE');
    expected.replace(700, 3, "raw");
    EXPECT_TRUE(BytesEqual(expected, AsBytes(record)));
}

// The limit is the length passed in, not just the record's size. Three bytes at 3017 leave room
// for two, and with length 100 four bytes at 98 are cut to two. An offset at the very end, a
// negative one or one not written as plain digits places nothing, which the cases show as empty
// bytes.
TEST_F(SimulatorTest, WritesRawBytesAtOffsetsCutAtTheRecordsEnd) {
    struct Case {
        std::string line;
        int length;
        std::size_t offset;
        std::string bytes;  // what lands at offset
    } cases[] = {
        {"answer@0=\\x01\\x02", 3019, 0, Bytes({1, 2})},
        {"answer@3017=ABC", 3019, 3017, "AB"},
        {"answer@3019=X", 3019, 0, ""},
        {"answer@98=ABCD", 100, 98, "AB"},
        // Raw bytes go on after the named fields.
        {"answer@258=99", 3019, 258, "99"},
        {"answer@-1=X", 3019, 0, ""},
        {"answer@1e3=X", 3019, 0, ""},
    };
    for (const Case& c : cases) {
        workspace_.WriteScenario(c.line + "\n");
        GuardedRecord guarded;
        std::memset(&guarded, 0xEE, sizeof guarded);
        ProcessOwFull(&guarded.record, c.length);

        std::string expected = AsBytes(Approved(FilledRecord(0xEE)));
        // The filler must go back before the raw bytes are laid in, as both start from the same
        // expected answer. For the cases with length 3019 this loop changes nothing.
        for (std::size_t i = static_cast<std::size_t>(c.length); i < expected.size(); ++i) expected[i] = '\xEE';
        expected += std::string(16, '\xEE');
        expected.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_TRUE(BytesEqual(expected, AsBytes(guarded))) << c.line;
    }
}

// Both operation calls share one count, so [3] means the third call whichever function made it. A
// numbered key wins over the plain one for its own call, and the plain one applies again
// afterwards: the response code goes 05, 000, 77, then back to 05. Call 5 returns 0 because no
// plain ProcessOw.result is given.
TEST_F(SimulatorTest, PerCallKeysOverrideThePlainOnesForThatCallOnly) {
    workspace_.WriteScenario(
        "answer.responseCode=05\n"
        "answer[2].responseCode=000\n"
        "answer[3]@258=77\n"
        "ProcessOwFull.result=1\n"
        "ProcessOwFull[3].result=0\n"
        "ProcessOwFull[2].result=5\n"  // call 2 is ProcessOw: does not apply
        "ProcessOw[2].result=9\n"
        "ProcessOwFull[4].throw=1\n"
        "ProcessOwFull[6].throw=0\n"
        "ProcessOwFull.throw=0\n");
    struct Step {
        bool full;
        int result;
        std::string responseCode;
    } steps[] = {
        {true, 1, Padded("05", 4)},
        {false, 9, Padded("000", 4)},
        {true, 0, Padded("77", 4)},
        {true, 0, ""},  // throws
        {false, 0, Padded("05", 4)},
        {true, 1, Padded("05", 4)},
    };
    int call = 0;
    for (const Step& step : steps) {
        ++call;
        UserAuthInt record{};
        // An empty responseCode marks the step that must throw, so there is no result or field to
        // compare.
        if (step.responseCode.empty()) {
            EXPECT_THROW(ProcessOwFull(&record, sizeof record), std::runtime_error) << "call " << call;
            continue;
        }
        int result = step.full ? ProcessOwFull(&record, sizeof record)
                               : ProcessOw(reinterpret_cast<UserAuthIntShort*>(&record));
        EXPECT_EQ(result, step.result) << "call " << call;
        // The field is four bytes and may be filled without a NUL, so the length is given rather
        // than searched for.
        EXPECT_EQ(std::string(record.responseCode, 4), step.responseCode) << "call " << call;
    }
}

TEST_F(SimulatorTest, ReadsTheScenarioAgainOnEveryCall) {
    UserAuthInt record{};
    workspace_.WriteScenario("answer.responseCode=05\n");
    ProcessOwFull(&record, sizeof record);
    EXPECT_EQ(std::string(record.responseCode, 4), Padded("05", 4));

    workspace_.WriteScenario("answer.responseCode=51\n");
    ProcessOwFull(&record, sizeof record);
    EXPECT_EQ(std::string(record.responseCode, 4), Padded("51", 4));

    // With the scenario file gone the defaults return, and "000" must replace the "51" left in the
    // same record.
    std::filesystem::remove(workspace_.ScenarioPath());
    ProcessOwFull(&record, sizeof record);
    EXPECT_EQ(std::string(record.responseCode, 4), Padded("000", 4));
}

TEST_F(SimulatorTest, WritesTheChequeInCodePage1251ReplacingTheFile) {
    // The old file is longer than the cheque, so any x left after the new text would show that it
    // was not cut.
    workspace_.WriteFile("work/cheque.txt", std::string(500, 'x'));
    UserAuthInt record = PurchaseRequest();
    ProcessOwFull(&record, sizeof record);
    EXPECT_TRUE(BytesEqual(Cp1251("ЧЕК\r\nОПЛАТА\r\nСУММА: 10000\r\nОДОБРЕНО\r\n"),
                           workspace_.ReadFile("work/cheque.txt")));

    UserAuthIntShort shortRecord{};
    SetText(shortRecord.amount, "1");
    ProcessOw(&shortRecord);
    EXPECT_TRUE(BytesEqual(Cp1251("ЧЕК\r\nОПЛАТА\r\nСУММА: 1\r\nОДОБРЕНО\r\n"), workspace_.ReadFile("work/cheque.txt")));
}

TEST_F(SimulatorTest, WritesTheChequeTextAndPlaceTheScenarioGives) {
    // The text holds a NUL before "end", so a writer that stopped at the first NUL would lose the
    // last three bytes.
    workspace_.WriteScenario("cheque.file=" + workspace_.Path("exchange/receipt.txt") +
                             "\ncheque.text=\\xC8\\xD2\\xCE\\xC3\\xCE\\r\\n\\0end\n");
    UserAuthInt record = PurchaseRequest();
    ProcessOwFull(&record, sizeof record);
    EXPECT_TRUE(BytesEqual(Bytes({0xC8, 0xD2, 0xCE, 0xC3, 0xCE, '\r', '\n', 0, 'e', 'n', 'd'}),
                           workspace_.ReadFile("exchange/receipt.txt")));
    EXPECT_FALSE(workspace_.Exists("work/cheque.txt"));

    // An empty file name turns the cheque off instead of falling back to the default place.
    workspace_.WriteScenario("cheque.file=\n");
    ProcessOwFull(&record, sizeof record);
    EXPECT_FALSE(workspace_.Exists("work/cheque.txt"));
}

TEST_F(SimulatorTest, SurvivesANullRecord) {
    // The calls are still logged, with the length as given, although there is no record to read or
    // answer.
    EXPECT_EQ(ProcessOwFull(nullptr, 3019), 0);
    EXPECT_EQ(ProcessOw(nullptr), 0);
    EXPECT_EQ(workspace_.SimulatorCalls(), (std::vector<std::string>{"ProcessOwFull length=3019", "ProcessOw"}));
}

}  // namespace
}  // namespace simulator_tests
