// Fenwa with its settings in unusual forms and with the longest inputs that the
// environment, cashreg.ini, the registry and the library's answer can hand it. These
// runs use the build with the sanitizers, which end the process at any overrun.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "common/library_settings.h"
#include "tests/bridge/fenwa_process.h"
#include "tests/support/wine_runner.h"

using namespace bridge_tests;
using test_support::BytesEqual;
using test_support::ProcessResult;

namespace {

// A stored value that is just its terminator. Built by count, because a string made from the
// literal "\0" would be empty.
const std::string kNul(1, '\0');

class FenwaInputs : public FenwaRun {
protected:
    void SetUp() override {
        FenwaRun::SetUp();
        // The sanitizers watch the POSIX build; the Windows one runs as shipped.
        if (!test_support::RunsUnderWine()) program = FENWA_CHECKED;
    }

    ProcessResult RunChecked(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& variables = {}) {
        ProcessResult result = Run(arguments, variables);
        // Looks for a report in the error output as well as at the way the process ended, and
        // prints that output when one is found.
        EXPECT_EQ(std::string::npos, result.err.find("Sanitizer")) << result.err;
        EXPECT_FALSE(result.signaled);
        // Every run here carries a command word, so none may end with anything but 0.
        EXPECT_EQ(0, result.exitCode);
        return result;
    }

    // A folder under the workspace whose full name has exactly `length` characters.
    std::string FolderOfLength(std::size_t length) {
        std::string folder = workspace.Path("long/");
        while (folder.size() + 100 < length) folder += std::string(99, 'd') + "/";
        // The loop adds 100 characters at a time while more than 100 are missing, so 1 to 100
        // remain for this last name: it is never empty and stays below the usual limit of 255 for
        // one name. The length asked for must exceed that of the starting path.
        folder += std::string(length - folder.size(), 'e');
        // WriteFile takes names below the root, so the root and its slash are cut off; the empty
        // file is there only for the sake of its folder.
        workspace.WriteFile(folder.substr(workspace.Root().size() + 1) + "/.keep", "");
        return folder;
    }

    // On Windows the folder's own name: "\\tmp" would read as a network share there.
    static std::string WithBackslashes(std::string path) {
        if (test_support::RunsUnderWine()) return test_support::WindowsPath(path);
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }
};

TEST_F(FenwaInputs, WithoutSettingsKeyTheBareLibraryNameIsLoaded) {
    // Takes away the whole machine branch, so no setting is left to name a library, an ini folder
    // or an exchange folder.
    std::filesystem::remove_all(workspace.Path("registry/HKEY_LOCAL_MACHINE"));
    // With no path to go by, the library can only be found by its bare name, in the folder given
    // here.
    libraryDirectory = test_support::SimulatorDirectory();
    ProcessResult result = RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ("Error (main configuration).: Can't open ''\n", result.err);
    EXPECT_EQ(1u, Calls().size());
    // 643 is the currency used when no currency.def can be read.
    EXPECT_TRUE(BytesEqual(OperationRequest(kPurchaseOperation, "221", "643"), Request(1)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_FALSE(InWork("SPOOL")) << "no cheque file is named";
}

TEST_F(FenwaInputs, EmptyIniPathReadsBothFilesFromTheWorkingFolder) {
    workspace.SetLibrarySetting("IniPath", "");
    // The cheque's name is changed too, so that a receipt found under till.txt proves that this
    // cashreg.ini was the one read.
    workspace.WriteFile("work/cashreg.ini", "CHEQ_FILE=till.txt\r\n");
    workspace.WriteFile("work/currency.def", "840");
    chequeFile = workspace.Path("exchange/till.txt");
    // Called after chequeFile is changed, the order kept by each test here that moves the receipt.
    Scenario();
    ProcessResult result = RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ("", result.err);
    EXPECT_TRUE(BytesEqual(OperationRequest(kPurchaseOperation, "221", "840"), Request(1)));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), workspace.ReadFile("exchange/till.txt")));
}

