// Fenwa driven through sequences of runs the way a cash register drives it, against
// the simulator: the response file, the state files, the spool, the cheque file, the
// log, and the requests the library received.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/bridge/fenwa_process.h"

using namespace bridge_tests;
using test_support::BytesEqual;
using test_support::Cp1251;
using test_support::ProcessResult;

namespace {

// The currency is the 643 that SetUp writes to currency.def; a test that changes that file has to
// build its request itself.
std::string Sale(const std::string& amount) { return OperationRequest(kPurchaseOperation, amount, "643"); }

// What env.txt gains from an answered operation: the command word, the amount as the variable, the
// amount again between blanks, the answer as code and message, and the rule line. A refund has one
// line more, so its test builds the text by hand.
std::string OperationLog(const std::string& commandLine, const std::string& amount, const std::string& answer) {
    return commandLine + "\r\nPAYMENT_AMOUNT = " + amount + "\r\n " + amount + " \r\n" + answer + "\r\n" + kLogRuleLine;
}

// Follows one sale through both processes. The sale leaves its answer in prev, its receipt number
// in prevn, the data for a reversal in prevrrn and its receipt in SPOOL; the commit answers from
// that stored state without a library call and then removes it.
TEST_F(FenwaRun, ApprovedSaleThenCommit) {
    ProcessResult sale = Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ(0, sale.exitCode);
    EXPECT_EQ("", sale.err);
    ASSERT_EQ(std::vector<std::string>{"ProcessOw"}, Calls());
    EXPECT_TRUE(BytesEqual(Sale("221"), Request(1)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_TRUE(BytesEqual(ApprovedPrev("221"), Work("prev")));
    EXPECT_TRUE(BytesEqual("R-1", Work("prevn")));
    EXPECT_TRUE(BytesEqual(StoredReversal("221", kDefaultRrn, "643", kDefaultAuthCode), Work("prevrrn")));
    EXPECT_FALSE(InWork("canretr"));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Work("SPOOL")));
    // The cheque file now equals the spool in CP866, so the program has replaced the CP1251
    // receipt that the simulator wrote there.
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Cheque()));
    EXPECT_TRUE(BytesEqual(OperationLog("authorize", "221", "0 APPROVED"), Work("env.txt")));

    // With the sale's response removed, the one checked below can only come from the commit.
    ForgetResponse();
    ProcessResult commit = Run({"commit"});

    EXPECT_EQ(0, commit.exitCode);
    EXPECT_EQ(1u, Calls().size()) << "commit does not call the library";
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    for (const char* name : {"prev", "prevn", "prevrrn", "SPOOL", "canretr"}) EXPECT_FALSE(InWork(name)) << name;
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Cheque())) << "left alone";
    EXPECT_TRUE(BytesEqual(OperationLog("authorize", "221", "0 APPROVED") + "commit\r\n", Work("env.txt")));
}

