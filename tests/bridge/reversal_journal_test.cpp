// The journal files, the receipt number, and the two reversal loops against a
// payment library of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "bridge/reversal_journal.h"
#include "bridge/setup.h"
#include "tests/bridge/bridge_test_support.h"

using namespace bridge_tests;
using test_support::BytesEqual;
using test_support::Cp1251;

namespace {

const std::string kSeparator = "\r\n$\r\n\r\n";

// Stored form of a sale: amount, RRN, currency and authorization code in 13, 13, 4 and 9 bytes,
// filled up with zeros to 39.
const std::string kSaleA = StoredReversal("221", "612345678901", "643", "A1B2C3");
const std::string kSaleB = StoredReversal("1500", "612345678902", "978", "B2");
const std::string kSaleC = StoredReversal("9", "612345678903", "643", "C3");

// A sale as it stands after approval. Fields not named here stay zero from ZeroRequest.
UserAuthIntShort Sale(const std::string& amount, const std::string& rrn, const std::string& currency,
                      const std::string& authCode) {
    UserAuthIntShort record = ZeroRequest();
    record.operType = kPurchaseOperation;
    SetText(record.amount, amount);
    SetText(record.rrn, rrn);
    SetText(record.currency, currency);
    SetText(record.authCode, authCode);
    SetText(record.responseCode, "000");
    SetText(record.text_message, "APPROVED");
    return record;
}

// The spool entry of the fake library's receipt of call N.
std::string SpoolEntry(int call) { return Cp866("ЧЕК " + std::to_string(call) + "\r\nОДОБРЕНО\r\n") + kSeparator; }

class Journal : public BridgeFolder {
protected:
    // The base class comes first, as the path is taken from its workspace. ChequeFilePath is a
    // fixed array: snprintf cuts a longer path and still ends it with a zero.
    void SetUp() override {
        BridgeFolder::SetUp();
        std::snprintf(ChequeFilePath, sizeof ChequeFilePath, "%s", workspace.Path("exchange/cheque.txt").c_str());
    }

