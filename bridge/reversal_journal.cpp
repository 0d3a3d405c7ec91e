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

bool WriteReversalRecord(FILE* file, const UserAuthIntShort& record) {
    ReversalRecord stored;
    std::memcpy(stored.amount, record.amount, sizeof stored.amount);
    std::memcpy(stored.rrn, record.rrn, sizeof stored.rrn);
    std::memcpy(stored.currency, record.currency, sizeof stored.currency);
    std::memcpy(stored.authCode, record.authCode, sizeof stored.authCode);
    return std::fwrite(&stored, kReversalRecordSize, 1, file) == 1;
}

// The reversals that fail again in one retry. They go through one stream, opened with
// the first of them and closed at the end: a run may not be allowed to open the file
// it has just created a second time (a mask that makes new files read-only).
struct RetriedReversals {
    bool any = false;      // a reversal failed again
    FILE* file = nullptr;  // the new queue, once opened
    bool whole = true;     // every reversal that failed again is in it
};

void Requeue(RetriedReversals& retried, const UserAuthIntShort& record) {
    if (!retried.any) retried.file = platform::OpenFile(kRetriedReversalsFile, "a");
    retried.any = true;
    retried.whole = retried.whole && retried.file != nullptr && WriteReversalRecord(retried.file, record);
}

// Puts the reversals that failed again in the queue's place. The queue always holds
// every reversal still owed: the new one takes its place in one step, and only once
// all of it is on the disk. Until then, or when it cannot be written whole, the old
// one stands, and some reversals are sent twice, which the host refuses as
// duplicates, rather than none at all.
void ReplaceFailedReversals(RetriedReversals& retried) {
    if (!retried.any) {
        platform::RemoveFile(kFailedReversalsFile);
        return;
    }
    bool onDisk = retried.file != nullptr && platform::CloseFileSynced(retried.file) == 0 && retried.whole;
    if (onDisk) platform::MoveFileOver(kRetriedReversalsFile, kFailedReversalsFile);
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
    FILE* file = platform::OpenFile(path, "a");
    if (file == nullptr) return 0;
    WriteReversalRecord(file, record);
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
    RetriedReversals retried;
    while (ReadReversalRecord(&cursor, kFailedReversalsFile, record) == 0) {
        int result = SendReversal(record);
        if (ReversalFailed(result, *record)) Requeue(retried, *record);
        AppendChequeToSpool();
        Clear(record);
    }
    if (cursor != nullptr) std::fclose(cursor);
    ReplaceFailedReversals(retried);
    return 0;
}
