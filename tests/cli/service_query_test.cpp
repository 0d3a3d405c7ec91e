// Ostrel's service queries run as a process against the payment-library simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/payment_library.h"
#include "test_support.h"

using namespace test_support;

namespace {

// Runs the program in a workspace that belongs to one test, as GoogleTest builds a new fixture
// object for each. Tests prepare a scenario for the simulator, run the program, then look at the
// recorded calls and the exchange files.
class OstrelQuery : public ::testing::Test {
protected:
    void SetUp() override {
        // Names the simulator as the library to load; the second setting decides where Output and
        // the file checks look.
        workspace.SetLibrarySetting("LocationPath", SimulatorLibrary());
        workspace.SetLibrarySetting("ExchangePath", workspace.Path("exchange"));
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        return RunProcess(ProgramPath("Ostrel"), arguments, workspace.Environment(), workspace.Path("work"));
    }

    std::string Output() { return workspace.ReadFile("exchange/output.dat"); }

    Workspace workspace;
};

// One row of the table: the query argument, the simulator's scenario, and the calls and output
// bytes expected from them. A value the scenario leaves out falls back to the simulator's own,
// such as 00012345 for the serial number.
struct QueryCase {
    const char* name;
    std::string query;
    std::string scenario;
    std::vector<std::string> calls;  // after GetLumbaVersion
    std::string output;
};

class OstrelQueryAnswer : public OstrelQuery, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(OstrelQueryAnswer, WritesTheQuerysOwnForm) {
    const QueryCase& c = GetParam();
    workspace.WriteScenario(c.scenario);
    ProcessResult result = Run({c.query});

