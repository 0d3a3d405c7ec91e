// Ostrel run as a process against the payment-library simulator: the request the
// library receives, the files the run leaves, its message boxes and exit codes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/user_auth_int.h"
#include "test_support.h"

using namespace test_support;

namespace {

// Runs Ostrel as a separate process and judges it only by what can be seen from outside. A test
// first arranges settings, files and a simulator scenario in its workspace, then calls Run, then
// compares the exit code, the streams, the simulator's call log and the result files. The order
// matters because the process takes in the settings and scenario while it runs. Requests are
// compared as whole records against one built from zeros, so a stray byte anywhere fails the test.
// The parameterized fixtures derive from the common one and put tables of answers, exchange paths
// and missing entry points through the same steps.
const std::string kApprovedOutput =
    "000\r\n400000******0002\r\n00012345\r\nA1B2C3\r\nVISA\r\nAPPROVED\r\n\r\n\r\n221\r\n\r\n612345678901";

// Clears every answer the simulator gives by default, so the record keeps only the request.
const char kNoAnswer[] =
    "answer.responseCode=\nanswer.authCode=\nanswer.rrn=\nanswer.pan=\n"
    "answer.terminalID=\nanswer.ApplicationLabel=\nanswer.text_message=\n";

// Takes the record as raw memory, padding and unused fields included. The comparison is therefore
// meaningful only if the record started from ZeroRecord, since bytes nobody set would otherwise be
// indeterminate.
std::string RecordBytes(const UserAuthInt& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Copies at most Width bytes and adds no terminator. A shorter text ends in a NUL only because the
// record was zeroed before, and a text of Width characters or more fills the field with no NUL at
// all. Width is deduced from the array, so it follows the structure's declaration.
template <std::size_t Width>
void SetText(char (&field)[Width], const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), Width));
}

// Spelt out here, not taken from the program, so that a changed word of the screen shows.
const char kUsageScreen[] =
    "\nOstrel [/a] [/b] [/c] [/e] [/f] [/h] [/i] [/j] [/k] [/m] [/o] "
    "\n[/q] [/r] [/t] [/v] [/pd]  [tD] [/g1] [/g2] [/g3] [/gb] [/gd] [/gp] [/gs]\n[/gt] \n\n"
    "The field of structure UserAuthInt, if implemented, specified in (...)\n"
    "/a\t(amount) Operation amount without any delimiters.\n"
    "/b\t(TraceID) Invoice number/RN\n"
    "/c\t(currency) Operation currency code\n"
    "/e\t(enc_data) Encrypted card data\n"
    "/f\t(OriginalDateTime) Original date and time of operation\n"
    "/h\t(original_amount) Operation original amount without any delimiters.\n"
    "/i\t(terminalID) Terminal Identification\n"
    "/j\t(CashRecieptNumber)  Cash register receipt number\n"
    "/k\tSet pin encryption key\n"
    "/m\tSet pin master encryption key\n"
    "/o\t(operType) Operation code, as defined in ops.ini.\n"
    "/q\t(receiptNumber) Receipt number\n"
    "/r\t(rrn) Retrieval reference number\n"
    "/t\t(rfu) Track2 data or PAN\n"
    "/v\t(authCode) Authorization code\n"
    "/pd\t(PaymentsData) Various data, depends on operType\n"
    "/tD\t(pan) Primary account number\n"
    "/g1\tGet card hash (SHA)\n"
    "/g2\tGet card hash (SHA2)\n"
    "/g3\tGet PAN\n"
    "/gb\tGet barcode\n"
    "/gd\tGet dialogs configuration (return: 0 on pinpad, 1 on cash register)\n"
    "/gp\tGet encrypted pin-block\n"
    "/gs\tGet serial number\n"
    "/gt\tGet track2\n"
    "/l\t(LoyaltyCode) Loyalty code \n"
    "/apptype (Application Type) Set application type \n"
    "\nExample of usage:\n"
    "-invoke administrative menu (ops.ini code 99):\n"
    " Ostrel /o99\n\n"
    "-purchase operation (ops.ini code 1, amount 2.21, currency RUB):\n"
    " Ostrel /o1 /a221 /c643\n\n"
    "-purchase operation (PAN=4000000000000002, exp_date[yymm]=2812):\n"
    " Ostrel /o1 /a221 /c643 /tM4000000000000002=2812?\n\n"
    "-purchase operation (track2=;4000000000000002=28121010000000000000?):\n"
    " Ostrel /o1 /a221 /c643 /t;4000000000000002=28121010000000000000?\n\n"
    "-get terminal serial number (result will be written to the file output.dat):\n"
    " Ostrel /gs\n\n";