TEST_F(FenwaInputs, PathsGivenWithBackslashesNameTheSameFiles) {
    // This path ends in a backslash and the next one does not, so both forms are tried in one run.
    workspace.SetLibrarySetting("IniPath", WithBackslashes(workspace.Path("ini")) + "\\");
    workspace.SetLibrarySetting("ExchangePath", WithBackslashes(workspace.Path("exchange")));
    workspace.WriteFile("ini/currency.def", "978");
    ProcessResult result = RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ("", result.err);
    // The 978 can only come from ini/currency.def, so it proves the first path; the cheque below
    // proves the second.
    EXPECT_TRUE(BytesEqual(OperationRequest(kPurchaseOperation, "221", "978"), Request(1)));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Cheque()));
}

TEST_F(FenwaInputs, EmptyExchangePathMeansTheWorkingFolder) {
    // An empty setting can be stored as a lone terminator or as no bytes at all, and both must
    // mean the same folder.
    for (const std::string& stored : {kNul, std::string()}) {
        workspace.SetRegistryValue(kLibrarySettingsKey, "ExchangePath", stored);
        chequeFile = workspace.Path("work/cheque.txt");
        Scenario();
        RunChecked({"report"}, {{"LUMBA_CHEQ_CNT", "1"}});

        // Looked for anywhere else (two backslashes alone would name a network path),
        // the receipt would stay as the library wrote it.
        EXPECT_TRUE(BytesEqual(SpoolEntry(""), Work("cheque.txt"))) << stored.size() << " bytes stored";
    }
}

TEST_F(FenwaInputs, LibraryPathOfNoBytesLoadsNothing) {
    // Unlike a missing key, which leaves the bare library name to be tried, a value of no bytes
    // ends in the answer 999. The process still exits with 0, as RunChecked expects.
    workspace.SetRegistryValue(kLibrarySettingsKey, "LocationPath", "");
    RunChecked({"authorize"});
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=999\r\nRESPONSE_MESSAGE=Unable to load library!\r\n", Response()));
}

TEST_F(FenwaInputs, LongestIniPathStillFindsCashregIniButNoCurrency) {
    // 259 characters: read whole, but doubled and with its backslash too long for the
    // ini directory, while cashreg.ini still fits its longer path.
    const std::string ini = FolderOfLength(259);
    workspace.SetLibrarySetting("IniPath", ini);
    workspace.WriteFile(ini.substr(workspace.Root().size() + 1) + "/cashreg.ini", "CHEQ_FILE=cheque.txt\r\n");
    workspace.WriteFile(ini.substr(workspace.Root().size() + 1) + "/currency.def", "978");
    workspace.WriteFile("work/currency.def", "840");
    ProcessResult result = RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ("", result.err);
    // Both folders hold a currency.def, with 978 and 840, so 643 shows that neither was read: the
    // ini folder's name did not fit, and the working folder must not take its place.
    EXPECT_TRUE(BytesEqual(OperationRequest(kPurchaseOperation, "221", "643"), Request(1)));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Cheque()));
}

TEST_F(FenwaInputs, IniPathTooLongToReadIsReportedAsUnreadable) {
    // One character more than the longest path that is read. The message then names an empty path,
    // not a shortened one, and the report itself still goes through.
    workspace.SetLibrarySetting("IniPath", FolderOfLength(260));
    ProcessResult result = RunChecked({"report"});
    EXPECT_EQ("Error (main configuration).: Can't open ''\n", result.err);
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
}