    EXPECT_EQ(0, result.exitCode);
    // The version call comes first in every row, so it is added here and the rows list only what
    // follows. Comparing whole lists also catches extra calls and a changed order.
    std::vector<std::string> calls{"GetLumbaVersion"};
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(calls, workspace.SimulatorCalls());
    EXPECT_TRUE(BytesEqual(c.output, Output()));
    EXPECT_FALSE(workspace.Exists("exchange/output_ex.dat"));
}

// These texts are 20 and 41 characters long, for the rows that fill a field completely.
const std::string k20 = "12345678901234567890";
const std::string k41 = "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJK";

// Rows for /gs, /gd and /g1 to /g3 start with a result line of at least three digits, the minus
// sign not counted: 1 gives 001, -1 gives -001, 1234 stays whole. The barcode and track rows have
// no such line. A barcode line feed comes out as CR LF, and a count of 600 is cut to the 512 bytes
// of the buffer. Track texts are separated by CR LF with none after the fifth, so two filled texts
// still leave three empty ones. The case name becomes part of the test name, so it must be unique
// and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, OstrelQueryAnswer,
    ::testing::Values(
        QueryCase{"SerialNumber", "/gs", "GetSerialNumber.text=12345678\n", {"GetSerialNumber length=12"},
                  "000\r\n12345678\r\n"},
        QueryCase{"DialogsConfigWithAnEmptyBuffer", "/gd", "GetDialogsConfig.result=1\nGetDialogsConfig.text=\n",
                  {"GetDialogsConfig length=1"}, "001\r\n\r\n"},
        QueryCase{"NegativeResultLine", "/gs", "GetSerialNumber.result=-1\n", {"GetSerialNumber length=12"},
                  "-001\r\n00012345\r\n"},
        QueryCase{"ResultOfFourDigits", "/gd", "GetDialogsConfig.result=1234\n", {"GetDialogsConfig length=1"},
                  "1234\r\n0\r\n"},
        QueryCase{"CardHashWritesTheCardNumberFirst", "/g1",
                  "ReadCardHash.text1=H5\nReadCardHash.text2=H41\nReadCardHash.text3=CARD\n", {"ReadCardHash"},
                  "000\r\nCARD\r\nH5\r\nH41\r\n"},
        QueryCase{"CardHashOfFullWidthTexts", "/g1",
                  "ReadCardHash.text1=12345\nReadCardHash.text2=" + k41 + "\nReadCardHash.text3=" + k20 + "\n",
                  {"ReadCardHash"}, "000\r\n" + k20 + "\r\n12345\r\n" + k41 + "\r\n"},
        QueryCase{"CardHash2", "/g2", "ReadCardHash2.result=3\nReadCardHash2.text1=H5\nReadCardHash2.text2=H41\n",
                  {"ReadCardHash2"}, "003\r\nH5\r\nH41\r\n"},
        QueryCase{"CardNumberOfFullWidth", "/g3", "ReadCard2.text=" + k20 + "\n", {"ReadCard2"},
                  "000\r\n" + k20 + "\r\n"},
        QueryCase{"BarcodeBytesThroughTextMode", "/gb", "ReadBarcode.bytes=A\\nB\n",
                  {"PosInit config=\"PINPADTIMEOUT=10;\"", "ReadBarcode size=512"}, "A\r\nB"},
        QueryCase{"BarcodeCountAboveTheBufferTakesTheBuffer", "/gb",
                  "ReadBarcode.bytes=" + std::string(512, 'z') + "\nReadBarcode.result=600\n",
                  {"PosInit config=\"PINPADTIMEOUT=10;\"", "ReadBarcode size=512"}, std::string(512, 'z')},
        QueryCase{"TrackWithTwoTextsFilled", "/gt",
                  "GetCardTrack.text1=T1\nGetCardTrack.text2=T2\nGetCardTrack.text3=\nGetCardTrack.text4=\n"
                  "GetCardTrack.text5=\n",
                  {"PosInit config=\"PINPADTIMEOUT=10;\"", "GetCardTrack"}, "T1\r\nT2\r\n\r\n\r\n"},
        QueryCase{"TrackWithEveryTextFilled", "/gt", "",
                  {"PosInit config=\"PINPADTIMEOUT=10;\"", "GetCardTrack"},
                  "B4000000000000002^TEST/CARDHOLDER^30122010000000000000\r\n4000000000000002=30122010000000000000\r\n"
                  "014000000000000000=000000000000000000000000\r\n400000******0002\r\nTEST/CARDHOLDER"}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST_F(OstrelQuery, PinBlockRequestCarriesCardKeyAndMasterKey) {
    workspace.WriteScenario("GetEncPinBlock.text1=ONE\nGetEncPinBlock.text2=TWO\nGetEncPinBlock.text3=THREE\n");
    // A card number and a key as long as the request's fields take them.
    const std::string cardNumber = "40001234123412341234";
    // 7 + 43 gives 50 characters; the card number has 20. The next test goes one over each.
    const std::string pinKey = "KEY0123" + std::string(43, 'K');
    // Only the first character after /m reaches the request, so M9 arrives as M.
    ProcessResult result = Run({"/gp", "/t" + cardNumber, "/k" + pinKey, "/mM9"});

    EXPECT_EQ(0, result.exitCode);
    // The extra parentheses keep the preprocessor from taking the commas in the braces as macro
    // argument separators.
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "PosInit config=\"\"", "GetEncPinBlock"}),
              workspace.SimulatorCalls());
    PinBlockRequest expected;
    // The whole struct is compared as bytes, so whatever the strings leave unused has to be zero
    // as well.
    std::memset(&expected, 0, sizeof expected);
    std::strcpy(expected.cardNumber, cardNumber.c_str());
    std::strcpy(expected.pinKey, pinKey.c_str());
    expected.masterKey = 'M';
    // The 3 is the call's position in the list above, counted from one.
    EXPECT_TRUE(BytesEqual(std::string(reinterpret_cast<const char*>(&expected), sizeof expected),
                           workspace.SimulatorRecord(3, "GetEncPinBlock")));
    // The output has no result line: card number, an empty line, then the three texts with no line
    // end after the last.
    EXPECT_TRUE(BytesEqual(cardNumber + "\r\n\r\nONE\r\nTWO\r\nTHREE", Output()));
}