// A pending sale is reversed when a sale with a different receipt number arrives. The second
// process therefore makes two library calls, the reversal of 221 and then the sale of 500, and the
// state files afterwards describe only the new sale.
TEST_F(FenwaRun, SaleOfAnotherReceiptReversesTheUncommittedOne) {
    Scenario("answer.rrn=000000000111\nanswer.authCode=AC1\n");
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}, {"LUMBA_CHEQ_CNT", "1"}})
                     .exitCode);
    // The index in answer[2] counts calls within one process, while Request counts over the whole
    // test. The sale of 500 is the second call of its own run but Request(3), after the first sale
    // and the reversal.
    Scenario("answer[2].rrn=000000000222\nanswer[2].authCode=AC2\n");
    // Another receipt even though its number begins with the pending one's.
    ProcessResult next = Run({"authorize"}, {{"PAYMENT_AMOUNT", "500"}, {"RECEIPT_NUMBER", "R-10"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ(0, next.exitCode);
    ASSERT_EQ(3u, Calls().size());
    // The reversal must carry the rrn and authorisation code of the sale it undoes, 111 and AC1,
    // which the first process had stored.
    EXPECT_TRUE(BytesEqual(ReversalRequest("221", "000000000111", "643", "AC1"), Request(2)));
    EXPECT_TRUE(BytesEqual(Sale("500"), Request(3)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_TRUE(BytesEqual(ApprovedPrev("500"), Work("prev")));
    EXPECT_TRUE(BytesEqual("R-10", Work("prevn")));
    EXPECT_TRUE(BytesEqual(StoredReversal("500", "000000000222", "643", "AC2"), Work("prevrrn")));
    EXPECT_FALSE(InWork("canretr"));
    // Two entries, although 221 gave a receipt twice, once for the sale and once for its reversal:
    // the spool of the earlier run is not carried over.
    EXPECT_TRUE(BytesEqual(SpoolEntry("221") + SpoolEntry("500"), Work("SPOOL")));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221") + SpoolEntry("500"), Cheque()));
    // The reversal adds nothing to the log; only the two sales appear.
    EXPECT_TRUE(BytesEqual(OperationLog("authorize", "221", "0 APPROVED") + OperationLog("authorize", "500", "0 APPROVED"),
                           Work("env.txt")));
}

// The successful reversal ends the first sale and the decline stores nothing new, so no sale is
// pending. The commit that follows must stay silent: no response and no fourth library call.
TEST_F(FenwaRun, DeclinedSaleAfterAReversalLeavesNothingToCommit) {
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}}).exitCode);
    Scenario("answer[2].responseCode=05\nanswer[2].text_message=DECLINED\n");
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "500"}, {"RECEIPT_NUMBER", "R-2"}}).exitCode);

    // The library's code 05 is answered as the number 5, without the leading zero.
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=5\r\nRESPONSE_MESSAGE=DECLINED\r\n", Response()));
    for (const char* name : {"prev", "prevrrn", "canretr"}) EXPECT_FALSE(InWork(name)) << name;
    EXPECT_TRUE(BytesEqual("R-1", Work("prevn"))) << "only commit and cancel remove it";

    ForgetResponse();
    EXPECT_EQ(0, Run({"commit"}).exitCode);
    EXPECT_FALSE(Responded());
    EXPECT_EQ(3u, Calls().size());
}

// Sales under one receipt number belong together, as when a receipt is paid in parts. The second
// sale does not reverse the first: prevrrn and SPOOL grow by one entry, while prev is overwritten
// with the latest answer. A cancel must then reverse both.
TEST_F(FenwaRun, SameReceiptTwiceThenCancelReversesBoth) {
    Scenario("answer.rrn=000000000100\n");
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "100"}, {"RECEIPT_NUMBER", "R-7"}, {"LUMBA_CHEQ_CNT", "1"}})
                     .exitCode);
    Scenario("answer.rrn=000000000200\n");
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "200"}, {"RECEIPT_NUMBER", "R-7"}, {"LUMBA_CHEQ_CNT", "1"}})
                     .exitCode);

    EXPECT_EQ(2u, Calls().size()) << "nothing reversed for the same receipt";
    EXPECT_TRUE(BytesEqual(StoredReversal("100", "000000000100", "643", kDefaultAuthCode) +
                               StoredReversal("200", "000000000200", "643", kDefaultAuthCode),
                           Work("prevrrn")));
    EXPECT_TRUE(BytesEqual(SpoolEntry("100") + SpoolEntry("200"), Work("SPOOL"))) << "the spool stays";
    EXPECT_TRUE(BytesEqual(ApprovedPrev("200"), Work("prev")));

    ForgetResponse();
    Scenario();
    // A reversal left from earlier is planted to fix the order of a cancel: the queue goes out as
    // call 3, then the pending sales of 100 and 200 as calls 4 and 5, oldest first.
    workspace.WriteFile("work/canretr", StoredReversal("50", "000000000050", "643", "Q"));
    ProcessResult cancel = Run({"cancel"}, {{"LUMBA_CHEQ_CNT", "3"}});

    EXPECT_EQ(0, cancel.exitCode);
    ASSERT_EQ(5u, Calls().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("50", "000000000050", "643", "Q"), Request(3))) << "the queue first";
    EXPECT_TRUE(BytesEqual(ReversalRequest("100", "000000000100", "643", kDefaultAuthCode), Request(4)));
    EXPECT_TRUE(BytesEqual(ReversalRequest("200", "000000000200", "643", kDefaultAuthCode), Request(5)));
    EXPECT_FALSE(Responded());
    for (const char* name : {"prev", "prevn", "prevrrn", "canretr"}) EXPECT_FALSE(InWork(name)) << name;
    // One entry for each of the three reversals, in the order sent. The count of 3 given to the
    // cancel does not multiply them, and the two sales' own entries are gone.
    const std::string spool = SpoolEntry("50") + SpoolEntry("100") + SpoolEntry("200");
    EXPECT_TRUE(BytesEqual(spool, Work("SPOOL"))) << "no copies after a cancel";
    EXPECT_TRUE(BytesEqual(spool, Cheque()));
    // A cancel logs its word and the two amount lines, empty here because PAYMENT_AMOUNT is not
    // set, but no answer and no rule line.
    EXPECT_TRUE(BytesEqual(OperationLog("authorize", "100", "0 APPROVED") + OperationLog("authorize", "200", "0 APPROVED") +
                               "cancel\r\nPAYMENT_AMOUNT = \r\n  \r\n",
                           Work("env.txt")));
}

