// The pieces of the command flow: the request from the command word, the answer code,
// the currency, the log line and the commit's answer from prev.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "bridge/command_flow.h"
#include "bridge/setup.h"
#include "tests/bridge/bridge_test_support.h"

using namespace bridge_tests;
using test_support::BytesEqual;

namespace {

class Flow : public BridgeFolder {
protected:
    void SetUp() override {
        // The base unsets RESPONSE_FILE_NAME, so it has to run before the variable is set.
        BridgeFolder::SetUp();
        ::setenv("RESPONSE_FILE_NAME", workspace.Path("exchange/response.txt").c_str(), 1);
    }
    std::string Response() { return workspace.ReadFile("exchange/response.txt"); }
};

// One command line and the request it must give; keepsAmount tells whether the amount passed in
// reaches the record.
struct RequestCase {
    const char* name;
    std::string commandLine;
    bool isReturn;
    int result;
    int operType;
    bool keepsAmount;
    bool reportFlag;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class Request : public Flow, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Request, FollowsTheCommandWord) {
    const RequestCase& c = GetParam();
    IsReturn = c.isReturn;
    UserAuthIntShort record;
    // Filled with a pattern so that any byte FillRequest leaves untouched shows in the comparison
    // of the whole record below.
    std::memset(&record, 0x5A, sizeof record);

    EXPECT_EQ(c.result, FillRequest(&record, "12345678", c.commandLine.c_str()));
    UserAuthIntShort expected = ZeroRequest();
    expected.operType = c.operType;
    if (c.keepsAmount) SetText(expected.amount, "12345678");
    // Compares every byte, so a field filled without need fails the test as surely as a wrong
    // operation.
    EXPECT_TRUE(BytesEqual(RecordBytes(expected), RecordBytes(record)));
    EXPECT_EQ(c.reportFlag, ReportFlag);
    // The response file must exist exactly when the request was refused: a recognised command
    // leaves the answer to a later step.
    EXPECT_EQ(c.result == 0, !workspace.Exists("exchange/response.txt"));
}

// Words are found anywhere in the line, even inside a longer one: "preauthorized" contains
// "authorize" and gives operation 1. IsReturn turns that 1 into 3. When two words are present the
// order of the checks decides: "shortrep report" gives 10 and not 6, "authorize endofday" gives 7
// and not 1. The reports and the end of day drop the amount and set ReportFlag, while a line
// without a known word keeps the amount, leaves the operation 0 and returns -1.
INSTANTIATE_TEST_SUITE_P(
    Table, Request,
    ::testing::Values(RequestCase{"Sale", "authorize", false, 0, 1, true, false},
                      RequestCase{"Refund", "authorize", true, 0, 3, true, false},
                      RequestCase{"WordAnywhereInTheLine", "/x preauthorized", false, 0, 1, true, false},
                      RequestCase{"EndOfDayDropsTheAmount", "endofday", false, 0, 7, false, true},
                      RequestCase{"Report", "report", false, 0, 6, false, true},
                      RequestCase{"ShortReport", "shortrep", false, 0, 10, false, true},
                      RequestCase{"ShortReportWinsOverReport", "shortrep report", false, 0, 10, false, true},
                      RequestCase{"EndOfDayWinsOverAuthorize", "authorize endofday", false, 0, 7, false, true},
                      RequestCase{"NoCommandWord", "hello", false, -1, 0, true, false},
                      RequestCase{"WordsAreCaseSensitive", "Authorize REPORT", false, -1, 0, true, false},
                      RequestCase{"CancelAndCommitAreNoOperations", "cancel commit", false, -1, 0, true, false}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(Flow, NoCommandWordIsAnsweredWith999) {
    UserAuthIntShort record = ZeroRequest();
    EXPECT_EQ(-1, FillRequest(&record, "", ""));
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=999\r\nRESPONSE_MESSAGE=Wrong parameters\r\n", Response()));
}

struct NumberCase {
    std::string text;
    // The most characters that may be looked at, as for a record field that has no terminator.
    std::size_t width;
    int value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << "\" in " << c.width; }

class Number : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Number, IsReadFromTheLeadingCharacters) {
    EXPECT_EQ(GetParam().value, LeadingNumber(GetParam().text.c_str(), GetParam().width)) << GetParam().text;
}

// Blanks and one sign may come before the digits, and the first other character ends the number:
// "12345" in 4 gives 1234, " \t12x" gives 12, and "- 5" gives 0 because the sign must touch its
// digits. Values outside int are held at its ends, so 2147483648, one more than INT_MAX, gives
// INT_MAX.
INSTANTIATE_TEST_SUITE_P(Table, Number,
                         ::testing::Values(NumberCase{"000", 4, 0}, NumberCase{"05", 4, 5}, NumberCase{"", 4, 0},
                                           NumberCase{"Z5", 4, 0}, NumberCase{" \t12x", 20, 12},
                                           NumberCase{"-5", 4, -5}, NumberCase{"+7", 4, 7},
                                           NumberCase{"1234", 4, 1234}, NumberCase{"12345", 4, 1234},
                                           NumberCase{"- 5", 4, 0}, NumberCase{"99999999999999999999", 20, INT_MAX},
                                           NumberCase{"-9999999999999999999", 20, INT_MIN},
                                           NumberCase{"2147483648", 20, INT_MAX}, NumberCase{"-2147483648", 20, INT_MIN}));

struct CurrencyCase {
    const char* name;
    bool present;
    std::string file;
    std::string currency;  // all four bytes
};

void PrintTo(const CurrencyCase& c, std::ostream* os) { *os << c.name; }

class Currency : public Flow, public ::testing::WithParamInterface<CurrencyCase> {};

TEST_P(Currency, ComesFromCurrencyDef) {
    // The folder is stored with its closing slash, since the file's name is joined straight onto
    // it.
    std::snprintf(IniDirectory, sizeof IniDirectory, "%s/", workspace.Path("ini").c_str());
    if (GetParam().present) workspace.WriteFile("ini/currency.def", GetParam().file);
    UserAuthIntShort record = ZeroRequest();
    ReadCurrency(&record);
    EXPECT_TRUE(BytesEqual(GetParam().currency, std::string(record.currency, sizeof record.currency)));
    // The file's name is built inside IniDirectory itself, so after the call it holds the full
    // name and no longer the folder. A caller that wants to read again has to set it anew.
    EXPECT_EQ(workspace.Path("ini") + "/currency.def", IniDirectory);
}

// Three characters at most are taken and the fourth byte stays zero; a file that is missing, empty
// or starts with 0x1A gives 643. The lengths of 4 keep the NULs that a plain literal would lose,
// and "\x1A" stands apart from "978" because the digits would otherwise join the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Currency,
    ::testing::Values(CurrencyCase{"CodeAndLineEnd", true, "978\r\n", std::string("978\0", 4)},
                      CurrencyCase{"TwoCharacters", true, "97", std::string("97\0\0", 4)},
                      CurrencyCase{"LongerFileGivesItsFirstThree", true, "1234567890", std::string("123\0", 4)},
                      CurrencyCase{"Missing", false, "", std::string("643\0", 4)},
                      CurrencyCase{"Empty", true, "", std::string("643\0", 4)},
                      CurrencyCase{"EndOfTextFirst", true, "\x1A" "978", std::string("643\0", 4)}),
    [](const ::testing::TestParamInfo<CurrencyCase>& info) { return std::string(info.param.name); });

// SetUp leaves IniDirectory empty, so the joined name is just "currency.def", relative to the work
// folder.
TEST_F(Flow, CurrencyDefIsInTheCurrentDirectoryWithoutIniPath) {
    Write("currency.def", "840");
    UserAuthIntShort record = ZeroRequest();
    ReadCurrency(&record);
    EXPECT_EQ("840", std::string(record.currency));
}

TEST_F(Flow, CurrencyDefThatDoesNotFitIniDirectoryIsNotRead) {
    Write("currency.def", "840");
    Write("sub/currency.def", "978");
    // "sub" and as many slashes as it takes: 247 characters leave room for "currency.def".
    std::snprintf(IniDirectory, sizeof IniDirectory, "sub%s", std::string(244, '/').c_str());
    // 247 characters and the 12 of the file's name make 259, the longest that is still read. The
    // 840 in the work folder would show a fall back to the current directory.
    UserAuthIntShort record = ZeroRequest();
    ReadCurrency(&record);
    EXPECT_EQ("978", std::string(record.currency));

    // One slash more makes 248 + 12 = 260 characters. The record still holds 978 from the first
    // call, so 643 shows that the default is written over an earlier value.
    std::snprintf(IniDirectory, sizeof IniDirectory, "sub%s", std::string(245, '/').c_str());
    ReadCurrency(&record);
    EXPECT_EQ("643", std::string(record.currency));
    EXPECT_STREQ("", IniDirectory);

    // IniDirectory is empty now, which alone would mean the current directory and its 840. The
    // flag is what tells a folder that was too long from one that was never given.
    IniDirectoryTooLong = true;
    ReadCurrency(&record);
    EXPECT_EQ("643", std::string(record.currency)) << "not the current directory's";
}

// A line takes 198 characters and then CR LF, 200 bytes in all: 198 letters pass whole, 199 and
// 5000 are both cut to 198, and an empty text still writes its line end.
TEST_F(Flow, LogLineIsCutToItsBuffer) {
    OpenLog();
    WriteLogLine(std::string(198, 'a').c_str());
    WriteLogLine(std::string(199, 'b').c_str());
    WriteLogLine(std::string(5000, 'c').c_str());
    WriteLogLine("");
    CloseLog();
    EXPECT_TRUE(BytesEqual(std::string(198, 'a') + "\r\n" + std::string(198, 'b') + "\r\n" + std::string(198, 'c') +
                               "\r\n\r\n",
                           Read("env.txt")));
}

struct CommitCase {
    const char* name;
    std::string prev;
    std::string response;
};

void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

class Commit : public Flow, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(Commit, AnswersFromPrevAndClearsThePendingState) {
    Write("prev", GetParam().prev);
    // Only their presence matters: the answer must come from prev alone, and all four files must
    // be gone afterwards.
    for (const char* name : {"prevrrn", "prevn", "SPOOL"}) Write(name, "x");
    workspace.WriteFile("exchange/cheque.txt", "receipt");
    std::snprintf(ChequeFilePath, sizeof ChequeFilePath, "%s", workspace.Path("exchange/cheque.txt").c_str());

