/*
 * Carries out the steps of one bridge run: it reads the payment inputs, fills the request, calls
 * the library and passes the answer to the response file, log and spool. An approved sale stays
 * pending on disk, as prev, a receipt number and a journal record, until a later run commits,
 * cancels or reverses it. IsReturn and ReportFlag carry choices between the steps, so
 * ReadPaymentInputs must come before FillRequest, and FillRequest before RunOperation.
 */
#include "bridge/command_flow.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "bridge/cheque_spool.h"
#include "bridge/reversal_journal.h"
#include "bridge/setup.h"
#include "platform/file.h"

bool IsReturn;
bool ReportFlag;

namespace {

constexpr char kLogFileName[] = "env.txt";
constexpr char kCurrencyFileName[] = "currency.def";
constexpr char kDefaultCurrency[] = "643";

// Null while the log is closed or could not be opened; WriteLogLine and CloseLog then do nothing.
FILE* LogFile;

// Clears the record again, dropping the amount FillRequest has already copied. The flag later
// makes RunOperation remove the spool before the call.
void StartReport(UserAuthIntShort* record, OperationCode operation) {
    std::memset(record, 0, kUserAuthIntShortSize);
    record->operType = operation;
    ReportFlag = true;
}

// The library may fill text_message to the brim. Read as a text it then runs on into
// the bytes after it, as pan and amount may run on into it, but never past the record.
void EndTextsWithinRecord(UserAuthIntShort* record) {
    char* end = reinterpret_cast<char*>(record) + kUserAuthIntShortSize;
    if (std::memchr(record->text_message, '\0', end - record->text_message) == nullptr) end[-1] = '\0';
}

void LogAnswer(const char* code, const char* message) {
    char line[kLogLineSize];
    std::snprintf(line, sizeof line, "%s %s", code, message);
    WriteLogLine(line);
    WriteLogLine(kLogRule);
}

// The count is the number of times the cheque is appended: "2" adds it twice, while an unset,
// empty or non-numeric value adds none.
void CopyChequeToSpool() {
    char count[kChequeCountBufferSize];
    if (!ReadEnvironmentValue("LUMBA_CHEQ_CNT", count, sizeof count) || count[0] == '\0') return;
    for (int copies = LeadingNumber(count, sizeof count); copies > 0; --copies) AppendChequeToSpool();
}

}  // namespace

// Matches anywhere in the command line, also inside a longer word. "shortrep" does not contain
// "report", so the two commands stay apart.
bool HasWord(const char* commandLine, const char* word) {
    return commandLine != nullptr && std::strstr(commandLine, word) != nullptr;
}

int FillRequest(UserAuthIntShort* record, const char* amount, const char* commandLine) {
    std::memset(record, 0, kUserAuthIntShortSize);
    // An amount as long as the field fills it with no NUL after it.
    std::memcpy(record->amount, amount, strnlen(amount, sizeof record->amount));
    record->operType = 0;
    // The tests are not exclusive and the last match wins: a line with both "authorize" and
    // "report" becomes a report without an amount.
    if (HasWord(commandLine, "authorize")) record->operType = IsReturn ? kRefundOperation : kPurchaseOperation;
    if (HasWord(commandLine, "endofday")) StartReport(record, kEndOfDayOperation);
    if (HasWord(commandLine, "report")) StartReport(record, kReportOperation);
    if (HasWord(commandLine, "shortrep")) StartReport(record, kShortReportOperation);
    if (record->operType == 0) {
        WriteResponseFile("999", "Wrong parameters");
        return -1;
    }
    return 0;
}

void OpenLog() { LogFile = platform::OpenFile(kLogFileName, "a"); }

void CloseLog() {
    if (LogFile == nullptr) return;
    std::fclose(LogFile);
    LogFile = nullptr;
}

void WriteLogLine(const char* text) {
    if (LogFile == nullptr) return;
    char line[kLogLineSize];
    // 198 characters, the line feed and the NUL make up the 200 bytes, so a long text is cut but
    // keeps its line feed.
    std::snprintf(line, sizeof line, "%.*s\n", kLogLineSize - 2, text);
    std::fputs(line, LogFile);
}