TEST_F(FenwaInputs, ExchangePathTooLongForTheChequeFileLeavesItAlone) {
    // 250 characters, a separator and the ten of "cheque.txt" make 261, too many for the cheque's
    // path, though the exchange folder exists and the simulator can write there.
    const std::string exchange = FolderOfLength(250);
    workspace.SetLibrarySetting("ExchangePath", exchange);
    chequeFile = exchange + "/cheque.txt";
    Scenario();
    ProcessResult result = RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"},
                                                      {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ("", result.err);
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    // No cheque path means nothing to copy: the sale is approved as usual, but no spool is
    // started.
    EXPECT_FALSE(InWork("SPOOL"));
    EXPECT_TRUE(BytesEqual(SimulatorCheque("221"), workspace.ReadFile(chequeFile.substr(workspace.Root().size() + 1))))
        << "neither copied nor replaced";
}

TEST_F(FenwaInputs, LongestEnvironmentValues) {
    // Each value is as long as it may be: 19 characters for the receipt number, 8 for the amount,
    // 4 for "true". The copy count is padded with zeros and still means 2, hence two spool
    // entries.
    const std::string receipt(19, '7');
    RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "12345678"}, {"RECEIPT_NUMBER", receipt},
                               {"PAYMENT_IS_RETURN", "true"}, {"LUMBA_CHEQ_CNT", "0000000000000000002"}});
    EXPECT_TRUE(BytesEqual(OperationRequest(kRefundOperation, "12345678", "643"), Request(1)));
    EXPECT_TRUE(BytesEqual(SpoolEntry("12345678") + SpoolEntry("12345678"), Cheque()));

    // No longer a return, so this is a sale, and its receipt number is kept in prevn for the next
    // run to compare.
    RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "12345678"}, {"RECEIPT_NUMBER", receipt}});
    EXPECT_EQ(receipt, Work("prevn"));

    RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "12345678"}, {"RECEIPT_NUMBER", receipt}});
    // One refund and two sales. Had the number been cut when stored or read back, the third run
    // would have taken the second for another receipt and added a reversal as a fourth call.
    EXPECT_EQ(3u, Calls().size()) << "the same receipt, read back whole: nothing reversed";
}

TEST_F(FenwaInputs, EnvironmentValuesTooLongAreNotRead) {
    // Each value is one character longer than the limit, and one that does not fit counts as unset
    // instead of being cut: "truee" leaves a purchase and not a refund, and the nine digits give
    // an empty amount and not the first eight.
    RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "123456789"}, {"RECEIPT_NUMBER", std::string(20, '7')},
                               {"PAYMENT_IS_RETURN", "truee"}, {"LUMBA_CHEQ_CNT", std::string(19, '0') + "1"}});

    EXPECT_TRUE(BytesEqual(OperationRequest(kPurchaseOperation, "", "643"), Request(1)));
    // The file is written even without a receipt number, and is then empty.
    EXPECT_EQ("", Work("prevn"));
    EXPECT_FALSE(HasCheque()) << "no copies";
    EXPECT_TRUE(BytesEqual("authorize\r\nPAYMENT_AMOUNT = \r\n  \r\n0 APPROVED\r\n" + kLogRuleLine, Work("env.txt")));
}