    EXPECT_EQ(0, CommitPendingSale());
    EXPECT_TRUE(BytesEqual(GetParam().response, Response()));
    for (const char* name : {"prev", "prevrrn", "prevn", "SPOOL"}) EXPECT_FALSE(Exists(name)) << name;
    // ChequeFilePath names this file during the commit, yet it has to survive: the commit clears
    // the pending state and not the customer's receipt.
    EXPECT_EQ("receipt", workspace.ReadFile("exchange/cheque.txt"));
    // The commit is answered from the files alone, without a call to the payment library.
    EXPECT_TRUE(FakeRequests().empty());
}

// The file is read as words between blanks and line ends, at most 5 characters for the code and 50
// for the message. An empty message line is therefore skipped and the card number taken in its
// place, and "1234567" splits into code 12345 and message 67, so X is never reached. With nothing
// to read both values are empty, but the response is still written.
INSTANTIATE_TEST_SUITE_P(
    Table, Commit,
    ::testing::Values(
        CommitCase{"ApprovedSale", "0\r\nAPPROVED\r\n400000******0002\r\n221\r\n",
                   "RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=APPROVED\r\n"},
        CommitCase{"FirstWordOfTheMessage", "0\r\nOK THANKS\r\n4000\r\n221\r\n", "RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=OK\r\n"},
        CommitCase{"EmptyMessageGivesTheCardNumber", "0\r\n\r\n400000******0002\r\n221\r\n",
                   "RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=400000******0002\r\n"},
        CommitCase{"EmptyPrev", "", "RESPONSE_CODE=\r\nRESPONSE_MESSAGE=\r\n"},
        CommitCase{"CodeOfMoreThanFiveCharacters", "1234567\r\nX\r\n", "RESPONSE_CODE=12345\r\nRESPONSE_MESSAGE=67\r\n"},
        CommitCase{"MessageOfMoreThanFiftyCharacters", "0\r\n" + std::string(70, 'm') + "\r\n",
                   "RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=" + std::string(50, 'm') + "\r\n"}),
    [](const ::testing::TestParamInfo<CommitCase>& info) { return std::string(info.param.name); });

// Without prev there is no pending sale: the call still returns 0, but the other files stay and no
// response is written, so the caller can't tell this case by the result.
TEST_F(Flow, CommitWithoutPrevWritesAndRemovesNothing) {
    for (const char* name : {"prevrrn", "prevn", "SPOOL"}) Write(name, "x");
    EXPECT_EQ(0, CommitPendingSale());
    EXPECT_FALSE(workspace.Exists("exchange/response.txt"));
    for (const char* name : {"prevrrn", "prevn", "SPOOL"}) EXPECT_TRUE(Exists(name)) << name;
}

}  // namespace