// Follows one failed reversal through four further runs: it is queued by the next sale, survives a
// commit, blocks an end of day while its retry fails, and leaves the queue once the retry
// succeeds.
TEST_F(FenwaRun, FailedReversalRefusesTheEndOfDayUntilItsRetrySucceeds) {
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}}).exitCode);
    EXPECT_FALSE(HasCheque()) << "no spool, so the cheque file is gone";
    // Call 1 of this run is the reversal of 221, so only that one is declined. The sale of 300
    // still goes through as call 2 and becomes the pending sale, while the reversal moves to
    // canretr.
    Scenario("answer[1].responseCode=05\n");
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "300"}, {"RECEIPT_NUMBER", "R-2"}}).exitCode);
    const std::string queued = StoredReversal("221", kDefaultRrn, "643", kDefaultAuthCode);
    EXPECT_TRUE(BytesEqual(queued, Work("canretr")));
    EXPECT_TRUE(BytesEqual(StoredReversal("300", kDefaultRrn, "643", kDefaultAuthCode), Work("prevrrn")));
    // Neither sale asked for copies, so the single entry here comes from the reversal, which is
    // spooled without a count.
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Work("SPOOL"))) << "the failed reversal's receipt too";
    // This commits the sale of 300; the queued reversal of 221 is a separate matter and must
    // outlive it.
    EXPECT_EQ(0, Run({"commit"}).exitCode);
    EXPECT_TRUE(BytesEqual(queued, Work("canretr"))) << "commit leaves the queue";
    const std::string logSoFar = Work("env.txt");

    // The retry fails again: the end of day is refused before the library sees it.
    ForgetResponse();
    Scenario("answer[1].responseCode=91\n");
    ProcessResult refused = Run({"endofday"}, {{"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ(0, refused.exitCode);
    // The four calls are the sale of 221, its reversal, the sale of 300 and the retry. A fifth
    // would mean that the end of day was sent despite the queue.
    ASSERT_EQ(4u, Calls().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("221", kDefaultRrn, "643", kDefaultAuthCode), Request(4)));
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=993\r\nRESPONSE_MESSAGE=Failed\r\n", Response()));
    EXPECT_TRUE(BytesEqual(queued, Work("canretr")));
    EXPECT_FALSE(InWork("canretrb"));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Work("SPOOL")));
    // The comparison is with the CP1251 text: on a refusal the spool is not copied over the cheque
    // file, even with a count of 1.
    EXPECT_TRUE(BytesEqual(SimulatorCheque("221"), Cheque())) << "left as the library wrote it";
    // A refused end of day is logged up to its amount lines, without an answer or a rule line.
    EXPECT_TRUE(BytesEqual(logSoFar + "endofday\r\nPAYMENT_AMOUNT = \r\n  \r\n", Work("env.txt")));

    // The retry succeeds: the end of day runs.
    Scenario();
    ProcessResult endOfDay = Run({"endofday"}, {{"PAYMENT_AMOUNT", "999"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ(0, endOfDay.exitCode);
    ASSERT_EQ(6u, Calls().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("221", kDefaultRrn, "643", kDefaultAuthCode), Request(5)));
    // The amount 999 from the environment is not sent with an end of day, though the log below
    // still shows it.
    EXPECT_TRUE(BytesEqual(OperationRequest(kEndOfDayOperation, "", "643"), Request(6)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_FALSE(InWork("canretr"));
    EXPECT_FALSE(InWork("prev"));
    // The simulator prints the amount of the request, which is empty for a report, hence the entry
    // for "". The receipt of the retry just before it is not kept.
    EXPECT_TRUE(BytesEqual(SpoolEntry(""), Work("SPOOL"))) << "the spool starts afresh for the report";
    EXPECT_TRUE(BytesEqual(SpoolEntry(""), Cheque()));
    EXPECT_TRUE(BytesEqual(logSoFar + "endofday\r\nPAYMENT_AMOUNT = \r\n  \r\n" + OperationLog("endofday", "999", "0 APPROVED"),
                           Work("env.txt")));
}

// The queue file has to stay whole until the retry has gone through it. If entries were dropped on
// the way, a crash in the middle would lose reversals that the bank still has to receive.
TEST_F(FenwaRun, ProcessKilledInsideTheRetryLosesNoQueuedReversal) {
    const std::string queue = StoredReversal("1", "000000000001", "643", "A") +
                              StoredReversal("2", "000000000002", "978", "B") +
                              StoredReversal("3", "000000000003", "643", "C");
    workspace.WriteFile("work/canretr", queue);
    // The first retry is declined, the second throws inside the library and the third is never
    // reached. That stops the process with one entry handled, one under way and one untouched.
    Scenario("answer[1].responseCode=05\nProcessOw[2].throw=1\n");
    ProcessResult killed = Run({"endofday"});

    EXPECT_TRUE(killed.signaled) << "the library's exception ends the process";
    EXPECT_EQ(2u, Calls().size());
    EXPECT_TRUE(BytesEqual(queue, Work("canretr")));

    Scenario();
    ProcessResult endOfDay = Run({"endofday"});

    EXPECT_EQ(0, endOfDay.exitCode);
    // Two calls from the killed run, three retries and the end of day. The queue is sent again
    // from its first entry, since nothing recorded how far the killed run had come.
    ASSERT_EQ(6u, Calls().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("1", "000000000001", "643", "A"), Request(3)));
    EXPECT_TRUE(BytesEqual(ReversalRequest("2", "000000000002", "978", "B"), Request(4)));
    EXPECT_TRUE(BytesEqual(ReversalRequest("3", "000000000003", "643", "C"), Request(5)));
    EXPECT_TRUE(BytesEqual(OperationRequest(kEndOfDayOperation, "", "643"), Request(6)));
    EXPECT_FALSE(InWork("canretr"));
    EXPECT_FALSE(InWork("canretrb"));
}

// One queue and the answers to its retry: queue holds the stored reversals in sending order,
// scenario declines some of them by call number, and failedAgain is the exact content canretr must
// have afterwards.
struct ReadOnlyFilesCase {
    const char* name;
    std::vector<std::string> queue;
    std::string scenario;
    std::string failedAgain;
};

// GoogleTest finds this through the argument's type and prints the case's name in messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const ReadOnlyFilesCase& c, std::ostream* os) { *os << c.name; }

// Stored entries shared by the tests below. They differ in amount, and the second also in
// currency, so a mixed-up order or a swapped field shows in the comparison. The header's constants
// they use are defined earlier in this translation unit and so are initialised first.
const std::string kFirstQueued = StoredReversal("1", kDefaultRrn, "643", kDefaultAuthCode);
const std::string kSecondQueued = StoredReversal("2", kDefaultRrn, "978", kDefaultAuthCode);
const std::string kThirdQueued = StoredReversal("3", kDefaultRrn, "643", kDefaultAuthCode);

// Under the mask 0222 every file the run creates is read-only at once, to the run too:
// the rebuilt queue must still take the old one's place, holding exactly the
// reversals that failed again.
class FenwaReadOnlyNewFiles : public FenwaRun, public ::testing::WithParamInterface<ReadOnlyFilesCase> {};

TEST_P(FenwaReadOnlyNewFiles, RetryStillRebuildsTheQueue) {
    if (test_support::RunsUnderWine()) {
        GTEST_SKIP() << "a Wine prefix serves only the user who made it, so the run as another user "
                        "with umask 0222 is a POSIX case";
    }
    std::string queue;
    for (const std::string& stored : GetParam().queue) queue += stored;
    // Written before RunRestricted, which opens the workspace's existing files to others; the old
    // queue is therefore writable for the run, and only files that the run itself creates are
    // read-only.
    workspace.WriteFile("work/canretr", queue);
    Scenario(GetParam().scenario);
    ProcessResult refused = RunRestricted({"endofday"}, "0222");

    EXPECT_EQ(0, refused.exitCode) << refused.err;
    // Every queued reversal is tried once and the end of day is not sent, so the number of calls
    // equals the length of the queue.
    EXPECT_EQ(GetParam().queue.size(), Calls().size());
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=993\r\nRESPONSE_MESSAGE=Failed\r\n", Response()));
    EXPECT_TRUE(BytesEqual(GetParam().failedAgain, Work("canretr")));
    EXPECT_FALSE(InWork("canretrb"));
}

// In the first case call 1 succeeds and call 2 is declined, which leaves the second entry. The
// second case leaves two entries, so the new queue takes more than one: opening it again for
// writing after the first would be refused, as the file is read-only by then.
INSTANTIATE_TEST_SUITE_P(
    Table, FenwaReadOnlyNewFiles,
    ::testing::Values(ReadOnlyFilesCase{"SecondOfTwoFailsAgain", {kFirstQueued, kSecondQueued},
                                        "answer[2].responseCode=05\n", kSecondQueued},
                      ReadOnlyFilesCase{"LastTwoOfThreeFailAgain", {kFirstQueued, kSecondQueued, kThirdQueued},
                                        "answer[2].responseCode=05\nanswer[3].responseCode=05\n",
                                        kSecondQueued + kThirdQueued}),
    [](const ::testing::TestParamInfo<ReadOnlyFilesCase>& info) { return std::string(info.param.name); });

// The queue shrinks to what fails again, under Windows too, where the new queue must
// replace a file that exists; without a pending sale the spool then starts afresh.
TEST_F(FenwaRun, SaleRetriesTheQueueFirstAndKeepsOnlyWhatFailsAgain) {
    workspace.WriteFile("work/canretr", kFirstQueued + kSecondQueued + kThirdQueued);
    workspace.WriteFile("work/SPOOL", "receipt of an earlier declined sale");
    Scenario("answer[2].responseCode=05\n");
    ProcessResult sale = Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ(0, sale.exitCode);
    ASSERT_EQ(4u, Calls().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("1", kDefaultRrn, "643", kDefaultAuthCode), Request(1)));
    EXPECT_TRUE(BytesEqual(ReversalRequest("2", kDefaultRrn, "978", kDefaultAuthCode), Request(2)));
    EXPECT_TRUE(BytesEqual(ReversalRequest("3", kDefaultRrn, "643", kDefaultAuthCode), Request(3)));
    EXPECT_TRUE(BytesEqual(Sale("221"), Request(4)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_TRUE(BytesEqual(kSecondQueued, Work("canretr")));
    EXPECT_FALSE(InWork("canretrb"));
    // Only the sale's receipt is left: neither the text of the earlier run nor the receipts of the
    // three retries stay in the spool.
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Work("SPOOL")));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Cheque()));
}