// The usage screen as it reaches standard output: a Windows program's is in text mode.
std::string UsageScreenAsWritten() {
    // Puts a carriage return before each line feed under Wine and copies the text unchanged
    // elsewhere, so the result can be longer than kUsageScreen. Tests must measure the screen by
    // this string, not by the constant.
    std::string usage;
    for (const char* c = kUsageScreen; *c != '\0'; ++c) {
        if (*c == '\n' && RunsUnderWine()) usage += '\r';
        usage += *c;
    }
    return usage;
}

// Uses memset instead of value-setting each field so that padding is zero too; RecordBytes exposes
// every byte to the comparison.
UserAuthInt ZeroRecord() {
    UserAuthInt record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// GoogleTest constructs the fixture anew for each test, so each one gets its own Workspace object.
// Within one test the workspace is shared by all its runs, and the simulator's call log adds up
// across them.
class OstrelRun : public ::testing::Test {
protected:
    // Gives each test a working setup: a library that loads and a folder for the results. A test
    // that needs another value overwrites or removes the setting before it calls Run.
    void SetUp() override {
        workspace.SetLibrarySetting("LocationPath", SimulatorLibrary());
        workspace.SetLibrarySetting("ExchangePath", workspace.Path("exchange"));
    }

    // Starts the program in the workspace's "work" folder, which is why results written under bare
    // names are looked for as "work/output.dat". The default arguments give a run with no extra
    // variables and no held input.
    ProcessResult Run(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& extraEnvironment = {},
                      const std::optional<HeldInput>& input = std::nullopt) {
        std::map<std::string, std::string> environment = workspace.Environment();
        // The usage screen writes to a console of its own, a window that no stream of
        // the test reaches. Without Wine's console host none can be made, and the
        // screen goes to standard output, as on a Windows that refuses AllocConsole.
        if (RunsUnderWine()) environment["WINEDLLOVERRIDES"] = "conhost.exe=d";
        // Applied last, so a test's own variable replaces one of the same name from the workspace
        // or from the Wine setting above.
        for (const auto& [name, value] : extraEnvironment) environment[name] = value;
        return RunProcess(ProgramPath("Ostrel"), arguments, environment, workspace.Path("work"), 20, input);
    }

    // Output and Wrote look only in the "exchange" folder that SetUp configures. Tests that point
    // ExchangePath elsewhere have to ask the workspace for the other path directly, or they would
    // be looking in the wrong place.
    std::string Output() { return workspace.ReadFile("exchange/output.dat"); }
    bool Wrote(const std::string& name) { return workspace.Exists("exchange/" + name); }

    Workspace workspace;
};

TEST_F(OstrelRun, PurchaseSendsTheSwitchesAndWritesTheAnswerLines) {
    ProcessResult result = Run({"/o1", "/a221", "/c643"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("", result.err);
    // The log is compared in full, so an additional library call fails the test as much as a
    // missing one. The order also fixes the number used below: the version query is call 1 and the
    // operation call 2.
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "ProcessOwFull length=3019"}),
              workspace.SimulatorCalls());
    UserAuthInt expected = ZeroRecord();
    expected.operType = 1;
    SetText(expected.amount, "221");
    SetText(expected.currency, "643");
    EXPECT_TRUE(BytesEqual(RecordBytes(expected), workspace.SimulatorRecord(2, "ProcessOwFull")));
    // The file has eleven lines joined by ten CRLFs, with none after the last: response code, PAN,
    // terminal, authorization code, application label, message, two empty lines, amount, encrypted
    // data and RRN. An empty value keeps its line, so a reader can go by position.
    EXPECT_TRUE(BytesEqual(kApprovedOutput, Output()));
    // Without /debug the three output_ex files must not appear, even after a successful operation.
    EXPECT_FALSE(Wrote("output_ex.dat"));
    EXPECT_FALSE(Wrote("output_ex.txt"));
    EXPECT_FALSE(Wrote("output_ex.dmp"));
}