    // A record with every byte set, to show which ones a call changes.
    static UserAuthIntShort Filled() {
        UserAuthIntShort record;
        std::memset(&record, 0x5A, sizeof record);
        return record;
    }
};

// The first record shows the zero padding: "221" takes ten zeros to fill 13 bytes. The second
// fills amount, RRN and authorization code to the last byte, leaving no room for a closing zero,
// so a reader must go by width. Its length of 39 is given because the literal has a zero inside.
TEST_F(Journal, RecordKeepsTheFourFieldsAtTheirFullWidth) {
    AppendReversalRecord("journal", Sale("221", "612345678901", "643", "A1B2C3"));
    AppendReversalRecord("journal", Sale("1234567890123", "RRN4567890123", "978", "AUTH56789"));

    EXPECT_TRUE(BytesEqual(test_support::FromHex("323231 00000000000000000000"
                                                 "363132333435363738393031 00"
                                                 "363433 00"
                                                 "413142324333 000000") +
                               std::string("1234567890123RRN4567890123978\0AUTH56789", 39),
                           Read("journal")));
}

// The line feed goes to disk as CR LF, which makes 40 bytes of 39, and reading turns it back into
// one. Offsets in the file therefore cannot be worked out as multiples of 39.
TEST_F(Journal, RecordWithALineFeedTakesAByteMoreOnDiskAndReadsBackUnchanged) {
    AppendReversalRecord("journal", Sale("221", "6123\n5", "643", "A1"));
    EXPECT_EQ(40u, Read("journal").size());

    UserAuthIntShort record = ZeroRequest();
    FILE* cursor = nullptr;
    EXPECT_EQ(0, ReadReversalRecord(&cursor, "journal", &record));
    EXPECT_TRUE(BytesEqual(ReversalRequest("221", "6123\n5", "643", "A1").substr(12),
                           RecordBytes(record).substr(12)));
    EXPECT_EQ(-3, ReadReversalRecord(&cursor, "journal", &record));
    std::fclose(cursor);
}

// Four fields are stored but five are filled, since the amount goes into original_amount as well.
// Both records start from the same filler, so a write to any other field shows as a difference.
TEST_F(Journal, ReadFillsTheFiveFieldsAndNothingElse) {
    Write("journal", kSaleB);
    UserAuthIntShort record = Filled();
    FILE* cursor = nullptr;
    ASSERT_EQ(0, ReadReversalRecord(&cursor, "journal", &record));

    UserAuthIntShort expected = Filled();
    SetText(expected.amount, "1500");
    SetText(expected.original_amount, "1500");
    SetText(expected.rrn, "612345678902");
    SetText(expected.currency, "978");
    SetText(expected.authCode, "B2");
    EXPECT_TRUE(BytesEqual(RecordBytes(expected), RecordBytes(record)));
    std::fclose(cursor);
}

// The second record has only 20 of its 39 bytes. The read returns -3, as at a plain end of file,
// and leaves the record as the first read filled it.
TEST_F(Journal, ReadStopsAtTheEndAndDropsATrailingPiece) {
    Write("journal", kSaleA + kSaleB.substr(0, 20));
    UserAuthIntShort record = ZeroRequest();
    FILE* cursor = nullptr;
    EXPECT_EQ(0, ReadReversalRecord(&cursor, "journal", &record));
    UserAuthIntShort before = record;
    EXPECT_EQ(-3, ReadReversalRecord(&cursor, "journal", &record));
    EXPECT_NE(nullptr, cursor) << "left open for the caller";
    EXPECT_TRUE(BytesEqual(RecordBytes(before), RecordBytes(record)));
    std::fclose(cursor);

    // A null cursor makes the call open the file by name. When that fails, the result is -1 and
    // the cursor stays null, so there is nothing to close.
    cursor = nullptr;
    record = Filled();
    EXPECT_EQ(-1, ReadReversalRecord(&cursor, "missing", &record));
    EXPECT_EQ(nullptr, cursor);
    EXPECT_TRUE(BytesEqual(RecordBytes(Filled()), RecordBytes(record)));
}

// Byte 0x1A ends a text file for the reader, as in Windows text mode. It stands inside the second
// record's RRN, so that record is incomplete and the good one behind it is never reached. The
// literal is split because the hex escape would otherwise take in the 4.
TEST_F(Journal, EndOfTextByteEndsTheJournalForTheReader) {
    Write("journal", kSaleA + StoredReversal("5", "12\x1A" "4", "643", "X") + kSaleC);
    UserAuthIntShort record = ZeroRequest();
    FILE* cursor = nullptr;
    EXPECT_EQ(0, ReadReversalRecord(&cursor, "journal", &record));
    EXPECT_EQ(-3, ReadReversalRecord(&cursor, "journal", &record));
    std::fclose(cursor);
}

// The second number is much shorter than the first, so any rest of the old text would show behind
// "R-7".
TEST_F(Journal, ReceiptNumberIsStoredWithoutLineEndAndReplacedWhole) {
    SaveReceiptNumber("0000123456789012345678");
    SaveReceiptNumber("R-7");
    EXPECT_EQ("R-7", Read("prevn"));

    char buffer[20] = "unchanged";
    LoadReceiptNumber(buffer, sizeof buffer);
    EXPECT_STREQ("R-7", buffer);
    EXPECT_EQ(0, RemoveReceiptNumber());
    EXPECT_FALSE(Exists("prevn"));
}

// Of 25 digits, 19 fit into the 20 bytes along with the closing zero.
TEST_F(Journal, ReceiptNumberComesBackCutToTheBuffer) {
    SaveReceiptNumber("1234567890123456789012345");
    char buffer[20] = {};
    LoadReceiptNumber(buffer, sizeof buffer);
    EXPECT_STREQ("1234567890123456789", buffer);
}

// The caller gets no sign that nothing was loaded, so it must put a sensible value into the buffer
// beforehand.
TEST_F(Journal, MissingOrEmptyReceiptNumberLeavesTheBufferAlone) {
    char buffer[20] = "earlier";
    LoadReceiptNumber(buffer, sizeof buffer);
    EXPECT_STREQ("earlier", buffer);
    Write("prevn", "");
    LoadReceiptNumber(buffer, sizeof buffer);
    EXPECT_STREQ("earlier", buffer);
}

// Each save adds its record behind the earlier ones; the order in the file is the order in which
// the sales are later reversed.
TEST_F(Journal, PendingSalesAreJournalledInOrder) {
    SavePendingReversal(Sale("221", "612345678901", "643", "A1B2C3"));
    SavePendingReversal(Sale("1500", "612345678902", "978", "B2"));
    EXPECT_TRUE(BytesEqual(kSaleA + kSaleB, Read("prevrrn")));
    EXPECT_EQ(0, RemovePendingReversals());
    EXPECT_FALSE(Exists("prevrrn"));
}

// The record is zeroed even when there is nothing to reverse, so a caller cannot keep data in it
// across the call.
TEST_F(Journal, NoJournalMeansNoReversal) {
    Write("prev", "0\r\n");
    Write("SPOOL", "kept");
    workspace.WriteFile("exchange/cheque.txt", "receipt");
    UserAuthIntShort record = Filled();

    EXPECT_EQ(0, ReversePendingTransactions(&record));
    EXPECT_TRUE(FakeRequests().empty());
    EXPECT_TRUE(BytesEqual(RecordBytes(ZeroRequest()), RecordBytes(record)));
    EXPECT_EQ("0\r\n", Read("prev"));
    EXPECT_EQ("kept", Read("SPOOL"));

    // An empty journal is removed like one that was worked through, but prev stays, since no sale
    // was reversed.
    Write("prevrrn", "");
    EXPECT_EQ(0, ReversePendingTransactions(&record));
    EXPECT_TRUE(FakeRequests().empty());
    EXPECT_FALSE(Exists("prevrrn"));
    EXPECT_TRUE(Exists("prev"));
}

// After the run the journal and prev are both gone, and with every reversal approved no canretr is
// made. The spool holds one entry for each call, in the same order.
TEST_F(Journal, EveryJournalledSaleIsReversedInFileOrder) {
    Write("prevrrn", kSaleA + kSaleB);
    Write("prev", "0\r\n");
    UserAuthIntShort record = Filled();

    EXPECT_EQ(0, ReversePendingTransactions(&record));
    ASSERT_EQ(2u, FakeRequests().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("221", "612345678901", "643", "A1B2C3"), FakeRequests()[0]));
    EXPECT_TRUE(BytesEqual(ReversalRequest("1500", "612345678902", "978", "B2"), FakeRequests()[1]));
    EXPECT_TRUE(BytesEqual(RecordBytes(ZeroRequest()), RecordBytes(record)));
    EXPECT_FALSE(Exists("prev"));
    EXPECT_FALSE(Exists("prevrrn"));
    EXPECT_FALSE(Exists("canretr"));
    EXPECT_TRUE(BytesEqual(SpoolEntry(1) + SpoolEntry(2), Read("SPOOL")));
}