TEST_F(OstrelQuery, PinBlockLeavesOutTextsTooLongForTheRequest) {
    // 21 and 51 characters are each one too many. Such a text is dropped whole, not cut short, and
    // the run still goes on to the request.
    ProcessResult result = Run({"/gp", "/t" + std::string(21, '4'), "/k" + std::string(51, 'K')});

    EXPECT_EQ(0, result.exitCode);
    std::string request = workspace.SimulatorRecord(3, "GetEncPinBlock");
    EXPECT_TRUE(BytesEqual(std::string(73, '\0'), request.substr(0, 73)));
}

TEST_F(OstrelQuery, RefusingPosInitEndsTheRunWithMinusOneAndNoFiles) {
    workspace.WriteFile("exchange/output.dat", "earlier");
    for (const char* query : {"/gp", "/gb", "/gt"}) {
        workspace.WriteScenario("PosInit.result=1\n");
        ProcessResult result = Run({query, "/debug"});

        // An exit code keeps only the low eight bits on POSIX systems, so -1 is seen as 255.
        EXPECT_EQ(255, result.exitCode) << query;
        EXPECT_EQ("", result.err);
        EXPECT_EQ("PosInit", workspace.SimulatorCalls().back().substr(0, 7)) << "the query's own entry is not called";
    }
    // The earlier content proves the file was not even emptied, and /debug leaves no dump on this
    // path.
    EXPECT_EQ("earlier", Output());
    EXPECT_FALSE(workspace.Exists("exchange/output_ex.txt"));
    EXPECT_FALSE(workspace.Exists("exchange/output_ex.dmp"));
}

TEST_F(OstrelQuery, BarcodeOfNoBytesLeavesTheEarlierFile) {
    workspace.WriteFile("exchange/output.dat", "earlier");
    // No bytes read is not an error: the run exits with 0, but a caller still finds the previous
    // answer in the file.
    workspace.WriteScenario("ReadBarcode.result=0\n");
    ProcessResult result = Run({"/gb"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("earlier", Output());
}

TEST_F(OstrelQuery, QueryWinsOverTheOperationAndDumpsTheRecordAsParsed) {
    // /o1 and /a221 are parsed into the record although the operation never runs, which is why the
    // dump shows operType 1 and amount 221.
    ProcessResult result = Run({"/o1", "/a221", "/gs", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "GetSerialNumber length=12"}), workspace.SimulatorCalls());
    EXPECT_TRUE(BytesEqual("000\r\n00012345\r\n", Output()));
    EXPECT_FALSE(workspace.Exists("exchange/output_ex.dat"));
    std::string fields = workspace.ReadFile("exchange/output_ex.txt");
    EXPECT_EQ(0u, fields.find("handle =0\nabg_id =0\noperType =1\n"));
    EXPECT_NE(std::string::npos, fields.find("\namount =221\n"));
    // 189 lines of 70 bytes, the full dump of a 3019-byte record.
    EXPECT_EQ(189u * 70u, workspace.ReadFile("exchange/output_ex.dmp").size());
}

TEST_F(OstrelQuery, UnknownQueryLetterRunsTheOperation) {
    ProcessResult result = Run({"/gx"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "ProcessOwFull length=3019"}), workspace.SimulatorCalls());
    // operType follows two four-byte fields, so it occupies bytes 8 to 11 of the record.
    EXPECT_EQ(std::string(4, '\0'), workspace.SimulatorRecord(2, "ProcessOwFull").substr(8, 4)) << "operType 0";
    EXPECT_TRUE(workspace.Exists("exchange/output.dat"));
}

TEST_F(OstrelQuery, ExceptionDuringAQueryIsSwallowed) {
    workspace.WriteScenario("GetSerialNumber.throw=1\n");
    // The run ends as if it had succeeded: exit code 0 and no signal. Only the absent output.dat
    // tells a caller that there is no answer, while the debug dump is still written.
    ProcessResult result = Run({"/gs", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_FALSE(result.signaled);
    EXPECT_FALSE(workspace.Exists("exchange/output.dat"));
    EXPECT_TRUE(workspace.Exists("exchange/output_ex.dmp"));
}

}  // namespace