// Gives every switch a distinct value so that two swapped fields would show. Switches with a
// common beginning are passed together on purpose of the check: if /isdisc5 were read as /i, the
// terminal would become "sdisc5" instead of "0007".
TEST_F(OstrelRun, EverySwitchReachesItsFieldOfTheRequest) {
    ProcessResult result = Run({"/o3", "/a1500", "/h2000", "/bTRACE7", "/f201612171530", "/c978", "/tD4000123",
                                "/i0007", "/eENC", "/v12AB", "/r000111222333", "/j12", "--card-type=2",
                                "--bonus=15", "--no-icc-removing", "--origin-oper-type=1", "/isdisc5", "/dmin1",
                                "/dmax9", "/pdPDATA", "/q7", "/xTX42", "/l-1"});

    EXPECT_EQ(0, result.exitCode);
    UserAuthInt expected = ZeroRecord();
    expected.operType = 3;
    SetText(expected.amount, "1500");
    SetText(expected.original_amount, "2000");
    SetText(expected.TraceID, "TRACE7");
    SetText(expected.OriginalDateTime, "201612171530");
    SetText(expected.currency, "978");
    // The switch is /t and the D stays in the value: /tD4000123 is expected to fill pan with
    // "D4000123", not "4000123".
    SetText(expected.pan, "D4000123");
    SetText(expected.terminalID, "0007");
    SetText(expected.enc_data, "ENC");
    SetText(expected.authCode, "12AB");
    SetText(expected.rrn, "000111222333");
    // Some values arrive as numbers and others as text. Here /j12 becomes the integer 12, while
    // --bonus=15 below has to arrive as the characters "15".
    expected.CashRecieptNumber = 12;
    expected.CardTypeLimitation = 2;
    SetText(expected.RequestedDiscount, "15");
    expected.NoICCremoving = 1;
    expected.OriginOperType = 1;
    // The field holds the character '1', not the number 1 and not the 5 given with /isdisc5: the
    // switch acts as a flag here.
    expected.isDiscoutedGoods = '1';
    SetText(expected.min_discount, "1");
    SetText(expected.max_discount, "9");
    SetText(expected.PaymentsData, "PDATA");
    expected.receiptNumber = 7;
    SetText(expected.TransactionID, "TX42");
    // /l-1 is accepted and wraps to the largest unsigned 32-bit value, so all four bytes of the
    // field are 0xFF.
    expected.LoyaltyCode = 0xFFFFFFFFu;
    EXPECT_TRUE(BytesEqual(RecordBytes(expected), workspace.SimulatorRecord(2, "ProcessOwFull")));
}