// One answer of the payment library and whether the reversal must then land in canretr.
struct OutcomeCase {
    const char* name;
    FakeAnswer answer;
    bool queued;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// Journal is already a test fixture, so only the parameter interface is added to it.
class ReversalOutcome : public Journal, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ReversalOutcome, DecidesWhetherItIsQueued) {
    Write("prevrrn", kSaleA);
    SetFakeAnswers({GetParam().answer});
    UserAuthIntShort record = ZeroRequest();
    ReversePendingTransactions(&record);

    ASSERT_EQ(1u, FakeRequests().size());
    EXPECT_EQ(GetParam().queued, Exists("canretr"));
    if (GetParam().queued) {
        EXPECT_TRUE(BytesEqual(kSaleA, Read("canretr")));
    }
}

// A reversal counts as done only if the call returns 0 and the response code begins with "000". So
// result 1 with "000" is queued, "0001" is not, because the first three characters decide, and
// "00" is queued as too short.
INSTANTIATE_TEST_SUITE_P(
    Table, ReversalOutcome,
    ::testing::Values(OutcomeCase{"Approved", {0, "000", ""}, false},
                      OutcomeCase{"Declined", {0, "05", ""}, true},
                      OutcomeCase{"CallFailedDespiteTheCode", {1, "000", ""}, true},
                      OutcomeCase{"NegativeResult", {-1, "000", ""}, true},
                      OutcomeCase{"CodeBeginningWith000", {0, "0001", ""}, false},
                      OutcomeCase{"ShortCode", {0, "00", ""}, true},
                      OutcomeCase{"EmptyCode", {0, "", ""}, true}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// The record is queued after the call, with whatever the library wrote into it: the RRN
// 999999999999 replaces 612345678901. It goes behind the entry already waiting, which this run
// neither sends nor drops.
TEST_F(Journal, FailedReversalIsQueuedAsTheLibraryLeftIt) {
    Write("canretr", kSaleC);
    Write("prevrrn", kSaleA + kSaleB);
    SetFakeAnswers({{0, "05", "999999999999"}, {0, "000", ""}});
    UserAuthIntShort record = ZeroRequest();
    ReversePendingTransactions(&record);

    EXPECT_TRUE(BytesEqual(kSaleC + StoredReversal("221", "999999999999", "643", "A1B2C3"), Read("canretr")));
    EXPECT_TRUE(BytesEqual(SpoolEntry(1) + SpoolEntry(2), Read("SPOOL"))) << "a failed one has its entry too";
}

// Without canretr the retry still zeroes the record, but it makes no files, not even an empty new
// queue.
TEST_F(Journal, RetryWithoutQueueSendsNothing) {
    Write("prev", "0\r\n");
    UserAuthIntShort record = Filled();
    EXPECT_EQ(0, RetryFailedReversals(&record));
    EXPECT_TRUE(FakeRequests().empty());
    EXPECT_FALSE(Exists("canretr"));
    EXPECT_FALSE(Exists("canretrb"));
    EXPECT_FALSE(Exists("SPOOL"));
    EXPECT_TRUE(BytesEqual(RecordBytes(ZeroRequest()), RecordBytes(record)));
}

// Only the second answer is a refusal, so of three records one remains, with the RRN that the
// library put in. The new queue is built in canretrb and takes the name canretr at the end, which
// is why canretrb must be gone.
TEST_F(Journal, RetryKeepsOnlyWhatFailedAgain) {
    Write("canretr", kSaleA + kSaleB + kSaleC);
    Write("prev", "0\r\n");
    SetFakeAnswers({{0, "000", ""}, {0, "05", "777777777777"}, {0, "000", ""}});
    UserAuthIntShort record = Filled();

    EXPECT_EQ(0, RetryFailedReversals(&record));
    ASSERT_EQ(3u, FakeRequests().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("221", "612345678901", "643", "A1B2C3"), FakeRequests()[0]));
    EXPECT_TRUE(BytesEqual(ReversalRequest("1500", "612345678902", "978", "B2"), FakeRequests()[1]));
    EXPECT_TRUE(BytesEqual(ReversalRequest("9", "612345678903", "643", "C3"), FakeRequests()[2]));
    EXPECT_TRUE(BytesEqual(StoredReversal("1500", "777777777777", "978", "B2"), Read("canretr")));
    EXPECT_FALSE(Exists("canretrb"));
    EXPECT_TRUE(BytesEqual(SpoolEntry(1) + SpoolEntry(2) + SpoolEntry(3), Read("SPOOL")));
    EXPECT_EQ("0\r\n", Read("prev")) << "the retry removes no prev";
    EXPECT_TRUE(BytesEqual(RecordBytes(ZeroRequest()), RecordBytes(record)));
}

// With nothing failing again there is no new queue to put over the old one, so canretr itself has
// to be removed; otherwise approved reversals would be sent again.
TEST_F(Journal, RetryThatSucceedsEmptiesTheQueue) {
    Write("canretr", kSaleA + kSaleB);
    UserAuthIntShort record = ZeroRequest();
    RetryFailedReversals(&record);
    EXPECT_EQ(2u, FakeRequests().size());
    EXPECT_FALSE(Exists("canretr"));
    EXPECT_FALSE(Exists("canretrb"));
}

// A retry that died early can leave canretrb behind. Were the new queue added to that file, sale C
// would turn up in canretr after this run; here only sale A is sent and kept.
TEST_F(Journal, LeftoverOfAnEarlierRetryIsNotMixedIn) {
    Write("canretrb", kSaleC);
    Write("canretr", kSaleA);
    SetFakeAnswers({{0, "05", ""}});
    UserAuthIntShort record = ZeroRequest();
    RetryFailedReversals(&record);
    EXPECT_EQ(1u, FakeRequests().size());
    EXPECT_TRUE(BytesEqual(kSaleA, Read("canretr")));
    EXPECT_FALSE(Exists("canretrb"));
}

// A folder where the new queue belongs: it cannot be written, as on a failing disk.
TEST_F(Journal, RetryThatCannotWriteTheNewQueueKeepsTheOldOneWhole) {
    // The folder takes the name of the new queue, so no file can be opened for writing there. The
    // journal names are relative to "work", the folder the test runs in.
    ASSERT_EQ(0, ::mkdir(workspace.Path("work/canretrb").c_str(), 0755));
    Write("canretr", kSaleA + kSaleB);
    SetFakeAnswers({{0, "000", ""}, {0, "05", ""}});
    UserAuthIntShort record = ZeroRequest();
    RetryFailedReversals(&record);
    EXPECT_EQ(2u, FakeRequests().size());
    // Sale A was approved, yet it stays queued. Without a complete new queue the old one must not
    // be touched, because dropping it would lose sale B, which is still owed.
    EXPECT_TRUE(BytesEqual(kSaleA + kSaleB, Read("canretr"))) << "the reversal that went through is sent again next time";
}

}  // namespace
