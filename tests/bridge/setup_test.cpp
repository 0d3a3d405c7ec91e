// The paths built from the registry and cashreg.ini, and the response file.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "bridge/setup.h"
#include "common/library_settings.h"
#include "tests/bridge/bridge_test_support.h"

using test_support::BytesEqual;

namespace {

// Built by count because a "\0" literal would convert to an empty string. Rows that append it
// store the terminator among the value's bytes, so "C:\Work" is stored as 8 bytes.
const std::string kNul(1, '\0');

// The paths under test are globals filled by ReadLibrarySettingsWithIniPath. It must run before
// ReadCashRegisterIni, because the ini file is looked for at the path it builds from the registry.
class Setup : public bridge_tests::BridgeFolder {
protected:
    // The bytes go to the registry as given and no terminator is added here. Each test therefore
    // chooses whether the stored value has one, which changes the resulting path.
    void SetValue(const std::string& name, const std::string& bytes) {
        workspace.SetRegistryValue(kLibrarySettingsKey, name, bytes);
    }
};

struct SettingsCase {
    const char* name;
    std::map<std::string, std::string> values;  // as stored; the key exists when any is given
    std::string libraryPath;
    std::string iniDirectory;
    std::string iniFilePath;
    std::string chequeFilePath;
    // Tells a directory that was read but did not fit from one that was not read. A stored value
    // of 260 bytes sets it, while one of 261 bytes leaves it false.
    bool iniDirectoryTooLong;
};

// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class Settings : public Setup, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Settings, GiveThePathTexts) {
    // An empty map makes no call, so the NoKey row runs without the registry key.
    for (const auto& [name, bytes] : GetParam().values) SetValue(name, bytes);
    // The result is 0 for every row, including a missing key and values too long to read or to
    // store.
    EXPECT_EQ(0, ReadLibrarySettingsWithIniPath());
    EXPECT_EQ(GetParam().libraryPath, LibraryPath);
    EXPECT_EQ(GetParam().iniDirectory, IniDirectory);
    EXPECT_EQ(GetParam().iniFilePath, IniFilePath);
    EXPECT_EQ(GetParam().chequeFilePath, ChequeFilePath);
    EXPECT_EQ(GetParam().iniDirectoryTooLong, IniDirectoryTooLong);
}

// With a terminator this makes 260 bytes, the longest IniPath that is still read.
const std::string kLongest(259, 'a');

