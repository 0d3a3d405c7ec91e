// Fenwa as a Windows cash register starts it and as Windows treats its files: the
// command line the program gets from CreateProcessA, and a cheque file that another
// program holds open when the spool replaces it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/bridge/fenwa_process.h"
#include "tests/support/wine_runner.h"

using namespace bridge_tests;
using test_support::BytesEqual;
using test_support::ProcessResult;

namespace {

const std::map<std::string, std::string> kSale = {
    {"PAYMENT_AMOUNT", "221"}, {"RECEIPT_NUMBER", "R-1"}, {"LUMBA_CHEQ_CNT", "1"}};

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(directory);
    }
    return names;
}

// Started unquoted from "C:\Касса\report" (Cyrillic in code page 1251), the program's
// own path must not lend it the command word "report".
TEST_F(FenwaRun, TakesTheCommandWordAfterItsOwnUnquotedPath) {
    if (!test_support::RunsUnderWine()) GTEST_SKIP() << "on POSIX the command line holds the arguments alone";
    const std::string commandLine = "C:\\\xCA\xE0\xF1\xF1\xE0\\report\\Fenwa.exe authorize";

    ProcessResult run = test_support::RunWithCommandLine(program, commandLine, Environment(kSale), workspace.Path("work"));

    EXPECT_EQ(0, run.exitCode);
    ASSERT_EQ(std::vector<std::string>{"ProcessOw"}, Calls());
    EXPECT_TRUE(BytesEqual(OperationRequest(kPurchaseOperation, "221", "643"), Request(1)));
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_TRUE(BytesEqual("authorize\r\nPAYMENT_AMOUNT = 221\r\n 221 \r\n0 APPROVED\r\n" + kLogRuleLine, Work("env.txt")))
        << "the log starts with the command line";
}

// A virus scanner or an indexer holds the new cheque file open with delete sharing.
TEST_F(FenwaRun, SpoolReplacesAChequeFileHeldOpenByAnotherProgram) {
    workspace.WriteFile("exchange/cheque.txt", "earlier receipt");

    ProcessResult run;
    if (test_support::RunsUnderWine()) {
        const std::string commandLine = "\"" + test_support::WindowsPath(program) + "\" authorize";
        run = test_support::RunWithCommandLine(program, commandLine, Environment(kSale), workspace.Path("work"),
                                               chequeFile);
    } else {
        // The same holder on POSIX, where an open file never keeps its name taken: it
        // goes on reading the file the library wrote, which the spool's copy replaced
        // rather than overwrote.
        std::ifstream holder(chequeFile, std::ios::binary);
        ASSERT_TRUE(holder.is_open());
        run = Run({"authorize"}, kSale);
        EXPECT_TRUE(BytesEqual(SimulatorCheque("221"), std::string(std::istreambuf_iterator<char>(holder), {})));
    }

    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.err);
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Work("SPOOL")));
    EXPECT_TRUE(BytesEqual(SpoolEntry("221"), Cheque()));
    EXPECT_EQ((std::set<std::string>{"cheque.txt", "response.txt"}), FilesIn(workspace.Path("exchange")))
        << "nothing left beside them";
}

// Windows deletes no read-only file: the cheque file stays under its own name, with
// nothing beside it. Wine leaves the write permission to the system, which lets root
// write the file: then the library rewrites it and the spool goes after that text;
// another user's library and spool find the file as it was, and it stays so.
TEST_F(FenwaRun, ReadOnlyChequeFileStaysUnderItsName) {
    if (!test_support::RunsUnderWine()) GTEST_SKIP() << "on POSIX a file's own mode does not stop its removal";
    workspace.WriteFile("exchange/cheque.txt", "earlier receipt");
    ::chmod(chequeFile.c_str(), 0444);
    const bool writable = ::access(chequeFile.c_str(), W_OK) == 0;
    const std::string afterTheLibrary = writable ? SimulatorCheque("221") : "earlier receipt";
    const std::string spool = writable ? SpoolEntry("221") : "earlier receipt\r\n$\r\n\r\n";

    ProcessResult run = Run({"authorize"}, kSale);

    EXPECT_EQ(0, run.exitCode);
    EXPECT_TRUE(BytesEqual(kApproved, Response()));
    EXPECT_TRUE(BytesEqual(spool, Work("SPOOL")));
    EXPECT_TRUE(BytesEqual(writable ? afterTheLibrary + spool : afterTheLibrary, Cheque()));
    EXPECT_EQ((std::set<std::string>{"cheque.txt", "response.txt"}), FilesIn(workspace.Path("exchange")))
        << "nothing left beside them";
}

}  // namespace
