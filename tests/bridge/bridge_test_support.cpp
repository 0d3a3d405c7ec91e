/*
 * Gives each bridge test a clean start and stands in for the payment library. Set-up moves the
 * process into the workspace, empties the bridge's globals and puts the fake behind the bridge's
 * library entry; tear-down undoes the moves. The fake's answers and the requests it has seen live
 * in two file-level vectors, and SetFakeAnswers fills the first and clears the second, so calls
 * are numbered from 1 after it.
 */
#include "tests/bridge/bridge_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bridge/command_flow.h"
#include "bridge/setup.h"

namespace bridge_tests {

namespace {

std::vector<FakeAnswer> fakeAnswers;
std::vector<std::string> fakeRequests;

const char* const kBridgeVariables[] = {"PAYMENT_AMOUNT", "PAYMENT_IS_RETURN", "RECEIPT_NUMBER",
                                        "RESPONSE_FILE_NAME", "LUMBA_CHEQ_CNT"};

}  // namespace

std::string StoredReversal(const std::string& amount, const std::string& rrn, const std::string& currency,
                           const std::string& authCode) {
    using test_support::Padded;
    return Padded(amount, 13) + Padded(rrn, 13) + Padded(currency, 4) + Padded(authCode, 9);
}

std::string ReversalRequest(const std::string& amount, const std::string& rrn, const std::string& currency,
                            const std::string& authCode) {
    UserAuthIntShort record = ZeroRequest();
    record.operType = kReversalOperation;
    SetText(record.amount, amount);
    SetText(record.original_amount, amount);
    SetText(record.rrn, rrn);
    SetText(record.currency, currency);
    SetText(record.authCode, authCode);
    return RecordBytes(record);
}

void BridgeFolder::SetUp() {
    char* folder = ::getcwd(nullptr, 0);
    previousFolder_ = folder != nullptr ? folder : "/";
    std::free(folder);
    // A fatal failure here skips the test body, so no test writes its files into the folder the
    // runner was started from.
    ASSERT_EQ(0, ::chdir(workspace.Path("work").c_str()));
    ::setenv("REGISTRY_DIR", workspace.Path("registry").c_str(), 1);
    for (const char* name : kBridgeVariables) ::unsetenv(name);
    LibraryPath[0] = IniDirectory[0] = IniFilePath[0] = ChequeFilePath[0] = MessageText[0] = '\0';
    IniDirectoryTooLong = false;
    IsReturn = false;
    ReportFlag = false;
    LibraryEntries.ProcessOwEntry = FakeProcessOw;
    SetFakeAnswers({});
}

void BridgeFolder::TearDown() {
    CloseLog();
    for (const char* name : kBridgeVariables) ::unsetenv(name);
    ::unsetenv("REGISTRY_DIR");
    // Runs before the fixture's members are destroyed, so the process has left the workspace by
    // the time it goes.
    EXPECT_EQ(0, ::chdir(previousFolder_.c_str()));
}

void SetFakeAnswers(const std::vector<FakeAnswer>& answers) {
    fakeAnswers = answers;
    fakeRequests.clear();
}

const std::vector<std::string>& FakeRequests() { return fakeRequests; }

std::string FakeCheque(int call) {
    return test_support::Cp1251("ЧЕК " + std::to_string(call) + "\r\nОДОБРЕНО\r\n");
}

int FakeProcessOw(UserAuthIntShort* record) {
    // Kept before the answer is written into the same record, so these are the bytes as the caller
    // sent them.
    fakeRequests.push_back(RecordBytes(*record));
    const int call = static_cast<int>(fakeRequests.size());
    // With two answers set, call 3 fails the test 3 <= 2 and gets the default: result 0 and code
    // 000.
    FakeAnswer answer = call <= static_cast<int>(fakeAnswers.size()) ? fakeAnswers[call - 1] : FakeAnswer{};
    SetText(record->responseCode, answer.responseCode);
    if (!answer.rrn.empty()) SetText(record->rrn, answer.rrn);
    // SetUp empties ChequeFilePath, so until a test names a file the open fails and no receipt is
    // written; the answer is the same.
    if (FILE* cheque = std::fopen(ChequeFilePath, "wb")) {
        const std::string text = FakeCheque(call);
        std::fwrite(text.data(), 1, text.size(), cheque);
        std::fclose(cheque);
    }
    return answer.result;
}

}  // namespace bridge_tests