// The long rows pin the buffer limits. 259 letters plus the doubled closing backslash make 261
// characters, too many for IniDirectory, yet IniFilePath still takes them with "cashreg.ini", 272
// in all. 259 backslashes double to 518 and fit neither. An exchange path of 257 characters
// becomes 259 and fits ChequeFilePath, while 258 becomes 260 and leaves it empty. In a value
// stored without a terminator the last byte is lost, so "C:\IniX" is read as "C:\Ini" before the
// closing backslash is added.
INSTANTIATE_TEST_SUITE_P(
    Table, Settings,
    ::testing::Values(
        SettingsCase{"NoKey", {}, "drovik.dll", "", "", "", false},
        SettingsCase{"KeyWithoutTheValues", {{"WorkPath", "C:\\Work" + kNul}}, "drovik.dll", "", "", "", false},
        SettingsCase{"LibraryPathUnchanged",
                     {{"LocationPath", "C:\\Program Files\\Drovik\\drovik.dll" + kNul}},
                     "C:\\Program Files\\Drovik\\drovik.dll", "", "", "", false},
        SettingsCase{"ValueWithoutTerminatorLosesItsLastByte", {{"LocationPath", "C:\\drovik.dllX"}},
                     "C:\\drovik.dll", "", "", "", false},
        SettingsCase{"LibraryPathOfNoBytesIsEmpty", {{"LocationPath", ""}}, "", "", "", "", false},
        SettingsCase{"IniPathGainsABackslashAndEveryOneIsDoubled", {{"IniPath", "C:\\Cash\\Ini" + kNul}}, "drovik.dll",
                     "C:\\\\Cash\\\\Ini\\\\", "C:\\\\Cash\\\\Ini\\\\cashreg.ini", "", false},
        SettingsCase{"IniPathEndingInABackslashGainsNone", {{"IniPath", "C:\\Ini\\" + kNul}}, "drovik.dll",
                     "C:\\\\Ini\\\\", "C:\\\\Ini\\\\cashreg.ini", "", false},
        SettingsCase{"IniPathWithoutTerminatorGetsTheBackslashInItsLastBytesPlace", {{"IniPath", "C:\\IniX"}},
                     "drovik.dll", "C:\\\\Ini\\\\", "C:\\\\Ini\\\\cashreg.ini", "", false},
        SettingsCase{"EmptyIniPathMeansTheCurrentDirectory", {{"IniPath", kNul}}, "drovik.dll", "", "cashreg.ini", "",
                     false},
        SettingsCase{"IniPathOfNoBytesIsEmpty", {{"IniPath", ""}}, "drovik.dll", "", "cashreg.ini", "", false},
        SettingsCase{"LongestIniPathFitsOnlyTheIniFilePath", {{"IniPath", kLongest + kNul}}, "drovik.dll", "",
                     kLongest + "\\\\cashreg.ini", "", true},
        SettingsCase{"IniPathFillingTheBufferWithoutTerminator", {{"IniPath", kLongest + "b"}}, "drovik.dll", "",
                     kLongest + "\\\\cashreg.ini", "", true},
        SettingsCase{"IniPathTooLongToReadIsNotRead", {{"IniPath", kLongest + "bb"}}, "drovik.dll", "", "", "", false},
        SettingsCase{"IniPathOfBackslashesFitsNeither", {{"IniPath", std::string(259, '\\') + kNul}}, "drovik.dll",
                     "", "", "", true},
        SettingsCase{"ExchangePathEndsInTwoBackslashes", {{"ExchangePath", "C:\\Cash\\Exchange" + kNul}},
                     "drovik.dll", "", "", "C:\\\\Cash\\\\Exchange\\\\", false},
        SettingsCase{"ExchangePathEndingInABackslashGainsNone", {{"ExchangePath", "C:\\Exchange\\" + kNul}},
                     "drovik.dll", "", "", "C:\\\\Exchange\\\\", false},
        SettingsCase{"ExchangePathEndingInASlashGainsTwo", {{"ExchangePath", "/cash/exchange/" + kNul}}, "drovik.dll",
                     "", "", "/cash/exchange/\\\\", false},
        SettingsCase{"EmptyExchangePathMeansTheCurrentDirectory", {{"ExchangePath", kNul}}, "drovik.dll", "", "", "",
                     false},
        SettingsCase{"ExchangePathOfNoBytesIsEmpty", {{"ExchangePath", ""}}, "drovik.dll", "", "", "", false},
        SettingsCase{"ExchangePathFillingChequeFilePath", {{"ExchangePath", std::string(257, 'e') + kNul}},
                     "drovik.dll", "", "", std::string(257, 'e') + "\\\\", false},
        SettingsCase{"ExchangePathTooLongForChequeFilePath", {{"ExchangePath", std::string(258, 'e') + kNul}},
                     "drovik.dll", "", "", "", false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

struct IniCase {
    const char* name;
    std::string file;
    std::string chequeFileName;  // after the exchange directory
};

void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

class CashRegisterIni : public Setup, public ::testing::WithParamInterface<IniCase> {};

TEST_P(CashRegisterIni, GivesTheChequeFileName) {
    // IniPath has to name a real folder, because the file is written and opened there.
    // ExchangePath is only text that the cheque file name is joined to.
    SetValue("IniPath", workspace.Path("ini") + kNul);
    SetValue("ExchangePath", "C:\\Exchange" + kNul);
    workspace.WriteFile("ini/cashreg.ini", GetParam().file);
    ReadLibrarySettingsWithIniPath();
    EXPECT_EQ(0, ReadCashRegisterIni());
    // Each backslash of the exchange path is doubled and two close it, so the 11 characters of
    // "C:\Exchange" become 14 before the name.
    EXPECT_TRUE(BytesEqual("C:\\\\Exchange\\\\" + GetParam().chequeFileName, ChequeFilePath));
}

// The value is whatever follows the line's first ten characters, the length of "CHEQ_FILE=". Two
// leading spaces therefore leave "E=x.txt". A value may have 99 characters, and with 100 it is
// dropped. Lines are read in pieces of at most 2047 characters: "#" and 2046 fillers use up one
// piece, so the key after them starts the next piece and counts as the start of a line.
INSTANTIATE_TEST_SUITE_P(
    Table, CashRegisterIni,
    ::testing::Values(
        IniCase{"LineEndedByCrLf", "CHEQ_FILE=cheque.txt\r\n", "cheque.txt"},
        IniCase{"LastLineWithoutLineEnd", "X=1\r\nCHEQ_FILE=cheque.txt", "cheque.txt"},
        IniCase{"LaterLineWins", "# till\r\nCHEQ_FILE=first.txt\r\nPORT=1\r\nCHEQ_FILE=second.txt\r\n", "second.txt"},
        IniCase{"CommentGivesNothing", "#CHEQ_FILE=old.txt\r\n", ""},
        IniCase{"NoChequeFileLine", "PORT=1\r\n", ""},
        IniCase{"EmptyValue", "CHEQ_FILE=a.txt\r\nCHEQ_FILE=\r\n", ""},
        IniCase{"KeyNotAtTheStartLosesTheLinesFirstTenCharacters", "  CHEQ_FILE=x.txt\r\n", "E=x.txt"},
        IniCase{"ValueOf99CharactersIsTakenWhole", "CHEQ_FILE=" + std::string(99, 'v') + "\r\n", std::string(99, 'v')},
        IniCase{"ValueTooLongForItsBufferIsDropped", "CHEQ_FILE=" + std::string(100, 'v') + "\r\nX=1\r\n", ""},
        IniCase{"LongLineIsReadInPieces", "#" + std::string(2046, 'x') + "CHEQ_FILE=piece.txt\r\n", "piece.txt"},
        IniCase{"LongestPieceWithTheKey", "CHEQ_FILE=" + std::string(2037, 'y') + "CHEQ_FILE=z.txt\r\n", "z.txt"}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

TEST_F(Setup, ChequeFileNameThatDoesNotFitTheExchangeDirectoryNamesNoFile) {
    SetValue("IniPath", workspace.Path("ini") + kNul);
    const std::string exchange(255, 'e');  // 257 characters with its two backslashes
    SetValue("ExchangePath", exchange + kNul);
    workspace.WriteFile("ini/cashreg.ini", "CHEQ_FILE=ab\r\n");
    ReadLibrarySettingsWithIniPath();
    ReadCashRegisterIni();
    // 255 + 2 + 2 = 259 characters, the most that ChequeFilePath takes.
    EXPECT_EQ(exchange + "\\\\ab", ChequeFilePath);

    workspace.WriteFile("ini/cashreg.ini", "CHEQ_FILE=abc\r\n");
    // Reading the settings again resets ChequeFilePath to the directory alone. Otherwise the path
    // ending in "ab" from the step above would still be there.
    ReadLibrarySettingsWithIniPath();
    ReadCashRegisterIni();
    // One character more makes 260, and the whole path is emptied rather than cut short.
    EXPECT_STREQ("", ChequeFilePath);

    // Here the directory alone is already too long, so ChequeFilePath is empty before the ini file
    // is read.
    SetValue("ExchangePath", std::string(258, 'e') + kNul);
    workspace.WriteFile("ini/cashreg.ini", "CHEQ_FILE=c\r\n");
    ReadLibrarySettingsWithIniPath();
    ReadCashRegisterIni();
    EXPECT_STREQ("", ChequeFilePath) << "not the name alone, in the current directory";
}

TEST_F(Setup, WithoutExchangePathTheChequeFileIsInTheCurrentDirectory) {
    SetValue("IniPath", workspace.Path("ini") + kNul);
    workspace.WriteFile("ini/cashreg.ini", "CHEQ_FILE=cheque.txt\r\n");
    ReadLibrarySettingsWithIniPath();
    ReadCashRegisterIni();
    EXPECT_STREQ("cheque.txt", ChequeFilePath);
}

TEST_F(Setup, CashRegisterIniThatDoesNotOpenIsReportedInABox) {
    SetValue("IniPath", workspace.Path("ini") + kNul);
    SetValue("ExchangePath", "C:\\Exchange" + kNul);
    ReadLibrarySettingsWithIniPath();
    testing::internal::CaptureStderr();
    // No cashreg.ini was written in this test, so the open fails.
    EXPECT_EQ(-1, ReadCashRegisterIni());
    // The box's text arrives on stderr, which is why it can be captured. Only the backslash added
    // to the folder is doubled, since the workspace path has forward slashes.
    EXPECT_EQ("Error (main configuration).: Can't open '" + workspace.Path("ini") + "\\\\cashreg.ini'\n",
              testing::internal::GetCapturedStderr());
    // A failed read leaves the exchange directory in place with no file name after it.
    EXPECT_STREQ("C:\\\\Exchange\\\\", ChequeFilePath);
}

// Without the key IniFilePath stays empty, hence the empty quotes. An IniPath value that is
// present but empty would give "cashreg.ini" instead.
TEST_F(Setup, WithoutSettingsKeyTheBoxNamesNoFile) {
    ReadLibrarySettingsWithIniPath();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, ReadCashRegisterIni());
    EXPECT_EQ("Error (main configuration).: Can't open ''\n", testing::internal::GetCapturedStderr());
}

TEST_F(Setup, ExtractedValueNeverReadsPastAShortLine) {
    // The old text shows that the call really empties the buffer and does not just leave it alone.
    char value[kChequeFileNameSize] = "old";
    // The line has 4 characters and the key 10, so skipping the key's length would land beyond the
    // end of the line.
    ExtractIniValue(value, "CHEQ", "CHEQ_FILE=");
    EXPECT_STREQ("", value);
    ExtractIniValue(value, "CHEQ_FILE=a\n\n", "CHEQ_FILE=");
    EXPECT_STREQ("a\n", value) << "one line feed only";
}

class ResponseFile : public Setup {
protected:
    void SetUp() override {
        // The variable belongs to the whole process, so it is set anew before each test.
        // NotNamedMeansNotWritten removes it, and the next test must not inherit that.
        Setup::SetUp();
        ::setenv("RESPONSE_FILE_NAME", workspace.Path("exchange/response.txt").c_str(), 1);
    }
    std::string Response() { return workspace.ReadFile("exchange/response.txt"); }
};

TEST_F(ResponseFile, HoldsTheTwoLinesAndNothingElse) {
    // The longer old content shows that the file is replaced: any leftover "x" would follow the
    // two lines.
    workspace.WriteFile("exchange/response.txt", std::string(300, 'x'));
    EXPECT_EQ(0, WriteResponseFile("999", "Unable to load library!"));
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=999\r\nRESPONSE_MESSAGE=Unable to load library!\r\n", Response()));
    // 19 bytes for the code line and 42 for the message line, each with its CR LF.
    EXPECT_EQ(61u, Response().size());

    WriteResponseFile("0", "");
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=\r\n", Response()));
    // A line feed inside the message is written as CR LF too, so the message takes up two lines of
    // the file.
    WriteResponseFile("5", "TWO\nLINES");
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=5\r\nRESPONSE_MESSAGE=TWO\r\nLINES\r\n", Response()));
}

TEST_F(ResponseFile, NotNamedMeansNotWritten) {
    ::unsetenv("RESPONSE_FILE_NAME");
    testing::internal::CaptureStderr();
    // A missing name gives -1 and no box, unlike a file that cannot be created, which gives 0 and
    // a box.
    EXPECT_EQ(-1, WriteResponseFile("0", "APPROVED"));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(ResponseFile, ThatCannotBeCreatedIsReportedWithItsNameAsCaption) {
    const std::string name = workspace.Path("no-such-folder/response.txt");
    ::setenv("RESPONSE_FILE_NAME", name.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, WriteResponseFile("0", "APPROVED"));
    EXPECT_EQ(name + ": Can't open output file.\n", testing::internal::GetCapturedStderr());
}

TEST_F(ResponseFile, NameOf199CharactersIsReadAndOneMoreIsNot) {
    const std::string folder = workspace.Path("exchange/");
    // Pads the path to exactly 199 characters. The workspace folder must be shorter than that, or
    // the unsigned subtraction wraps around.
    const std::string longest = folder + std::string(199 - folder.size(), 'r');
    ::setenv("RESPONSE_FILE_NAME", longest.c_str(), 1);
    EXPECT_EQ(0, WriteResponseFile("0", "APPROVED"));
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=APPROVED\r\n", workspace.ReadFile(longest.substr(workspace.Root().size() + 1))));

    const std::string tooLong = longest + "s";
    ::setenv("RESPONSE_FILE_NAME", tooLong.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, WriteResponseFile("0", "APPROVED"));
    // A name of 200 characters is not read, so the caption before the colon is empty. The result
    // is still 0, unlike the -1 for an unset variable.
    EXPECT_EQ(": Can't open output file.\n", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(workspace.Exists(tooLong.substr(workspace.Root().size() + 1)));
}

}  // namespace
