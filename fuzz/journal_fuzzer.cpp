// The journals of Fenwa, prevrrn and canretr, of any bytes and length: each whole
// 39-byte record that text mode reads is sent as one reversal, none is lost from the
// queue of failed reversals however often it is retried, and a cut-off record at the
// end is no record.
#include <fuzzer/FuzzedDataProvider.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/reversal_journal.h"
#include "bridge/setup.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Library {
    std::vector<std::string> sent;  // the ReversalRecord bytes of each reversal sent
    std::vector<bool> failures;     // which calls fail, in order; past its end, all do
} library;

std::string RecordOf(const UserAuthIntShort& record) {
    ReversalRecord stored;
    std::memcpy(stored.amount, record.amount, sizeof stored.amount);
    std::memcpy(stored.rrn, record.rrn, sizeof stored.rrn);
    std::memcpy(stored.currency, record.currency, sizeof stored.currency);
    std::memcpy(stored.authCode, record.authCode, sizeof stored.authCode);
    return std::string(reinterpret_cast<const char*>(&stored), sizeof stored);
}

extern "C" int ProcessOwStub(UserAuthIntShort* record) {
    FUZZ_EXPECT(record->operType == kReversalOperation);
    FUZZ_EXPECT(std::memcmp(record->amount, record->original_amount, sizeof record->amount) == 0);
    const std::size_t call = library.sent.size();
    library.sent.push_back(RecordOf(*record));
    const bool fails = call >= library.failures.size() || library.failures[call];
    std::memcpy(record->responseCode, fails ? "05\0" : "000", 4);
    return 0;
}

// The records that text mode reads from the bytes: whole ones only.
std::vector<std::string> Records(const std::string& bytes) {
    const std::string text = fuzz_support::TextModeReading(bytes);
    std::vector<std::string> records;
    for (std::size_t at = 0; at + kReversalRecordSize <= text.size(); at += kReversalRecordSize) {
        records.push_back(text.substr(at, kReversalRecordSize));
    }
    return records;
}

std::vector<std::string> Queue() {
    return access(kFailedReversalsFile, F_OK) == 0 ? Records(fuzz_support::ReadBytes(kFailedReversalsFile))
                                                   : std::vector<std::string>{};
}

// No record with 0x1A: text mode ends reading at that byte, on Windows too.
bool Journalable(const std::vector<std::string>& records) {
    for (const std::string& record : records) {
        if (record.find('\x1A') != std::string::npos) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The journals live in the current folder; the fuzzer's own paths are relative to
    // the folder it was started in.
    struct InScratch {
        int started = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        InScratch() { FUZZ_EXPECT(started >= 0 && chdir(fuzz_support::ScratchFolder().c_str()) == 0); }
        ~InScratch() {
            FUZZ_EXPECT(fchdir(started) == 0);
            close(started);
        }
    } inScratch;
    LibraryEntries.ProcessOwEntry = ProcessOwStub;
    ChequeFilePath[0] = '\0';
    for (const char* name : {kPendingReversalsFile, kFailedReversalsFile, kRetriedReversalsFile}) std::remove(name);

    FuzzedDataProvider input(data, size);
    const std::string journal = input.ConsumeRandomLengthString(size);
    library = Library{};
    while (input.remaining_bytes() > 0) library.failures.push_back(input.ConsumeBool());
    fuzz_support::WriteBytes(kPendingReversalsFile, journal.data(), journal.size());
    const std::vector<std::string> pending = Records(journal);

    // Read by hand: every whole record, then -3 with the file still open.
    FILE* cursor = nullptr;
    UserAuthIntShort record;
    std::memset(&record, 0, sizeof record);
    std::size_t read = 0;
    int result;
    while ((result = ReadReversalRecord(&cursor, kPendingReversalsFile, &record)) == 0) {
        FUZZ_EXPECT(read < pending.size() && RecordOf(record) == pending[read]);
        ++read;
    }
    FUZZ_EXPECT(result == -3 && read == pending.size() && cursor != nullptr);
    std::fclose(cursor);

    // Each pending sale is reversed once; those that fail are queued.
    ReversePendingTransactions(&record);
    FUZZ_EXPECT(library.sent == pending);
    FUZZ_EXPECT(access(kPendingReversalsFile, F_OK) != 0);
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (i >= library.failures.size() || library.failures[i]) failed.push_back(pending[i]);
    }
    if (!Journalable(failed)) return 0;
    FUZZ_EXPECT(Queue() == failed);

    // A retry that fails throughout keeps the queue as it was; one that succeeds empties it.
    library = Library{};
    RetryFailedReversals(&record);
    FUZZ_EXPECT(library.sent == failed);
    FUZZ_EXPECT(Queue() == failed);
    library = Library{{}, std::vector<bool>(failed.size(), false)};
    RetryFailedReversals(&record);
    FUZZ_EXPECT(library.sent == failed);
    FUZZ_EXPECT(Queue().empty());
    return 0;
}