// isReturn is the value of PAYMENT_IS_RETURN, and refund tells whether that value must turn the
// authorisation into a refund.
struct RefundCase {
    const char* name;
    std::string isReturn;
    bool refund;
};

void PrintTo(const RefundCase& c, std::ostream* os) { *os << c.name; }

class FenwaRefund : public FenwaRun, public ::testing::WithParamInterface<RefundCase> {};

// Besides the operation sent, this fixes that an approved refund leaves no pending state: with
// prev, prevn and prevrrn absent, a later commit or cancel has nothing of it to act on.
TEST_P(FenwaRefund, OnlyTheExactWordTrueMakesARefund) {
    ProcessResult result = Run({"authorize"}, {{"PAYMENT_AMOUNT", "150"}, {"PAYMENT_IS_RETURN", GetParam().isReturn},
                                               {"RECEIPT_NUMBER", "R-9"}});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(BytesEqual(OperationRequest(GetParam().refund ? kRefundOperation : kPurchaseOperation, "150", "643"),
                           Request(1)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    for (const char* name : {"prev", "prevn", "prevrrn"}) EXPECT_EQ(!GetParam().refund, InWork(name)) << name;
    // The line "Refund" stands between the two amount lines and appears only for a refund, which
    // is why OperationLog does not fit here.
    EXPECT_TRUE(BytesEqual(std::string("authorize\r\nPAYMENT_AMOUNT = 150\r\n") + (GetParam().refund ? "Refund\r\n" : "") +
                               " 150 \r\n0 APPROVED\r\n" + kLogRuleLine,
                           Work("env.txt")));
}

// The comparison respects case and length. Whatever is not exactly "true" falls back to a
// purchase, even the word followed by one blank.
INSTANTIATE_TEST_SUITE_P(Table, FenwaRefund,
                         ::testing::Values(RefundCase{"LowerCaseTrue", "true", true},
                                           RefundCase{"UpperCaseTrue", "TRUE", false},
                                           RefundCase{"TrueWithABlankIsTooLongToRead", "true ", false},
                                           RefundCase{"False", "false", false}),
                         [](const ::testing::TestParamInfo<RefundCase>& info) { return std::string(info.param.name); });

// The command words of one run and the operation they must lead to; arguments is a list because
// two words can be given together.
struct ReportCase {
    const char* name;
    std::vector<std::string> arguments;
    int operation;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class FenwaReport : public FenwaRun, public ::testing::WithParamInterface<ReportCase> {};

// Reports take the currency from the ini file but ignore PAYMENT_AMOUNT, and they discard what the
// spool held before.
TEST_P(FenwaReport, SendsCurrencyButNoAmountAndStartsTheSpoolAfresh) {
    // Replaces the 643 from SetUp, so that a request with 978 proves the file was read and not the
    // default used.
    workspace.WriteFile("ini/currency.def", "978\r\n");
    workspace.WriteFile("work/SPOOL", "earlier entry");
    ProcessResult result = Run(GetParam().arguments, {{"PAYMENT_AMOUNT", "221"}, {"LUMBA_CHEQ_CNT", "2"}});

    EXPECT_EQ(0, result.exitCode);
    ASSERT_EQ(1u, Calls().size());
    EXPECT_TRUE(BytesEqual(OperationRequest(GetParam().operation, "", "978"), Request(1)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    // A count of 2 writes the same entry twice, to the spool and so to the cheque file; the
    // planted "earlier entry" is gone.
    EXPECT_TRUE(BytesEqual(SpoolEntry("") + SpoolEntry(""), Work("SPOOL")));
    EXPECT_TRUE(BytesEqual(SpoolEntry("") + SpoolEntry(""), Cheque()));
    for (const char* name : {"prev", "prevn", "prevrrn"}) EXPECT_FALSE(InWork(name)) << name;
}

// When report and shortrep are both given, one request is sent and it is the short report. The end
// of day behaves like a plain report here because no reversal is queued.
INSTANTIATE_TEST_SUITE_P(
    Table, FenwaReport,
    ::testing::Values(ReportCase{"Report", {"report"}, kReportOperation},
                      ReportCase{"ShortReport", {"shortrep"}, kShortReportOperation},
                      ReportCase{"ShortReportWinsOverReport", {"report", "shortrep"}, kShortReportOperation},
                      ReportCase{"EndOfDay", {"endofday"}, kEndOfDayOperation}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// With both words the end of day decides what is sent: the queued reversal goes first, then the
// end of day without an amount, and there is no sale of 221.
TEST_F(FenwaRun, AuthorizeAndEndOfDayTogetherRetryFirstAndSendTheEndOfDay) {
    workspace.WriteFile("work/canretr", StoredReversal("5", "000000000005", "643", "E"));
    ProcessResult result = Run({"authorize", "endofday"}, {{"PAYMENT_AMOUNT", "221"}});

    EXPECT_EQ(0, result.exitCode);
    ASSERT_EQ(2u, Calls().size());
    EXPECT_TRUE(BytesEqual(ReversalRequest("5", "000000000005", "643", "E"), Request(1)));
    EXPECT_TRUE(BytesEqual(OperationRequest(kEndOfDayOperation, "", "643"), Request(2)));
    EXPECT_FALSE(InWork("canretr"));
}

// A declined sale has nothing to commit or reverse, so not even prevn is written when no earlier
// sale left one. Its receipt is still spooled and copied, since the customer gets one for a
// refusal too.
TEST_F(FenwaRun, DeclinedSaleKeepsNoPendingState) {
    Scenario("answer.responseCode=05\nanswer.text_message=DECLINED\n");
    ProcessResult result = Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}, {"LUMBA_CHEQ_CNT", "1"}});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=5\r\nRESPONSE_MESSAGE=DECLINED\r\n", Response()));
    for (const char* name : {"prev", "prevn", "prevrrn", "canretr"}) EXPECT_FALSE(InWork(name)) << name;
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Cheque()));
    EXPECT_TRUE(BytesEqual(OperationLog("authorize", "221", "5 DECLINED"), Work("env.txt")));
}

// The library speaks CP1251 and the program's files are in CP866, so the message must be converted
// once and then be the same in the response, prev and the log. The letter ё lies outside the main
// alphabet range in both code pages, so a conversion that only shifts ranges would fail on it.
TEST_F(FenwaRun, LibrarysMessageIsAnsweredInCp866) {
    Scenario("answer.text_message=" + ScenarioBytes(Cp1251("ОДОБРЕНО ёж")) + "\n");
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}}).exitCode);

    const std::string message = Cp866("ОДОБРЕНО ёж");
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=" + message + "\r\n", Response()));
    EXPECT_TRUE(BytesEqual("0\r\n" + message + "\r\n400000******0002\r\n221\r\n", Work("prev")));
    EXPECT_TRUE(BytesEqual(OperationLog("authorize", "221", "0 " + message), Work("env.txt")));

    ForgetResponse();
    EXPECT_EQ(0, Run({"commit"}).exitCode);
    // prev keeps the full message, but the commit reads it back only as far as the first blank, so
    // "ёж" is missing here.
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=" + Cp866("ОДОБРЕНО") + "\r\n", Response()))
        << "commit answers with the message's first word";
}