// The amount is sent with nine leading zeros to show where they are dropped: both .dat files give
// 221, while the field listing in output_ex.txt keeps 000000000221 as it stands in the record.
TEST_F(OstrelRun, DebugAddsNamedResultsAndBothDumps) {
    workspace.WriteScenario("answer.TransactionID=TX-1\n");
    ProcessResult result = Run({"/o1", "/a000000000221", "/c643", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(BytesEqual(kApprovedOutput, Output()));
    // Named results leave out empty values, with ENC_DATA as the exception: its line is written
    // even when nothing follows the equals sign.
    EXPECT_TRUE(BytesEqual("RC=000\r\nPAN=400000******0002\r\nTID=00012345\r\nAUTH_CODE=A1B2C3\r\nAPP_LABLE=VISA\r\n"
                           "TEXT_MSG=APPROVED\r\nAMOUNT=221\r\nENC_DATA=\r\nRRN=612345678901\r\nTRANS_ID=TX-1",
                           workspace.ReadFile("exchange/output_ex.dat")));
    std::string fields = workspace.ReadFile("exchange/output_ex.txt");
    EXPECT_NE(std::string::npos, fields.find("amount =000000000221\noriginal_amount =\ncurrency =643\n"
                                             "terminalID =00012345\nrrn =612345678901\n"));
    // Checks the size only, 189 rows of 70 bytes or 13230 in total. A record of 3019 bytes at 16
    // per row fills 188 rows and leaves 11 bytes for row 189, so a short last row must still be
    // padded to full length.
    EXPECT_EQ(189u * 70u, workspace.ReadFile("exchange/output_ex.dmp").size());
}

// With no answer and no /a, output.dat is reduced to its ten separators, which still make eleven
// lines. The named file shrinks to the one entry that is written when empty.
TEST_F(OstrelRun, AnswerWithEveryFieldEmpty) {
    workspace.WriteScenario(kNoAnswer);
    ProcessResult result = Run({"/o1", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(BytesEqual("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", Output()));
    EXPECT_TRUE(BytesEqual("ENC_DATA=", workspace.ReadFile("exchange/output_ex.dat")));
}

// The exit code does not tell whether the bank approved. A caller has to read the first line of
// output.dat, here 05. The amount on line nine is the request's own 221, since the scenario does
// not answer that field.
TEST_F(OstrelRun, DeclinedOperationIsAnsweredAndStillExitsWithZero) {
    workspace.WriteScenario(std::string(kNoAnswer) + "answer.responseCode=05\nanswer.text_message=DECLINED\n");
    ProcessResult result = Run({"/o1", "/a221", "/c643"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(BytesEqual("05\r\n\r\n\r\n\r\n\r\nDECLINED\r\n\r\n\r\n221\r\n\r\n", Output()));
}

// One row of the answer table. The scenario text is put after kNoAnswer, so a row names only the
// fields it is about and its later line wins over the empty one. The name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct AnswerCase {
    const char* name;
    std::string scenario;
    std::string output;
    std::string extendedOutput;
};

class OstrelAnswer : public OstrelRun, public ::testing::WithParamInterface<AnswerCase> {};

// Runs without /a, so an amount in the results can only come from the row's scenario. Both files
// are compared because they treat empty values differently.
TEST_P(OstrelAnswer, BecomesTheseResultLines) {
    workspace.WriteScenario(std::string(kNoAnswer) + GetParam().scenario);
    ProcessResult result = Run({"/o1", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(BytesEqual(GetParam().output, Output()));
    EXPECT_TRUE(BytesEqual(GetParam().extendedOutput, workspace.ReadFile("exchange/output_ex.dat")));
}

// The rows cover values that fill their field or carry no NUL. Nine terminal characters leave no
// room for a terminator, so reading goes on into rrn and gives 123456789RRN1, while the RRN line
// still shows RRN1 alone. Encrypted data is cut at 64 characters instead, so the NAME behind it
// stays out. The last row writes 3019 - 1802 = 1217 letters from offset 1802 to the record's end,
// and TRANS_ID must stop exactly there.
INSTANTIATE_TEST_SUITE_P(
    Table, OstrelAnswer,
    ::testing::Values(
        AnswerCase{"AmountLosesItsLeadingZeros", "answer.amount=000000000221\n",
                   "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n221\r\n\r\n", "AMOUNT=221\r\nENC_DATA="},
        AnswerCase{"AmountOfOnlyZerosIsEmpty", "answer.amount=0000\n", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
                   "ENC_DATA="},
        AnswerCase{"FullWidthTerminalRunsOnIntoTheRrn", "answer.terminalID=123456789\nanswer.rrn=RRN1\n",
                   "\r\n\r\n123456789RRN1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nRRN1",
                   "TID=123456789RRN1\r\nENC_DATA=\r\nRRN=RRN1"},
        AnswerCase{"EncDataStopsAtItsFirstNul", "answer.enc_data=AB\\0CD\n",
                   "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nAB\r\n", "ENC_DATA=AB"},
        AnswerCase{"FullEncDataIsBoundedByItsWidth",
                   "answer.enc_data=" + std::string(64, 'E') + "\nanswer.cardholder_name=NAME\n",
                   "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + std::string(64, 'E') + "\r\n",
                   "ENC_DATA=" + std::string(64, 'E')},
        AnswerCase{"LineBreakInsideAValueReachesTheFileAsCrLf", "answer.text_message=TWO\\nLINES\n",
                   "\r\n\r\n\r\n\r\n\r\nTWO\r\nLINES\r\n\r\n\r\n\r\n\r\n", "TEXT_MSG=TWO\r\nLINES\r\nENC_DATA="},
        AnswerCase{"TextWithoutNulStopsAtTheRecordsEnd", "answer@1802=" + std::string(3019 - 1802, 'Z') + "\n",
                   "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
                   "ENC_DATA=\r\nTRANS_ID=" + std::string(3019 - 1802, 'Z')}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// One row of the path table: what the registry value holds, and where output.dat must turn up as a
// result.
struct ExchangeCase {
    const char* name;
    // The ExchangePath value as stored; "<exchange>" stands for the workspace's folder.
    std::string stored;
    // When false the value is removed altogether, which is a different case from a value that is
    // present with no bytes; stored is then not used.
    bool present;
    std::string outputFile;  // relative to the workspace
    // When not 0, "<exchange>" is a folder in it whose full path has this many characters.
    std::size_t folderLength = 0;
    // False where output.dat still fits the path limit but the longer output_ex names do not, so
    // only the first may exist.
    bool diagnosticFiles = true;
};

// Collects the names that begin with "output" and ignores others, such as the "keep" files used to
// create folders. The folder must exist, because directory_iterator throws if it does not.
std::set<std::string> OutputFilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("output", 0) == 0) names.insert(name);
    }
    return names;
}

class OstrelExchangePath : public OstrelRun, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(OstrelExchangePath, DecidesWhereTheResultsGo) {
    const ExchangeCase& c = GetParam();
    // A value of no bytes passes this check and is still tested under Wine; only a non-empty value
    // whose last byte is not NUL is skipped.
    if (RunsUnderWine() && c.stored.size() > 0 && c.stored.back() != '\0' && c.present) {
        GTEST_SKIP() << "Wine stores a terminator after every text value, so a value without one "
                        "cannot be set up there";
    }
    std::string exchange = "exchange";
    if (c.folderLength != 0) {
        // Pads the folder name until the full path has exactly folderLength characters: with a
        // 40-character prefix, a length of 248 takes 208 letters. The prefix has to be shorter
        // than folderLength, since the subtraction is unsigned.
        exchange += "/" + std::string(c.folderLength - workspace.Path("exchange/").size(), 'd');
        workspace.WriteFile(exchange + "/keep", "");
    }
    std::string stored = c.stored;
    if (std::size_t at = stored.find("<exchange>"); at != std::string::npos) {
        // Replaces just the 10 characters of the placeholder, so whatever follows it in the row,
        // be it a slash, a NUL or a surplus X, stays at the end of the stored value.
        stored.replace(at, 10, workspace.Path(exchange));
    }
    std::string outputFile = c.outputFile;
    // Replaces the 8 characters of "exchange" and keeps the slash, so the expected file moves into
    // the padded folder. Rows that expect "work/" are left alone.
    if (outputFile.rfind("exchange/", 0) == 0) outputFile.replace(0, 8, exchange);
    std::string valueFile = workspace.RegistryValueFile("software\\Valto\\Drovik Auth Library", "ExchangePath");
    if (c.present) {
        // Writes the value's file directly so that its bytes are exactly those of the row,
        // including whether it ends in a NUL.
        workspace.WriteFile(valueFile, stored);
    } else {
        std::remove(workspace.Path(valueFile).c_str());
    }
    ProcessResult result = Run({"/o1", "/a221", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(workspace.Exists(outputFile)) << outputFile;
    // Also no file left under a name cut short to fit the path.
    std::set<std::string> expected{"output.dat"};
    if (c.diagnosticFiles) expected.insert({"output_ex.dat", "output_ex.dmp", "output_ex.txt"});
    // Compares the whole set of names in the folder, so an unexpected file fails the test as well
    // as a missing one.
    EXPECT_EQ(expected, OutputFilesIn(workspace.Path(outputFile.substr(0, outputFile.rfind('/')))));
}

// The strings are built with an explicit length because a plain literal would end at its first NUL
// and lose the terminator: 11 is the 10 characters of the placeholder plus one. In the row without
// a terminator the final byte is dropped whatever it is, so the X disappears and the folder is
// still found. A value too long to read ends up like a missing one, with bare names in the current
// folder.
INSTANTIATE_TEST_SUITE_P(
    Table, OstrelExchangePath,
    ::testing::Values(ExchangeCase{"PlainFolder", std::string("<exchange>\0", 11), true, "exchange/output.dat"},
                      ExchangeCase{"FolderEndingInBackslash", std::string("<exchange>\\\0", 12), true,
                                   "exchange/output.dat"},
                      // 246 characters with the slash: the backslash added after it makes output_ex.dat's
                      // full name 260 characters, one too many; a slash taken for the separator, 259.
                      ExchangeCase{"FolderEndingInSlashGetsABackslash", std::string("<exchange>/\0", 12), true,
                                   "exchange/output.dat", 245, false},
                      ExchangeCase{"ValueWithoutTerminatorLosesItsLastByte", "<exchange>X", true,
                                   "exchange/output.dat"},
                      ExchangeCase{"EmptyValueMeansTheCurrentFolder", std::string("\0", 1), true, "work/output.dat"},
                      ExchangeCase{"ValueOfNoBytesReadsAsEmpty", "", true, "work/output.dat"},
                      ExchangeCase{"MissingValueMeansBareNames", "", false, "work/output.dat"},
                      ExchangeCase{"ValueTooLongForTheBufferIsNotRead", std::string(300, 'x') + '\0', true,
                                   "work/output.dat"},
                      // 248 + "\\output.dat" fits the 259 characters of a path, + "\\output_ex.dat" does not.
                      ExchangeCase{"FolderOf248CharactersGetsOutputDatOnly", std::string("<exchange>\0", 11), true,
                                   "exchange/output.dat", 248, false}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// At 250 characters even "\\output.dat" makes 261, over the limit of 259. The program must then
// write nothing, neither in that folder nor under a bare name in the current one, though the
// payment itself goes ahead.
TEST_F(OstrelRun, ExchangeFolderTooLongForThePathsWritesNoResultFiles) {
    // 250 characters: read whole from the registry, but too long for "\\output_ex.dat" behind it.
    std::string folder = "exchange/" + std::string(250 - workspace.Path("exchange/").size(), 'd');
    workspace.WriteFile(folder + "/keep", "");
    workspace.SetLibrarySetting("ExchangePath", workspace.Path(folder));
    ProcessResult result = Run({"/o1", "/a221"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_FALSE(workspace.Exists(folder + "/output.dat"));
    EXPECT_FALSE(workspace.Exists("work/output.dat"));
    EXPECT_EQ(2u, workspace.SimulatorCalls().size()) << "the operation still ran";
}

// Only LocationPath is removed; ExchangePath stays, so the results are still expected in the usual
// folder. The simulator's directory is put on the loader's search path, as a bare name can be
// found no other way.
TEST_F(OstrelRun, MissingSettingsKeyLoadsTheBareLibraryNameFromTheSearchPath) {
    std::remove(workspace.Path(workspace.RegistryValueFile("software\\Valto\\Drovik Auth Library", "LocationPath"))
                    .c_str());
    ProcessResult result = Run({"/o1", "/a221"}, {{"LD_LIBRARY_PATH", SimulatorDirectory()}});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("", result.err);
    EXPECT_TRUE(BytesEqual(kApprovedOutput, Output()));
}

// A Windows program names files in the ANSI code page (1251 on the cash registers'
// Russian Windows), a POSIX one in the system's UTF-8.
std::string SettingsPath(const std::string& utf8Path) { return RunsUnderWine() ? Cp1251(utf8Path) : utf8Path; }

// Tests both settings in one run: the library is copied byte for byte into one Cyrillic folder and
// the results go to another. The ".keep" file is there to make the second folder exist beforehand.
TEST_F(OstrelRun, CyrillicFoldersInTheSettingsAreFound) {
    std::ifstream simulator(SimulatorLibrary(), std::ios::binary);
    workspace.WriteFile("Библиотека/drovik.dll", std::string(std::istreambuf_iterator<char>(simulator), {}));
    workspace.WriteFile("Касса/.keep", "");
    workspace.SetLibrarySetting("LocationPath", SettingsPath(workspace.Path("Библиотека/drovik.dll")));
    workspace.SetLibrarySetting("ExchangePath", SettingsPath(workspace.Path("Касса")));

    ProcessResult result = Run({"/o1", "/a221", "/c643"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("", result.err);
    EXPECT_TRUE(BytesEqual(kApprovedOutput, workspace.ReadFile("Касса/output.dat")));
}

// The library is loaded before the switches are acted on, so even /? ends with this error and no
// help. The exit code is 0 and an earlier output.dat keeps its content, so a caller cannot tell
// from either that nothing was done.
TEST_F(OstrelRun, LibraryThatDoesNotLoadIsReportedAndNothingIsWritten) {
    workspace.SetLibrarySetting("LocationPath", workspace.Path("no-such-library.dll"));
    workspace.WriteFile("exchange/output.dat", "earlier");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/o1", "/a221", "/debug"},
                                                      std::vector<std::string>{"/?"}}) {
        ProcessResult result = Run(arguments);

        EXPECT_EQ(0, result.exitCode);
        EXPECT_EQ("ERROR: Unable to load library!\n", result.err);
        EXPECT_EQ("", result.out) << "no usage screen";
    }
    EXPECT_EQ("earlier", Output());
    EXPECT_FALSE(Wrote("output_ex.txt"));
}

// Pairs a simulator build that lacks one function with that function's name, which serves both as
// the expected word in the message and as the test's name.
struct MissingEntryCase {
    const char* variant;
    const char* entry;
};

class OstrelBinding : public OstrelRun, public ::testing::WithParamInterface<MissingEntryCase> {};

// The version query is already in the log when the missing function is reported, but the operation
// is not, so no payment is started with a partly bound library. The message gives one error number
// twice, in hexadecimal and decimal: 7f is 127.
TEST_P(OstrelBinding, MissingEntryPointIsNamedInTheMessageAndStopsTheRun) {
    workspace.SetLibrarySetting("LocationPath", SimulatorVariant(GetParam().variant));
    ProcessResult result = Run({"/o1", "/a221", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ(std::string("ERROR: Unable to load ") + GetParam().entry + " function! 7f (127)\n", result.err);
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion"}), workspace.SimulatorCalls());
    EXPECT_FALSE(Wrote("output.dat"));
    EXPECT_FALSE(Wrote("output_ex.dmp"));
}

// A purchase logs no call to ReadCard2 or SetBasketOfGoodsCB, yet the lack of either stops it:
// these functions are required when the library is bound, not when they are first used.
INSTANTIATE_TEST_SUITE_P(Variants, OstrelBinding,
                         ::testing::Values(MissingEntryCase{"drovik-no-ProcessOwFull", "ProcessOwFull"},
                                           MissingEntryCase{"drovik-no-ReadCard2", "ReadCard2"},
                                           MissingEntryCase{"drovik-no-SetBasketOfGoodsCB", "SetBasketOfGoodsCB"}),
                         [](const ::testing::TestParamInfo<MissingEntryCase>& info) {
                             return std::string(info.param.entry);
                         });

// GetLumbaVersion is the optional entry point. Without it the run goes on in silence, and the
// operation becomes the first call in the log.
TEST_F(OstrelRun, LibraryWithoutVersionQueryBinds) {
    workspace.SetLibrarySetting("LocationPath", SimulatorVariant("drovik-no-GetLumbaVersion"));
    ProcessResult result = Run({"/o1", "/a221", "/c643"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{"ProcessOwFull length=3019"}), workspace.SimulatorCalls());
    EXPECT_TRUE(BytesEqual(kApprovedOutput, Output()));
}

// The refusal comes after the library is loaded and asked for its version but before any
// operation. Switches such as /a and /debug do not count as a request, and no file is written. An
// exit status keeps the low 8 bits, so -1 is seen as 255.
TEST_F(OstrelRun, NeitherOperationNorQueryIsRefusedWithMinusOne) {
    ProcessResult result = Run({"/a221", "/c643", "/debug"});

    EXPECT_EQ(255, result.exitCode) << "-1 as an 8-bit exit status";
    EXPECT_EQ("ERROR: No operation defined\n", result.err);
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion"}), workspace.SimulatorCalls());
    EXPECT_FALSE(Wrote("output.dat"));
    EXPECT_FALSE(Wrote("output_ex.txt"));
}

TEST_F(OstrelRun, UsageScreenForHelpOrAnEmptyCommandLine) {
    const std::string usage = UsageScreenAsWritten();
    // Then the "pause", with standard input a pipe that stays open: Windows' command
    // processor prompts and waits there until a key comes; the POSIX build asks only a
    // person at a terminal, and so ends without one before any key would be given.
    const HeldInput key{usage, RunsUnderWine() ? 2 : 3600, "k"};
    // The third command line names an operation as well, and help must win: no ProcessOwFull may
    // show up in the log.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"/?"}, std::vector<std::string>{"/o1", "/a5", "/?"}}) {
        ProcessResult result = Run(arguments, {}, key);

        EXPECT_EQ(0, result.exitCode);
        // If the output is shorter than the screen, substr returns what there is, so the
        // comparison below shows the cut text and the remainder is empty instead of out of range.
        const std::string screen = result.out.substr(0, usage.size());
        const std::string afterScreen = result.out.substr(screen.size());
        EXPECT_EQ(usage, screen);
        EXPECT_EQ(RunsUnderWine(), result.keyGiven) << "a key is given only to a run still waiting after the screen";
        EXPECT_EQ(RunsUnderWine(), !afterScreen.empty()) << afterScreen;
        EXPECT_EQ("", result.err);
    }
    // One version query for each of the three runs, and nothing else.
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "GetLumbaVersion", "GetLumbaVersion"}),
              workspace.SimulatorCalls());
    EXPECT_FALSE(Wrote("output.dat"));
}

// An exception thrown by the library is caught and the results are written from the record as it
// stands. Only the request's amount is in it, so the response code line is empty: that, not the
// exit code, is what sets this apart from an answered operation.
TEST_F(OstrelRun, ExceptionFromTheLibraryStillLeavesTheResultFiles) {
    workspace.WriteScenario("ProcessOwFull.throw=1\n");
    ProcessResult result = Run({"/o1", "/a221", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_FALSE(result.signaled);
    EXPECT_TRUE(BytesEqual("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n221\r\n\r\n", Output()));
    EXPECT_TRUE(BytesEqual("AMOUNT=221\r\nENC_DATA=", workspace.ReadFile("exchange/output_ex.dat")));
    EXPECT_TRUE(Wrote("output_ex.txt"));
    EXPECT_TRUE(Wrote("output_ex.dmp"));
}

// Unlike an exception, a fault is not survived: the process ends by a signal after the operation
// was called, and no result file may be left behind.
TEST_F(OstrelRun, AFaultInTheLibraryEndsTheRunWithoutResultFiles) {
    workspace.WriteScenario("ProcessOwFull.fault=1\n");
    // Sanitizer options are passed so that, in a build with AddressSanitizer, the fault reaches
    // the system and the process ends by the signal checked below.
    ProcessResult result = Run({"/o1", "/a221", "/debug"}, {{"ASAN_OPTIONS", AsanOptionsLeavingFaultsToTheSystem()}});

    EXPECT_TRUE(result.signaled);
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "ProcessOwFull length=3019"}), workspace.SimulatorCalls());
    for (const char* file : {"output.dat", "output_ex.dat", "output_ex.txt", "output_ex.dmp"}) {
        EXPECT_FALSE(Wrote(file)) << file;
    }
}

// The missing folder is not created, and the files do not fall back to the current folder, as they
// do when the setting itself is missing. The run reports nothing, so the caller learns of it only
// from the absent files.
TEST_F(OstrelRun, ResultFilesThatDoNotOpenAreSkippedSilently) {
    workspace.SetLibrarySetting("ExchangePath", workspace.Path("no-such-folder"));
    ProcessResult result = Run({"/o1", "/a221", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(2u, workspace.SimulatorCalls().size()) << "the operation still ran";
    EXPECT_FALSE(workspace.Exists("no-such-folder"));
    for (const char* file : {"output.dat", "output_ex.dat", "output_ex.txt", "output_ex.dmp"}) {
        EXPECT_FALSE(workspace.Exists(std::string("work/") + file)) << file << " went to the current folder";
    }
}

// Each diagnostic file stands on its own: failing to open output_ex.txt must not stop the dump or
// affect output.dat.
TEST_F(OstrelRun, HexDumpIsWrittenWhenTheFieldsFileDoesNotOpen) {
    workspace.WriteFile("exchange/output_ex.txt/keep", "");  // a folder in the file's place
    ProcessResult result = Run({"/o1", "/a221", "/c643", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("", result.err);
    EXPECT_TRUE(BytesEqual(kApprovedOutput, Output()));
    EXPECT_EQ(189u * 70u, workspace.ReadFile("exchange/output_ex.dmp").size());
}

// The earlier files are made longer than the new ones, 20000 bytes against 13230 for the dump, so
// that overwriting without truncation would leave a tail of x and fail the comparisons.
TEST_F(OstrelRun, EachRunReplacesTheEarlierFilesWhole) {
    workspace.WriteFile("exchange/output.dat", std::string(500, 'x'));
    workspace.WriteFile("exchange/output_ex.dmp", std::string(20000, 'x'));
    ProcessResult result = Run({"/o1", "/a221", "/c643", "/debug"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(BytesEqual(kApprovedOutput, Output()));
    EXPECT_EQ(189u * 70u, workspace.ReadFile("exchange/output_ex.dmp").size());
}

}  // namespace
