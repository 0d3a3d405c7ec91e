#include "bridge/reversal_journal.h"

#include <cstring>

#include "bridge/cheque_spool.h"
#include "bridge/setup.h"
#include "platform/file.h"

namespace {

void Clear(UserAuthIntShort* record) { std::memset(record, 0, kUserAuthIntShortSize); }

// A reversal that did not go through, judged by the call's result and the first
// three characters of the answer code.
bool ReversalFailed(int result, const UserAuthIntShort& record) {
    return result != 0 || std::strncmp(record.responseCode, "000", 3) != 0;
}

int SendReversal(UserAuthIntShort* record) {
    record->operType = kReversalOperation;
    return LibraryEntries.ProcessOwEntry(record);
}

bool FileExists(const char* path) {
    uint64_t size = 0;
    return platform::QueryFileSize(path, &size) == 0;
}

// Puts the reversals that failed again in the queue's place. The queue always holds
// every reversal still owed: the new one takes its place in one step, and only once
// it is on the disk. Until then the old one stands, and a run that dies sends some
// reversals twice, which the host refuses as duplicates, rather than none at all.
void ReplaceFailedReversals() {
    if (!FileExists(kRetriedReversalsFile)) {
        platform::RemoveFile(kFailedReversalsFile);
        return;
    }
    if (platform::SyncFileToDisk(kRetriedReversalsFile) == 0) {
        platform::MoveFileOver(kRetriedReversalsFile, kFailedReversalsFile);
    }
    platform::RemoveFile(kRetriedReversalsFile);
}

}  // namespace

int SaveReceiptNumber(const char* text) {
    FILE* file = platform::OpenFile(kReceiptNumberFile, "w");
    if (file == nullptr) return 0;
    std::fputs(text, file);
    std::fclose(file);
    return 0;
}

int LoadReceiptNumber(char* buffer, int size) {
    FILE* file = platform::OpenFile(kReceiptNumberFile, "r");
    if (file == nullptr) return 0;
    std::fgets(buffer, size, file);
    std::fclose(file);
    return 0;
}

int RemoveReceiptNumber() {
    platform::RemoveFile(kReceiptNumberFile);
    return 0;
}

int AppendReversalRecord(const char* path, UserAuthIntShort record) {
    ReversalRecord stored;
    std::memcpy(stored.amount, record.amount, sizeof stored.amount);
    std::memcpy(stored.rrn, record.rrn, sizeof stored.rrn);
    std::memcpy(stored.currency, record.currency, sizeof stored.currency);
    std::memcpy(stored.authCode, record.authCode, sizeof stored.authCode);
    FILE* file = platform::OpenFile(path, "a");
    if (file == nullptr) return 0;
    std::fwrite(&stored, kReversalRecordSize, 1, file);
    std::fclose(file);
    return 0;
}

int ReadReversalRecord(FILE** cursor, const char* path, UserAuthIntShort* record) {
    if (*cursor == nullptr) {
        *cursor = platform::OpenFile(path, "r");
        if (*cursor == nullptr) return -1;
    }
    ReversalRecord stored;
    if (std::fread(&stored, kReversalRecordSize, 1, *cursor) != 1) return -3;
    std::memcpy(record->amount, stored.amount, sizeof stored.amount);
    std::memcpy(record->original_amount, stored.amount, sizeof stored.amount);
    std::memcpy(record->rrn, stored.rrn, sizeof stored.rrn);
    std::memcpy(record->currency, stored.currency, sizeof stored.currency);
    std::memcpy(record->authCode, stored.authCode, sizeof stored.authCode);
    return 0;
}

int SavePendingReversal(UserAuthIntShort record) { return AppendReversalRecord(kPendingReversalsFile, record); }

int ReadPendingReversal(FILE** cursor, UserAuthIntShort* record) {
    return ReadReversalRecord(cursor, kPendingReversalsFile, record);
}

int RemovePendingReversals() {
    platform::RemoveFile(kPendingReversalsFile);
    return 0;
}

int ReversePendingTransactions(UserAuthIntShort* record) {
    Clear(record);
    FILE* cursor = nullptr;
    while (ReadPendingReversal(&cursor, record) == 0) {
        int result = SendReversal(record);
        if (ReversalFailed(result, *record)) AppendReversalRecord(kFailedReversalsFile, *record);
        platform::RemoveFile(kPendingSaleFile);
        AppendChequeToSpool();
        Clear(record);
    }
    if (cursor != nullptr) std::fclose(cursor);
    RemovePendingReversals();
    return 0;
}

int RetryFailedReversals(UserAuthIntShort* record) {
    platform::RemoveFile(kRetriedReversalsFile);
    Clear(record);
    FILE* cursor = nullptr;
    while (ReadReversalRecord(&cursor, kFailedReversalsFile, record) == 0) {
        int result = SendReversal(record);
        if (ReversalFailed(result, *record)) AppendReversalRecord(kRetriedReversalsFile, *record);
        AppendChequeToSpool();
        Clear(record);
    }
    if (cursor != nullptr) std::fclose(cursor);
    ReplaceFailedReversals();
    return 0;
}
