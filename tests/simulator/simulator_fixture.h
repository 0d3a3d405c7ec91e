// Loads a private copy of the simulator for each test, so that its per-process state
// (the operation call count, the basket callback) starts afresh, and points its
// scenario and recording into the test's workspace.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "common/payment_library.h"
#include "tests/support/test_support.h"

namespace simulator_tests {

using test_support::Bytes;
using test_support::BytesEqual;
using test_support::Padded;

constexpr char kMaskedCard[] = "400000******0002";

template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
    const std::string bytes = Padded(text, N);
    std::memcpy(field, bytes.data(), N);
}

template <typename T>
std::string AsBytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A record as the default approving answer leaves it.
inline UserAuthInt Approved(UserAuthInt record) {
    SetText(record.responseCode, "000");
    SetText(record.authCode, "A1B2C3");
    SetText(record.rrn, "612345678901");
    SetText(record.pan, kMaskedCard);
    SetText(record.terminalID, "00012345");
    SetText(record.ApplicationLabel, "VISA");
    SetText(record.text_message, "APPROVED");
    return record;
}

inline UserAuthInt FilledRecord(unsigned char byte) {
    UserAuthInt record;
    std::memset(&record, byte, sizeof record);
    return record;
}

class SimulatorTest : public ::testing::Test {
public:
    void SetUp() override {
        const std::string copy = workspace_.Path("drovik.dll");
        std::filesystem::copy_file(test_support::SimulatorLibrary(), copy);
        library_ = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << ::dlerror();
        ::setenv("DROVIK_SIM_SCENARIO", workspace_.ScenarioPath().c_str(), 1);
        ::setenv("DROVIK_SIM_RECORD_DIR", workspace_.RecordDirectory().c_str(), 1);
        previousDirectory_ = std::filesystem::current_path();
        std::filesystem::current_path(workspace_.Path("work"));
    }

    void TearDown() override {
        if (!previousDirectory_.empty()) std::filesystem::current_path(previousDirectory_);
        ::unsetenv("DROVIK_SIM_SCENARIO");
        ::unsetenv("DROVIK_SIM_RECORD_DIR");
        if (library_ != nullptr) ::dlclose(library_);
    }

    template <typename Function>
    Function Bind(const char* name) {
        void* address = ::dlsym(library_, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Function>(address);
    }

    int ProcessOwFull(UserAuthInt* record, int length) {
        return Bind<ProcessOwFullFunction>("ProcessOwFull")(record, length);
    }
    int ProcessOw(UserAuthIntShort* record) { return Bind<ProcessOwFunction>("ProcessOw")(record); }

    test_support::Workspace workspace_;
    void* library_ = nullptr;
    std::filesystem::path previousDirectory_;
};

// Every entry point, called with ordinary arguments, and the line it records.
struct EntryCall {
    std::string entry;
    std::string line;
    std::function<int(SimulatorTest&)> call;
};

}  // namespace simulator_tests
