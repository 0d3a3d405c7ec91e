// The copy that feeds the spool, and the spool's three operations, byte for byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bridge/cheque_spool.h"
#include "bridge/setup.h"
#include "tests/bridge/bridge_test_support.h"

using bridge_tests::Cp866;
using test_support::BytesEqual;
using test_support::Cp1251;

namespace {

// Seven bytes that close each entry. They open with a line end of their own, so a cheque that
// already ends its last line gets an empty line before the dollar sign.
const std::string kSeparator = "\r\n$\r\n\r\n";

class Spool : public bridge_tests::BridgeFolder {
protected:
    void SetUp() override {
        // The base empties ChequeFilePath, so it has to run before the path is set.
        BridgeFolder::SetUp();
        std::snprintf(ChequeFilePath, sizeof ChequeFilePath, "%s", workspace.Path("exchange/cheque.txt").c_str());
    }

    void WriteCheque(const std::string& bytes) { workspace.WriteFile("exchange/cheque.txt", bytes); }
    std::string Cheque() { return workspace.ReadFile("exchange/cheque.txt"); }
};

struct CopyCase {
    const char* name;
    std::string cheque;
    std::string spool;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class SpoolEntry : public Spool, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(SpoolEntry, IsTheChequeInCp866AndTheSeparator) {
    WriteCheque(GetParam().cheque);
    EXPECT_EQ(0, AppendChequeToSpool());
    EXPECT_TRUE(BytesEqual(GetParam().spool, Read("SPOOL")));
    EXPECT_TRUE(BytesEqual(GetParam().cheque, Cheque())) << "the cheque file is only read";
}

// A first chunk of 198 bytes with a NUL as its second byte, then two more letters.
std::string ChunkWithNul(char letter) { return std::string(1, letter) + '\0' + std::string(196, letter); }

// The copy works in chunks of 198 bytes, and conversion stops at a NUL within a chunk: 0xC0, NUL
// and 196 more 0xC0 come out as 0x80, NUL and 196 unchanged bytes, while the two letters of the
// next chunk are converted again. The 300 x's put the Cyrillic text 102 bytes into the second
// chunk. A 0x1A byte drops itself and all that follows, yet the separator is still added.
INSTANTIATE_TEST_SUITE_P(
    Table, SpoolEntry,
    ::testing::Values(
        CopyCase{"EmptyChequeAddsOnlyTheSeparator", "", kSeparator},
        CopyCase{"CrLfLinesPassUnchanged", Cp1251("ЧЕК\r\nСУММА: 221\r\n"), Cp866("ЧЕК\r\nСУММА: 221\r\n") + kSeparator},
        CopyCase{"BareLineFeedsBecomeCrLf", "A\nB\n\n", "A\r\nB\r\n\r\n" + kSeparator},
        CopyCase{"LoneCarriageReturnStays", "A\rB\r", "A\rB\r" + kSeparator},
        CopyCase{"EndOfTextByteEndsTheCopy", Cp1251("ИТОГ") + "\x1A" + Cp1251("ХВОСТ\r\n"), Cp866("ИТОГ") + kSeparator},
        CopyCase{"NulLeavesTheRestOfItsChunkUnconverted", ChunkWithNul('\xC0') + "\xC0\xC0",
                 ChunkWithNul('\x80').substr(0, 2) + std::string(196, '\xC0') + "\x80\x80" + kSeparator},
        CopyCase{"LongTextIsConvertedAcrossChunks", Cp1251(std::string(300, 'x') + "Ёлка\r\n" + "ёж и я"),
                 Cp866(std::string(300, 'x') + "Ёлка\r\n" + "ёж и я") + kSeparator}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST_F(Spool, PlainCopyAppendsWithoutConversionOrSeparator) {
    Write("from", Cp1251("Ёж\r\n"));
    Write("to", "old\r\n");
    // With both flags off the letters stay in CP1251, nothing follows the text, and the CR LF
    // already there gains no second carriage return.
    EXPECT_EQ(0, AppendFileCopy("from", "to", false, false));
    EXPECT_TRUE(BytesEqual("old\r\n" + Cp1251("Ёж\r\n"), Read("to")));
}

TEST_F(Spool, CopyFromAMissingSourceCreatesNothing) {
    EXPECT_EQ(-1, AppendFileCopy("missing", "to", true, true));
    // The source has to fail before the destination is created, or an empty file would be left
    // behind.
    EXPECT_FALSE(Exists("to"));
}

TEST_F(Spool, CopyIntoADestinationThatDoesNotOpen) {
    Write("from", "text");
    EXPECT_EQ(-1, AppendFileCopy("from", workspace.Path("no-such-folder/to").c_str(), false, true));
    EXPECT_EQ("text", Read("from"));
}

TEST_F(Spool, NoChequeFileLeavesTheSpoolAlone) {
    // SetUp only names the cheque file; nothing has written it. The call is made with no spool and
    // then with one, which must be neither created nor extended.
    EXPECT_EQ(-1, AppendChequeToSpool());
    EXPECT_FALSE(Exists("SPOOL"));
    Write("SPOOL", "kept");
    EXPECT_EQ(-1, AppendChequeToSpool());
    EXPECT_EQ("kept", Read("SPOOL"));
}

TEST_F(Spool, TwoEntriesReplaceTheChequeFileAndStayInTheSpool) {
    WriteCheque(Cp1251("Чек А: рубль\r\n"));
    AppendChequeToSpool();
    WriteCheque(Cp1251("Чек Б: ёлка\r\n"));
    AppendChequeToSpool();
    const std::string spool = Cp866("Чек А: рубль\r\n") + kSeparator + Cp866("Чек Б: ёлка\r\n") + kSeparator;

    EXPECT_EQ(0, ReplaceChequeWithSpool());
    // A second conversion would show: the first letter of the word for rouble goes from 0xF0 to
    // 0xE0, and another pass would make that 0xA0.
    EXPECT_TRUE(BytesEqual(spool, Cheque())) << "already in CP866, not converted again";
    EXPECT_TRUE(BytesEqual(spool, Read("SPOOL")));
}

TEST_F(Spool, ReplacementWithoutSpoolLeavesNoChequeFile) {
    WriteCheque("old receipt\r\n");
    // The old receipt goes even though the call fails, so a stale cheque is never taken for the
    // spool's text.
    EXPECT_EQ(-1, ReplaceChequeWithSpool());
    EXPECT_FALSE(workspace.Exists("exchange/cheque.txt"));
}

TEST_F(Spool, RemovalWithOrWithoutASpool) {
    Write("SPOOL", "x");
    EXPECT_EQ(0, RemoveSpool());
    EXPECT_FALSE(Exists("SPOOL"));
    // An absent spool counts as removed, so the call can be repeated freely.
    EXPECT_EQ(0, RemoveSpool());
}

}  // namespace