// The message line of prev is empty here. The commit takes the next word after the code, passes
// over the empty line and arrives at the masked card number, which becomes its message.
TEST_F(FenwaRun, CommitOfASaleWithoutMessageAnswersWithTheCardNumber) {
    Scenario("answer.text_message=\n");
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}}).exitCode);
    ForgetResponse();
    EXPECT_EQ(0, Run({"commit"}).exitCode);
    EXPECT_TRUE(BytesEqual("RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=400000******0002\r\n", Response()));
}

// prev alone decides whether a sale is pending. The other state files are planted without it, and
// the commit must neither remove them nor answer.
TEST_F(FenwaRun, CommitWithoutPendingSaleTouchesNothing) {
    for (const char* name : {"prevrrn", "prevn", "SPOOL"}) workspace.WriteFile(std::string("work/") + name, "kept");
    workspace.WriteFile("exchange/cheque.txt", "receipt");
    ProcessResult result = Run({"commit"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_FALSE(Responded());
    for (const char* name : {"prevrrn", "prevn", "SPOOL"}) EXPECT_EQ("kept", Work(name)) << name;
    EXPECT_EQ("receipt", Cheque());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(FenwaRun, OperationWithoutCopiesLeavesNoChequeFile) {
    // Each run sends its report; the receipt that the library writes then goes, with
    // no spool to take its place.
    const std::vector<std::optional<std::string>> counts = {"0", "", "x", std::nullopt};
    // Counts from 1 because run is also the total of library calls so far and the number of the
    // request to check.
    for (std::size_t run = 1; run <= counts.size(); ++run) {
        const std::optional<std::string>& count = counts[run - 1];
        SCOPED_TRACE(count ? "LUMBA_CHEQ_CNT=\"" + *count + "\"" : "LUMBA_CHEQ_CNT not set");
        std::map<std::string, std::string> variables;
        if (count) variables["LUMBA_CHEQ_CNT"] = *count;
        workspace.WriteFile("exchange/cheque.txt", "old");
        ForgetResponse();
        ProcessResult result = Run({"report"}, variables);

        EXPECT_EQ(0, result.exitCode);
        ASSERT_EQ(run, Calls().size());
        EXPECT_TRUE(BytesEqual(OperationRequest(kReportOperation, "", "643"), Request(static_cast<int>(run))));
        EXPECT_TRUE(BytesEqual(kApproved, Response()));
        EXPECT_FALSE(HasCheque());
        EXPECT_FALSE(InWork("SPOOL"));
    }
}

// The library is loaded before the command is judged, but it is not called. The refusal answers
// 999 with exit status 255 and leaves the cheque file and the spool as they were.
TEST_F(FenwaRun, NoCommandWordIsRefusedAfterTheLibraryLoads) {
    workspace.WriteFile("exchange/cheque.txt", "receipt");
    workspace.WriteFile("work/SPOOL", "kept");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"hello"}, std::vector<std::string>{}}) {
        ForgetResponse();
        ProcessResult result = Run(arguments, {{"PAYMENT_AMOUNT", "221"}, {"LUMBA_CHEQ_CNT", "1"}});

        EXPECT_EQ(255, result.exitCode) << "-1 as an 8-bit exit status";
        EXPECT_EQ("", result.err);
        EXPECT_TRUE(BytesEqual("RESPONSE_CODE=999\r\nRESPONSE_MESSAGE=Wrong parameters\r\n", Response()));
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ("receipt", Cheque());
    EXPECT_EQ("kept", Work("SPOOL"));
    // The second run had no arguments, so its log entry starts with an empty command line. A
    // refusal ends with the error text and has no rule line.
    EXPECT_TRUE(BytesEqual("hello\r\nPAYMENT_AMOUNT = 221\r\n 221 \r\nParseEVars Error\r\n"
                           "\r\nPAYMENT_AMOUNT = 221\r\n 221 \r\nParseEVars Error\r\n",
                           Work("env.txt")));
}

// A library that cannot be loaded is noticed before the command is looked at, so even "hello" gets
// this answer, with exit status 0 instead of 255. Pending sale, queue and cheque file stay
// untouched, so a later run with the library in place can still settle them.
TEST_F(FenwaRun, MissingLibraryIsAnsweredWith999WhateverTheCommand) {
    workspace.SetLibrarySetting("LocationPath", workspace.Path("no-such-drovik.dll"));
    workspace.WriteFile("work/prev", ApprovedPrev("221"));
    workspace.WriteFile("work/canretr", StoredReversal("5", "1", "643", "E"));
    workspace.WriteFile("exchange/cheque.txt", "receipt");
    std::string log;
    for (const char* command : {"authorize", "commit", "cancel", "endofday", "hello"}) {
        ForgetResponse();
        ProcessResult result = Run({command}, {{"PAYMENT_AMOUNT", "221"}});

        EXPECT_EQ(0, result.exitCode) << command;
        EXPECT_EQ("", result.err);
        EXPECT_TRUE(BytesEqual("RESPONSE_CODE=999\r\nRESPONSE_MESSAGE=Unable to load library!\r\n", Response()));
        log += std::string(command) + "\r\nDrovik.dll not found\r\n" + kLogRuleLine;
    }
    // The first line takes 14 + 3 + 2 = 19 bytes and the second 17 + 23 + 2 = 42, which makes 61
    // with both line ends.
    EXPECT_EQ(61u, Response().size());
    EXPECT_TRUE(BytesEqual(log, Work("env.txt")));
    EXPECT_TRUE(BytesEqual(ApprovedPrev("221"), Work("prev")));
    EXPECT_TRUE(BytesEqual(StoredReversal("5", "1", "643", "E"), Work("canretr")));
    EXPECT_EQ("receipt", Cheque());
}

// Here the library loads but lacks the function. In contrast to a missing library there is no
// response file, and the exit status is still 0, so the caller can tell the failure only from the
// absent response and the error text.
TEST_F(FenwaRun, LibraryWithoutProcessOwIsReportedInABoxAndAnswersNothing) {
    workspace.SetLibrarySetting("LocationPath", test_support::SimulatorVariant("drovik-no-ProcessOw"));
    workspace.WriteFile("exchange/cheque.txt", "receipt");
    ProcessResult result = Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}});

    EXPECT_EQ(0, result.exitCode);
    // The same error code twice, first in hexadecimal and then in decimal: 7f is 7 * 16 + 15 =
    // 127.
    EXPECT_EQ("ERROR: Unable to load ProcessOw function! 7f (127)\n", result.err);
    EXPECT_FALSE(Responded());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ("receipt", Cheque());
    EXPECT_TRUE(BytesEqual("authorize\r\nDrovik.dll not found\r\n" + kLogRuleLine, Work("env.txt")));
}

