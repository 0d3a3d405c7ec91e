// What it takes to undo a sale that the cash register has not committed: the journal
// of pending sales (prevrrn), the queue of reversals that failed (canretr), the
// pending sale's receipt number (prevn), and the two loops that send reversals.
#pragma once

#include <cstdio>

#include "common/user_auth_int.h"

constexpr char kPendingSaleFile[] = "prev";
constexpr char kPendingReversalsFile[] = "prevrrn";
constexpr char kFailedReversalsFile[] = "canretr";
constexpr char kRetriedReversalsFile[] = "canretrb";
constexpr char kReceiptNumberFile[] = "prevn";

#pragma pack(push, 1)

// The request's fields at their full width; rrn comes before currency here.
struct ReversalRecord {
    char amount[sizeof(UserAuthIntShort::amount)];
    char rrn[sizeof(UserAuthIntShort::rrn)];
    char currency[sizeof(UserAuthIntShort::currency)];
    char authCode[sizeof(UserAuthIntShort::authCode)];
};

#pragma pack(pop)

constexpr int kReversalRecordSize = 39;
static_assert(sizeof(ReversalRecord) == kReversalRecordSize, "reversal record size");

int SaveReceiptNumber(const char* text);
// At most size - 1 characters into buffer; buffer stays as it was when prevn is
// missing or empty.
int LoadReceiptNumber(char* buffer, int size);
int RemoveReceiptNumber();

// Appends the record's ReversalRecord to the journal file at path.
int AppendReversalRecord(const char* path, UserAuthIntShort record);

// Reads the next ReversalRecord through *cursor, opening path when *cursor is null,
// into the record's amount, original_amount, rrn, currency and authCode: 0; -1 when
// the file does not open; -3 when no whole record is left (*cursor stays open).
int ReadReversalRecord(FILE** cursor, const char* path, UserAuthIntShort* record);

int SavePendingReversal(UserAuthIntShort record);
int ReadPendingReversal(FILE** cursor, UserAuthIntShort* record);
int RemovePendingReversals();

// Both send each journalled record once as a reversal; record is their working
// record, all zero on return. Always 0.
int ReversePendingTransactions(UserAuthIntShort* record);
int RetryFailedReversals(UserAuthIntShort* record);