TEST_F(FenwaInputs, NegativeCopyCountMakesNoCopies) {
    // The count is read with its sign, so -3 has to mean no copies; taken as unsigned it would be
    // an enormous number.
    RunChecked({"report"}, {{"LUMBA_CHEQ_CNT", "-3"}});

    ASSERT_EQ(1u, Calls().size());
    EXPECT_TRUE(BytesEqual(OperationRequest(kReportOperation, "", "643"), Request(1)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_TRUE(BytesEqual("report\r\nPAYMENT_AMOUNT = \r\n  \r\n0 APPROVED\r\n" + kLogRuleLine, Work("env.txt")));
    EXPECT_FALSE(InWork("SPOOL"));
    // The receipt is removed before the spool would replace it, so with no spool nothing remains.
    EXPECT_FALSE(HasCheque()) << "the library's receipt goes, with no spool to take its place";
}

TEST_F(FenwaInputs, ResponseFileNameTooLongIsNotRead) {
    const std::string folder = workspace.Path("exchange/");
    // Fills the name up to exactly 200 characters, however long the workspace's own path is.
    responseFile = folder + std::string(200 - folder.size(), 'r');
    ProcessResult result = RunChecked({"report"});

    EXPECT_EQ(": Can't open output file.\n", result.err);
    EXPECT_FALSE(workspace.Exists(responseFile.substr(workspace.Root().size() + 1)));
    // The library is still called once: a response file that can't be opened doesn't stop the
    // operation.
    EXPECT_EQ(1u, Calls().size());
}

TEST_F(FenwaInputs, CommandLineLongerThanTheLogLineIsCut) {
    const std::string filler(300, 'x');
    RunChecked({"report", filler});
    const std::string log = Work("env.txt");
    // "report " takes 7 characters and 191 of the x's follow, 198 in all; with CR LF the first
    // line has 200 bytes. Only the log is cut, for the command word is still recognised.
    EXPECT_TRUE(BytesEqual(("report " + filler).substr(0, 198) + "\r\n", log.substr(0, 200)));
}

// A scenario for the simulator's answer and the code that must appear in the response and in the
// log.
struct CodeCase {
    const char* name;
    std::string scenario;
    std::string code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class FenwaAnswerCode : public FenwaInputs, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(FenwaAnswerCode, IsWrittenAsADecimalNumber) {
    Scenario(GetParam().scenario);
    RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "221"}});
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=" + GetParam().code + "\r\nRESPONSE_MESSAGE=APPROVED\r\n", Response()));
    // No case leaves a prev, not even those written as 0, such as XX, 0000 or the empty code.
    EXPECT_FALSE(InWork("prev"));
    EXPECT_TRUE(BytesEqual("authorize\r\nPAYMENT_AMOUNT = 221\r\n 221 \r\n" + GetParam().code + " APPROVED\r\n" + kLogRuleLine,
                           Work("env.txt")));
}

// The field is four characters wide, so 1234 and -999 fill it and leave no terminator; the digits
// given to cardType must not join the code. The text is turned into a number before it is written:
// a leading blank goes, 0000 shrinks to 0, and a code without digits or with nothing in it gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Table, FenwaAnswerCode,
    ::testing::Values(CodeCase{"FourDigitsFillingTheField", "answer.responseCode=1234\nanswer.cardType=56\n", "1234"},
                      CodeCase{"NegativeFillingTheField", "answer.responseCode=-999\n", "-999"},
                      CodeCase{"LeadingBlank", "answer.responseCode= 12\n", "12"},
                      CodeCase{"NoDigits", "answer.responseCode=XX\n", "0"},
                      CodeCase{"ZerosBeyondTheThird", "answer.responseCode=0000\n", "0"},
                      CodeCase{"Empty", "answer.responseCode=\n", "0"}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST_F(FenwaInputs, MessageWithoutTerminatorEndsWithinTheRecord) {
    // text_message and every reserved byte after it filled: the text ends at the
    // record's last byte.
    Scenario("answer@586=" + std::string(390, 'M') + "\n");
    RunChecked({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}});

    // 390 bytes from offset 586 reach the record's end at 976. The last of them is given up for
    // the terminator, so 389 letters come out.
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=" + std::string(389, 'M') + "\r\n", Response()));
    // prev keeps the code, the message, the card number and the amount, each on its own line, and
    // the long message goes in whole.
    EXPECT_TRUE(BytesEqual("0\r\n" + std::string(389, 'M') + "\r\n400000******0002\r\n221\r\n", Work("prev")));
    const std::string log = Work("env.txt");
    // The log line is cut as usual: "0 " and 196 letters make 198, and CR LF brings it to 200. The
    // other 13 bytes of the 213 are the closing rule line.
    EXPECT_TRUE(BytesEqual("0 " + std::string(196, 'M') + "\r\n" + kLogRuleLine, log.substr(log.size() - 213)));
}

}  // namespace
