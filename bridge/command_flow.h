// The pieces of one run of the bridge between its set-up and its end: the request
// filled from the command word, the log env.txt, the pending sale's answer in prev,
// the currency from currency.def and the answer of the operation.
#pragma once

#include <cstddef>

#include "common/user_auth_int.h"

constexpr int kLogLineSize = 200;
constexpr int kAmountBufferSize = 9;
constexpr int kIsReturnBufferSize = 5;
constexpr int kReceiptNumberBufferSize = 20;
constexpr int kChequeCountBufferSize = 20;
// A rewritten answer code: a sign and the digits of any int.
constexpr int kResponseCodeTextSize = 12;
constexpr char kLogRule[] = "***********";

extern bool IsReturn;
extern bool ReportFlag;

bool HasWord(const char* commandLine, const char* word);

// The operation of the command word, with the amount for a sale or refund: 0, or -1
// after the response "999" when the command line holds no command word.
int FillRequest(UserAuthIntShort* record, const char* amount, const char* commandLine);

// env.txt, opened for appending; without it the run goes on without log lines.
void OpenLog();
void CloseLog();
// One line, cut to what the 200-byte line buffer holds with its line feed.
void WriteLogLine(const char* text);

// The leading number of a text of at most `width` characters, as atoi reads it.
int LeadingNumber(const char* text, std::size_t width);

// The commit: answers from prev and clears the pending state. Always 0.
int CommitPendingSale();
// Whether prev can be opened for reading.
bool PendingSaleExists();
// Writes prev for an approved sale, its receipt number and its journal record.
void KeepPendingSale(const UserAuthIntShort& record, const char* code);

// "643", or the first three bytes of currency.def in the IniPath directory.
void ReadCurrency(UserAuthIntShort* record);

// The authorize pre-step: retries the failed reversals and reverses the pending sales
// when the cash register has moved on to another receipt.
void ReverseSalesOfAnotherReceipt(UserAuthIntShort* record);

// PAYMENT_AMOUNT into the 9-byte amount and PAYMENT_IS_RETURN into IsReturn, logged.
void ReadPaymentInputs(char (&amount)[kAmountBufferSize]);

// Reverses every pending sale and clears the pending state; no response file.
void CancelPendingSales(UserAuthIntShort* record);

// Retries the failed reversals with the record given for it; when some remain,
// answers "993" and returns true: the end of day is refused.
bool RefuseEndOfDay(UserAuthIntShort* retryRecord);

// The operation with the request already filled: the library call, the answer in the
// response file and the log, the pending sale and the cheque copies. Closes the log.
void RunOperation(UserAuthIntShort* record, const char* commandLine);