// present separates a missing currency.def from an empty one, since file is "" in both cases;
// currency is the code the library must receive.
struct CurrencyCase {
    const char* name;
    bool present;
    std::string file;
    std::string currency;
};

void PrintTo(const CurrencyCase& c, std::ostream* os) { *os << c.name; }

class FenwaCurrency : public FenwaRun, public ::testing::WithParamInterface<CurrencyCase> {};

// The sale and the cancel are separate processes, and both requests must carry the same currency.
TEST_P(FenwaCurrency, IsSentWithTheSaleAndKeptForItsReversal) {
    // SetUp has already written this file, so it has to go first for the case without one.
    std::remove(workspace.Path("ini/currency.def").c_str());
    if (GetParam().present) workspace.WriteFile("ini/currency.def", GetParam().file);
    EXPECT_EQ(0, Run({"authorize"}, {{"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}}).exitCode);
    EXPECT_EQ(0, Run({"cancel"}).exitCode);

    EXPECT_TRUE(BytesEqual(OperationRequest(kPurchaseOperation, "221", GetParam().currency), Request(1)));
    EXPECT_TRUE(BytesEqual(ReversalRequest("221", kDefaultRrn, GetParam().currency, kDefaultAuthCode), Request(2)));
}

// The line end is cut off and a code of two characters is sent as it stands; an empty or missing
// file falls back to 643.
INSTANTIATE_TEST_SUITE_P(Table, FenwaCurrency,
                         ::testing::Values(CurrencyCase{"CodeWithLineEnd", true, "978\r\n", "978"},
                                           CurrencyCase{"TwoCharacters", true, "97", "97"},
                                           CurrencyCase{"Empty", true, "", "643"},
                                           CurrencyCase{"Missing", false, "", "643"}),
                         [](const ::testing::TestParamInfo<CurrencyCase>& info) { return std::string(info.param.name); });

}  // namespace
