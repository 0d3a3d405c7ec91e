// A retry of the failed reversals killed before each step it takes on the disk, in a
// child process: the queue of reversals still owed must survive every death whole.
// The platform layer's file calls come to the hooks below first (the linker's --wrap),
// which count them and kill the child before the chosen one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bridge/reversal_journal.h"
#include "bridge/setup.h"
#include "tests/bridge/bridge_test_support.h"

using namespace bridge_tests;
using test_support::BytesEqual;

namespace {

// Only the forked child sets this, in its own copy of memory, so the hooks stay passive in the
// parent, which runs the same retry code after each death.
int stepsBeforeDeath = -1;  // -1: the hooks only pass the calls on

// Counts down over all the hooks together. With 2, the first two hooked calls go through and the
// third dies before it does its work. SIGKILL cannot be caught and flushes no stdio buffer, so
// text not yet handed to the system is lost.
void Step() {
    if (stepsBeforeDeath < 0) return;
    if (stepsBeforeDeath-- == 0) ::kill(::getpid(), SIGKILL);
}

}  // namespace

extern "C" {
// The linker wraps by symbol name, so these are the mangled C++ names of the platform functions,
// declared with C linkage to keep them as written. A changed parameter type changes the mangled
// name, and then the hook and the linker option must change with it.
FILE* __real__ZN8platform8OpenFileEPKcS1_(const char* path, const char* mode);
int __real__ZN8platform10RemoveFileEPKc(const char* path);
int __real__ZN8platform12MoveFileOverEPKcS1_(const char* from, const char* to);
int __real__ZN8platform15CloseFileSyncedEP8_IO_FILE(FILE* file);
int __real__ZN8platform13QueryFileSizeEPKcPm(const char* path, uint64_t* size);

FILE* __wrap__ZN8platform8OpenFileEPKcS1_(const char* path, const char* mode) {
    Step();
    return __real__ZN8platform8OpenFileEPKcS1_(path, mode);
}
int __wrap__ZN8platform10RemoveFileEPKc(const char* path) {
    Step();
    return __real__ZN8platform10RemoveFileEPKc(path);
}
int __wrap__ZN8platform12MoveFileOverEPKcS1_(const char* from, const char* to) {
    Step();
    return __real__ZN8platform12MoveFileOverEPKcS1_(from, to);
}
// A death here comes before the close, so what still sits in the stream's buffer never reaches the
// file.
int __wrap__ZN8platform15CloseFileSyncedEP8_IO_FILE(FILE* file) {
    Step();
    return __real__ZN8platform15CloseFileSyncedEP8_IO_FILE(file);
}
int __wrap__ZN8platform13QueryFileSizeEPKcPm(const char* path, uint64_t* size) {
    Step();
    return __real__ZN8platform13QueryFileSizeEPKcPm(path, size);
}
}

namespace {

// Each record is 39 bytes, and no two share an amount or an RRN, so a lost or swapped one shows
// up.
const std::vector<std::string> kQueue = {StoredReversal("221", "612345678901", "643", "A1B2C3"),
                                         StoredReversal("1500", "612345678902", "978", "B2"),
                                         StoredReversal("9", "612345678903", "643", "C3")};
const std::string kReceipt = "receipt\r\n";
const std::string kSpoolEntry = kReceipt + "\r\n$\r\n\r\n";

// The child's library: fails the chosen calls again, and notes each call where a kill
// cannot take it back.
std::set<int> failingCalls;
int callsMade = 0;

// Returns 0 even for a refusal, which shows only in the response code "05". The mark is written
// with plain system calls, past stdio and the hooks: it survives the kill and does not count as a
// step. The length of "sent" is thus the number of reversals made.
int NotingProcessOw(UserAuthIntShort* record) {
    ++callsMade;
    SetText(record->responseCode, failingCalls.count(callsMade) != 0 ? "05" : "000");
    int sent = ::open("sent", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (sent >= 0) {
        ssize_t written = ::write(sent, "x", 1);
        (void)written;
        ::close(sent);
    }
    return 0;
}

std::string Joined(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& record : records) bytes += record;
    return bytes;
}

// Cuts a stored record at its field widths of 13, 13, 4 and 9 bytes, hence the offsets 0, 13, 26
// and 30. Taking c_str() drops the zero padding of each field.
std::string RequestFor(const std::string& stored) {
    return ReversalRequest(stored.substr(0, 13).c_str(), stored.substr(13, 13).c_str(), stored.substr(26, 4).c_str(),
                           stored.substr(30, 9).c_str());
}

// Both stay false when the child ended in another way, such as by a different signal or a nonzero
// exit code; the test stops on that.
struct Death {
    bool killed = false;
    bool finished = false;
};

// The parameter holds the numbers of the calls that fail again, counted from 1.
class RetryKilled : public BridgeFolder, public ::testing::WithParamInterface<std::set<int>> {
protected:
    void SetUp() override {
        BridgeFolder::SetUp();
        std::snprintf(ChequeFilePath, sizeof ChequeFilePath, "%s", workspace.Path("exchange/cheque.txt").c_str());
    }

