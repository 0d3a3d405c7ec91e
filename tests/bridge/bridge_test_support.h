// What the bridge's tests share: a working folder to run the bridge's pieces in, a
// payment library of the tests' own, and the bytes of records and receipts.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/user_auth_int.h"
#include "tests/support/test_support.h"

namespace bridge_tests {

// Code page 866 by the system's converter, not the bridge's.
using test_support::Cp866;

// A journal record as stored: amount, rrn, currency, authCode at their widths.
std::string StoredReversal(const std::string& amount, const std::string& rrn, const std::string& currency,
                           const std::string& authCode);

template <std::size_t Width>
void SetText(char (&field)[Width], const std::string& text) {
    const std::string bytes = test_support::Padded(text, Width);
    std::memcpy(field, bytes.data(), Width);
}

inline UserAuthIntShort ZeroRequest() {
    UserAuthIntShort record;
    std::memset(&record, 0, sizeof record);
    return record;
}

inline std::string RecordBytes(const UserAuthIntShort& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The reversal request of a journalled sale: operation 4, the stored amount in both
// amount fields, every other byte zero.
std::string ReversalRequest(const std::string& amount, const std::string& rrn, const std::string& currency,
                            const std::string& authCode);

// Runs each test in the work folder of a fresh workspace, with the registry there, no
// variable of the bridge set and the bridge's globals as a new process has them.
class BridgeFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Read(const std::string& name) const { return workspace.ReadFile("work/" + name); }
    void Write(const std::string& name, const std::string& bytes) const { workspace.WriteFile("work/" + name, bytes); }
    bool Exists(const std::string& name) const { return workspace.Exists("work/" + name); }

    test_support::Workspace workspace;

private:
    std::string previousFolder_;
};

// A payment library for the loops: answers call N with answers[N - 1] (approving
// when there are fewer), keeps the bytes of every request, and writes a receipt
// "cheque N" with a Cyrillic word to ChequeFilePath after each call.
struct FakeAnswer {
    int result = 0;
    std::string responseCode = "000";
    std::string rrn;  // replaces the request's rrn when not empty
};

void SetFakeAnswers(const std::vector<FakeAnswer>& answers);
const std::vector<std::string>& FakeRequests();
int FakeProcessOw(UserAuthIntShort* record);
// The receipt of call N in code page 1251.
std::string FakeCheque(int call);

}  // namespace bridge_tests