int LeadingNumber(const char* text, std::size_t width) {
    std::size_t at = 0;
    while (at < width && text[at] != '\0' && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = at < width && text[at] == '-';
    if (at < width && (text[at] == '-' || text[at] == '+')) ++at;
    long long value = 0;
    for (; at < width && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Held at INT_MAX + 1, which keeps long digit strings from overflowing and still lets a
        // negative number reach INT_MIN. "-99999999999" gives -2147483648, and without the sign
        // 2147483647.
        value = std::min(value * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min(value, static_cast<long long>(INT_MAX)));
}

int CommitPendingSale() {
    FILE* file = platform::OpenFile(kPendingSaleFile, "r");
    // With nothing pending the commit succeeds without writing a response.
    if (file == nullptr) return 0;
    // Each buffer is one byte longer than its scanf width, 5 and 50, to hold the NUL.
    char code[6] = {};
    char message[51] = {};
    // An empty prev answers with an empty code and message.
    if (std::fscanf(file, "%5s%50s", code, message) == EOF) code[0] = message[0] = '\0';
    std::fclose(file);
    WriteResponseFile(code, message);
    // prev goes only after the answer is written, so a run stopped in between leaves a sale that
    // can still be committed.
    platform::RemoveFile(kPendingSaleFile);
    RemovePendingReversals();
    RemoveReceiptNumber();
    RemoveSpool();
    return 0;
}

bool PendingSaleExists() {
    FILE* file = platform::OpenFile(kPendingSaleFile, "r");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

void KeepPendingSale(const UserAuthIntShort& record, const char* code) {
    if (FILE* file = platform::OpenFile(kPendingSaleFile, "w")) {
        // CommitPendingSale reads back from the start of this layout, so code and message must
        // stay first. The texts must already end within the record, which RunOperation sees to.
        std::fprintf(file, "%s\n%s\n%s\n%s\n", code, record.text_message, record.pan, record.amount);
        std::fclose(file);
    }
    char receipt[kReceiptNumberBufferSize];
    ReadEnvironmentValue("RECEIPT_NUMBER", receipt, sizeof receipt);
    SaveReceiptNumber(receipt);
    SavePendingReversal(record);
}

void ReadCurrency(UserAuthIntShort* record) {
    std::memcpy(record->currency, kDefaultCurrency, sizeof record->currency);
    // The file name is added to IniDirectory itself, which afterwards holds the path of
    // currency.def rather than the directory.
    if (IniDirectoryTooLong || !AppendToPath(IniDirectory, sizeof IniDirectory, kCurrencyFileName)) return;
    FILE* file = platform::OpenFile(IniDirectory, "r");
    if (file == nullptr) return;
    char bytes[7];
    std::size_t count = std::fread(bytes, 1, sizeof bytes, file);
    // An empty file keeps the default. A shorter text replaces it whole: "64" leaves "64" followed
    // by zeros, not "643".
    if (count > 0) {
        std::memset(record->currency, 0, sizeof record->currency);
        std::memcpy(record->currency, bytes, std::min<std::size_t>(count, 3));
    }
    std::fclose(file);
}

void ReverseSalesOfAnotherReceipt(UserAuthIntShort* record) {
    // Failed reversals are retried even when no sale is pending or the receipt is unchanged.
    RetryFailedReversals(record);
    if (!PendingSaleExists()) {
        RemoveSpool();
        return;
    }
    char saved[kReceiptNumberBufferSize] = {};
    LoadReceiptNumber(saved, sizeof saved);
    char receipt[kReceiptNumberBufferSize];
    ReadEnvironmentValue("RECEIPT_NUMBER", receipt, sizeof receipt);
    // A further payment on the same receipt keeps the pending sales and their spooled cheques.
    // With "17" saved and "18" now, the spool is dropped and the sales are reversed.
    if (std::strncmp(saved, receipt, kReceiptNumberBufferSize) == 0) return;
    RemoveSpool();
    ReversePendingTransactions(record);
}

void ReadPaymentInputs(char (&amount)[kAmountBufferSize]) {
    char line[kLogLineSize];
    ReadEnvironmentValue("PAYMENT_AMOUNT", amount, sizeof amount);
    std::snprintf(line, sizeof line, "PAYMENT_AMOUNT = %s", amount);
    WriteLogLine(line);
    char isReturn[kIsReturnBufferSize];
    ReadEnvironmentValue("PAYMENT_IS_RETURN", isReturn, sizeof isReturn);
    // "true" just fits the five-byte buffer with its NUL. Other values, such as "0", leave
    // IsReturn as it was.
    if (std::strstr(isReturn, "true") != nullptr) IsReturn = true;
    if (IsReturn) WriteLogLine("Refund");
    std::snprintf(line, sizeof line, " %s ", amount);
    WriteLogLine(line);
}

void CancelPendingSales(UserAuthIntShort* record) {
    RemoveSpool();
    RetryFailedReversals(record);
    // Once prev is gone, a later commit finds nothing to confirm, even if this run stops during
    // the reversals. The journal is removed only after they have been tried.
    platform::RemoveFile(kPendingSaleFile);
    ReversePendingTransactions(record);
    RemovePendingReversals();
    RemoveReceiptNumber();
}

bool RefuseEndOfDay(UserAuthIntShort* retryRecord) {
    RetryFailedReversals(retryRecord);
    // Opened only to see whether it is there: a queue file left after the retry refuses the end of
    // day, even if it is empty.
    FILE* queue = platform::OpenFile(kFailedReversalsFile, "r");
    if (queue == nullptr) return false;
    std::fclose(queue);
    WriteResponseFile("993", "Failed");
    return true;
}

void RunOperation(UserAuthIntShort* record, const char* commandLine) {
    if (ReportFlag) RemoveSpool();
    ReadCurrency(record);
    LibraryEntries.ProcessOwEntry(record);
    // Must come before the conversion, which runs on until it meets a NUL.
    EndTextsWithinRecord(record);
    ConvertCp1251ToCp866(record->text_message);
    // Tested on the raw field, because the number below is 0 for "000" but also for a code without
    // digits.
    bool approved = std::strncmp(record->responseCode, "000", sizeof record->responseCode) == 0;
    char code[kResponseCodeTextSize];
    // Leading zeros are lost here: "000" is answered as "0" and "051" as "51".
    std::snprintf(code, sizeof code, "%d", LeadingNumber(record->responseCode, sizeof record->responseCode));
    // Stored before the response is written, so the sale is already on record when its answer
    // appears. Refunds are not kept and so never wait for a commit.
    if (approved && HasWord(commandLine, "authorize") && !IsReturn) KeepPendingSale(*record, code);
    WriteResponseFile(code, record->text_message);
    LogAnswer(code, record->text_message);
    CloseLog();
    // Runs whatever the answer was, so the cheque of a refused operation is spooled too when there
    // is one.
    CopyChequeToSpool();
}