    // Each step needs the same start. A "sent" left from the step before would add to the count of
    // reversals made.
    void StartOver() {
        for (const char* name : {"canretrb", "SPOOL", "sent", "prev"}) std::remove(name);
        Write("canretr", Joined(kQueue));
        Write("prev", "0\r\n");
        workspace.WriteFile("exchange/cheque.txt", kReceipt);
    }

    // The fork keeps the kill, the replaced library entry and the call counter out of the test
    // process. _exit ends the child without running exit handlers or flushing buffers copied from
    // the parent.
    Death RetryDyingBeforeStep(int step) {
        pid_t child = ::fork();
        if (child == 0) {
            failingCalls = GetParam();
            LibraryEntries.ProcessOwEntry = NotingProcessOw;
            stepsBeforeDeath = step;
            UserAuthIntShort record;
            RetryFailedReversals(&record);
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(child, ::waitpid(child, &status, 0));
        return Death{WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, WIFEXITED(status) && WEXITSTATUS(status) == 0};
    }

    int ReversalsSent() { return Exists("sent") ? static_cast<int>(Read("sent").size()) : 0; }
};

// Moves the death one step later each round until a retry runs to its end; the limit of 200 stops
// a retry that never would.
TEST_P(RetryKilled, LosesNoQueuedReversal) {
    std::vector<std::string> failedAgain;
    for (int call : GetParam()) failedAgain.push_back(kQueue[call - 1]);
    int deathsInTheRebuild = 0;
    Death death;
    for (int step = 0; step < 200 && !death.finished; ++step) {
        StartOver();
        death = RetryDyingBeforeStep(step);
        ASSERT_TRUE(death.killed || death.finished) << "step " << step;
        const int sent = ReversalsSent();
        // Three marks and three spool entries mean that the last reversal is done and spooled, so
        // a death now falls in the work on the new queue.
        const bool rebuilding = sent == 3 && Exists("SPOOL") && Read("SPOOL") == kSpoolEntry + kSpoolEntry + kSpoolEntry;
        deathsInTheRebuild += death.killed && rebuilding ? 1 : 0;

        // The queue is the old one whole, or, once every reversal went out, the new one.
        const bool oldQueue = Exists("canretr") && Read("canretr") == Joined(kQueue);
        // When nothing fails again, the new queue is no file at all, so a missing canretr is right
        // only after all three were sent.
        const bool newQueue = sent == 3 && (failedAgain.empty() ? !Exists("canretr")
                                                                : Exists("canretr") && Read("canretr") == Joined(failedAgain));
        EXPECT_TRUE(oldQueue || newQueue) << "killed before step " << step << " after " << sent << " reversals; canretr "
                                          << (Exists("canretr") ? test_support::Escaped(Read("canretr")) : "missing");
        if (death.finished) {
            EXPECT_TRUE(newQueue && !Exists("canretrb"));
        }
        EXPECT_EQ("0\r\n", Read("prev"));

        // The next retry sends every reversal still owed.
        SetFakeAnswers({});
        UserAuthIntShort record = ZeroRequest();
        RetryFailedReversals(&record);
        for (std::size_t i = 0; i < kQueue.size(); ++i) {
            // With call 2 failing and a death after one reversal, the first is no longer owed, but
            // the second and third are. Sending an approved one again is allowed; leaving out an
            // owed one is not.
            bool owed = static_cast<int>(i) >= sent || GetParam().count(static_cast<int>(i) + 1) != 0;
            if (!owed) continue;
            EXPECT_NE(FakeRequests().end(), std::find(FakeRequests().begin(), FakeRequests().end(), RequestFor(kQueue[i])))
                << "reversal " << i + 1 << " lost when killed before step " << step;
        }
        EXPECT_FALSE(Exists("canretr"));
    }
    EXPECT_TRUE(death.finished) << "the retry never ran to its end";
    // If the hooks were not linked in, the very first run would finish and pass the checks above;
    // this one would fail.
    EXPECT_GE(deathsInTheRebuild, 1) << "no kill fell between the last reversal and the end";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RetryKilled,
                         ::testing::Values(std::set<int>{2}, std::set<int>{}, std::set<int>{1, 2, 3}),
                         [](const ::testing::TestParamInfo<std::set<int>>& info) {
                             // The name depends on the size of the set alone, so another set of
                             // one call would need a name of its own.
                             if (info.param.empty()) return std::string("NoneFailsAgain");
                             return info.param.size() == 3 ? std::string("AllFailAgain") : std::string("SecondFailsAgain");
                         });

}  // namespace
